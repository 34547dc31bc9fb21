// Colour conversion in row bands on a task engine of the handle's own.
#include <cstdio>
#include <cstdlib>

#include "platform/bands.h"
#include "portiva/colour_kernels.h"
#include "portiva/memory.h"
#include "portiva/parallel.h"

struct __tag_mcvColorCvtHandle {
  mcvParallelEngine engine;
  uint32_t active;
  int32_t band_count;    // four per worker
  mcvTaskFunc bands[8];  // by pair index
};

namespace {

constexpr uint32_t kWorkersAsked = 4;
constexpr int32_t kBandsPerWorker = 4;
constexpr int32_t kMaxBands = 32;

constexpr mcvTaskFunc kBandFunctions[8] = {
    mcvColorCvtBandNV21toRGBA8888, mcvColorCvtBandNV21toRGB888, mcvColorCvtBandNV21toBGR888, mcvColorCvtBandNV21toI420,
    mcvColorCvtBandNV12toI420,     mcvColorCvtBandI420toRGB888, mcvColorCvtBandI420toNV21,   mcvColorCvtBandI420toYUYV,
};
constexpr int32_t kToRgba8888 = 0;

}  // namespace

extern "C" {

mcvColorCvtHandle* mcvColorCvtInit_MultiThreads(hMemMgr /*mem*/) {
  mcvParallelEngine engine = mcvParallelInit(nullptr, kWorkersAsked);
  if (engine == nullptr) {
    std::puts("[ERROR] Parallel engine init failed!!");
    return nullptr;
  }
  mcvTryFireCpu(engine);
  auto* handle = static_cast<mcvColorCvtHandle*>(MMemAlloc(nullptr, sizeof(mcvColorCvtHandle)));
  if (handle == nullptr) {
    std::puts("[ERROR] mcvColorCvt init failed!!");
    // Nothing may stay woken or running behind a null result.
    mcvTryRestoreCpu(engine);
    mcvParallelUninit(engine);
    return nullptr;
  }
  handle->engine = engine;
  handle->active = 1;
  handle->band_count = kBandsPerWorker * static_cast<int32_t>(mcvParallelEngineCores(engine));
  for (int i = 0; i < 8; ++i) handle->bands[i] = kBandFunctions[i];
  return handle;
}

int32_t mcvColorCvtFunc(const QSVL_OFFSCREEN* src, const QSVL_OFFSCREEN* dst) {
  if (src == nullptr || dst == nullptr) return -1;
  struct Pair {
    uint32_t from, to;
  };
  static constexpr Pair kPairs[8] = {
      {QSVL_FMT_NV21, QSVL_FMT_RGBA8888}, {QSVL_FMT_NV21, QSVL_FMT_RGB888}, {QSVL_FMT_NV21, QSVL_FMT_BGR888},
      {QSVL_FMT_NV21, QSVL_FMT_I420},     {QSVL_FMT_NV12, QSVL_FMT_I420},   {QSVL_FMT_I420, QSVL_FMT_RGB888},
      {QSVL_FMT_I420, QSVL_FMT_NV21},     {QSVL_FMT_I420, QSVL_FMT_YUYV},
  };
  for (int32_t i = 0; i < 8; ++i) {
    if (kPairs[i].from == src->u32Format && kPairs[i].to == dst->u32Format) return i;
  }
  return -1;
}

int32_t mcvColorCvtProcess_MultiThreads(mcvColorCvtHandle* handle, const QSVL_OFFSCREEN* src, QSVL_OFFSCREEN* dst,
                                        const uint8_t* alpha) {
  if (handle == nullptr || src == nullptr || dst == nullptr) return -1;
  const int32_t index = mcvColorCvtFunc(src, dst);
  if (index < 0) {
    std::printf("[ERROR] mcvColorCvtForBigImageProcess error funcID!! %d\n", static_cast<int>(index));
    return -2;
  }
  if (index == kToRgba8888 && alpha == nullptr) return -1;
  using portiva::platform::RowBand;
  const int32_t count = handle->band_count < 1 ? 1 : handle->band_count > kMaxBands ? kMaxBands : handle->band_count;
  RowBand rows[kMaxBands];
  portiva::platform::SplitIntoPairBands(dst->i32Height, count, rows);
  mcvColorCvtBand bands[kMaxBands];
  int32_t ids[kMaxBands];
  for (int32_t i = 0; i < count; ++i) {
    bands[i] = {src, dst, rows[i].first, rows[i].end, alpha};
    ids[i] = mcvAddTask(handle->engine, handle->bands[index], &bands[i]);
  }
  for (int32_t i = 0; i < count; ++i) mcvWaitTask(handle->engine, ids[i]);
  return 0;
}

int32_t mcvColorCvtUnInit_MultiThreads(mcvColorCvtHandle* handle) {
  if (handle == nullptr) return -1;
  if (handle->active == 0) return 0;
  mcvTryRestoreCpu(handle->engine);
  const int32_t stopped = mcvParallelUninit(handle->engine);
  MMemFree(nullptr, handle);
  if (stopped < 0) {
    std::puts("[ERROR] Parallel engine UnInit failed!!");
    return -6;
  }
  return 0;
}

void mcvColorCvtProcess(void) {}

}  // extern "C"
