// The model blob: a walk over records of kind, key points, extra words and template planes that points the
// engine's template slots into the blob. Every size is checked in 64 bits against what remains, so a short or
// lying blob stops the walk instead of being read past its end; the slots filled before stay.
#include <cstring>

#include "core/byte_reader.h"
#include "feature_mask/engine/engine_record.h"
#include "feature_mask/image/convert.h"

namespace fm = portiva::feature_mask;
using fm::Engine;

namespace {

constexpr uint32_t kEyeKind = 14;
constexpr uint32_t kLipKind = 10;
constexpr uint32_t kLastKind = 15;
constexpr uint32_t kBgrPublic = 0x33;

struct Record {
  uint32_t kind;
  qfmTemplate slot;
  const uint8_t* words;
  uint32_t word_count;
};

bool ReadRecord(portiva::core::ByteReader& in, Record* out) {
  Record r{};
  r.kind = in.U32();
  const uint32_t points = in.U32();
  if (!in.ok() || uint64_t{points} * 8 > in.remaining()) return false;
  const uint8_t* key = in.Take(uint64_t{points} * 8);
  const uint32_t words = in.U32();
  if (!in.ok() || uint64_t{words} * 4 > in.remaining()) return false;
  r.words = in.Take(uint64_t{words} * 4);
  r.word_count = words;
  const uint32_t width = in.U32();
  const uint32_t height = in.U32();
  const uint32_t format = in.U32();
  if (!in.ok() || width > INT32_MAX || height > INT32_MAX) return false;
  uint32_t planes = 0;
  uint64_t row_bytes = width;
  if (format >= QFM_FMT_GRAY1 && format <= QFM_FMT_GRAY4) {
    planes = format & 15u;
  } else if (format == kBgrPublic) {
    planes = 1;
    row_bytes = uint64_t{width} * 3;
  }
  QSVL_OFFSCREEN image{};
  image.u32Format = format;
  image.i32Width = static_cast<int32_t>(width);
  image.i32Height = static_cast<int32_t>(height);
  for (uint32_t i = 0; i < planes; ++i) {
    const uint32_t pitch = in.U32();
    if (!in.ok() || pitch < row_bytes || pitch > INT32_MAX || uint64_t{pitch} * height > in.remaining()) return false;
    image.pi32Pitch[i] = static_cast<int32_t>(pitch);
    // The template is read in place; const-ness is the caller's promise not to write through it.
    image.ppu8Plane[i] = const_cast<uint8_t*>(in.Take(uint64_t{pitch} * height));
  }
  QFM_TransToInteriorImgFmt(&r.slot.stImage, &image);
  // Points may lie unaligned in the blob; every reader copies them out with memcpy.
  r.slot.pKeyPts = static_cast<int32_t*>(static_cast<void*>(const_cast<uint8_t*>(key)));
  r.slot.lKeyPtNum = static_cast<int32_t>(points);
  *out = r;
  return true;
}

void CopyColours(const Record& r, fm::ColourList* list) {
  const uint32_t kept = r.word_count < fm::kColourWords ? r.word_count : fm::kColourWords;
  std::memcpy(list->words, r.words, sizeof(uint32_t) * kept);
  list->count = static_cast<int32_t>(kept);
}

void Store(Engine& e, const Record& r) {
  if (r.kind > kLastKind) return;
  if (r.kind == kEyeKind) {
    e.eye_template = r.slot;
  } else if (r.kind == kLipKind) {
    e.lip_template = r.slot;
  } else {
    // Slots 0..13 hold kinds 0..9, 11..13 and 15.
    const uint32_t slot = r.kind < kLipKind ? r.kind : (r.kind == kLastKind ? 13 : r.kind - 1);
    e.makeup[slot] = r.slot;
  }
  if (r.kind == 0) CopyColours(r, &e.colours_kind0);
  if (r.kind == 7) CopyColours(r, &e.colours_kind7);
}

}  // namespace

extern "C" int32_t QFM_SetModelData(QFM_HANDLE hEngine, const uint8_t* pBlob, int32_t lBytes) {
  auto* e = static_cast<Engine*>(hEngine);
  if (!e) return fm::kNullArgument;
  if (!pBlob || lBytes <= 0) return fm::kOk;
  portiva::core::ByteReader in(pBlob, static_cast<size_t>(lBytes));
  while (in.remaining() > 0) {
    Record r;
    if (!ReadRecord(in, &r)) break;
    Store(*e, r);
  }
  return fm::kOk;
}
