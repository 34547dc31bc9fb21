// The framework's configuration blob, as a host might hand over a file it did not write: QNV_LoadParamFromConfig
// on a fresh engine, with a decode hook that honours the contract (a plane of the size it reports, from the engine's
// pool) or fails, as the encoded file's first bytes say; then the outputs that read what the blob stored.
#include <cstdint>
#include <cstring>

#include "portiva/framework.h"

namespace {

// Encoded file: width (1..64), height (1..64), bits (odd: 24, even: 8), then anything; 0xFF first fails.
int32_t Decode(hMemMgr memory, uint8_t* data, int32_t bytes, uint8_t** plane, int32_t* width, int32_t* height,
               int32_t* bits) {
  if (bytes < 3 || data[0] == 0xFF) return -1;
  *width = 1 + data[0] % 64;
  *height = 1 + data[1] % 64;
  *bits = (data[2] & 1) ? 24 : 8;
  const int32_t pitch = (*width * (*bits / 8) + 3) & ~3;
  *plane = static_cast<uint8_t*>(MMemAlloc(memory, static_cast<uint32_t>(pitch * *height)));
  if (!*plane) return -1;
  for (int32_t i = 0; i < pitch * *height; ++i) (*plane)[i] = data[i % bytes];
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QNV_CONFIG config = {0, 0, nullptr, 0, &Decode};
  QNV_HANDLE engine = nullptr;
  if (QNV_Create(nullptr, &config, &engine) != 0) {
    QNV_Release(engine);
    return 0;
  }
  QNV_PARAM param;
  const auto bytes = static_cast<int32_t>(size > INT32_MAX ? INT32_MAX : size);
  QNV_LoadParamFromConfig(engine, &param, data, bytes);
  // Loading twice replaces what the first load stored.
  QNV_LoadParamFromConfig(engine, &param, data, bytes);
  if (const QVERSION* version = QNV_GetConfigVersion(engine); version && version->pcVersion) {
    volatile size_t length = std::strlen(version->pcVersion);
    (void)length;
  }
  QNV_Release(engine);
  return 0;
}
