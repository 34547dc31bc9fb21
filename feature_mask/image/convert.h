// The component's result codes, and the records of portiva/feature_mask.h turned into the views of core/ and back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/block_size.h"
#include "core/image_ops.h"
#include "core/mask_ops.h"
#include "core/rect.h"
#include "portiva/feature_mask.h"

namespace portiva::feature_mask {

inline constexpr int32_t kOk = 0;
inline constexpr int32_t kMissingPlane = -1;  // also masks of different size, a null lock
inline constexpr int32_t kNullArgument = -2;
inline constexpr int32_t kBadMode = -4;
inline constexpr int32_t kUnsupportedFormat = -101;
inline constexpr int32_t kOutOfMemory = -201;
inline constexpr int32_t kOutsideImage = -1004;
inline constexpr int32_t kBadOutline = -1202;  // also a template's point count, a line end outside the image
inline constexpr int32_t kGroupNotSet = -1203;
inline constexpr int32_t kBadTemplateFormat = -1502;
inline constexpr int32_t kNoTemplate = -1504;

static_assert(sizeof(QFM_IMAGE) == sizeof(core::Image));

// The squared length of (dx, dy) as the integer square root takes it: summed in 64 bits and held at the largest u32,
// so the far points of a wild outline give the longest length instead of a wrapped one.
inline uint32_t SquaredLength(int64_t dx, int64_t dy) {
  const int64_t sum = dx * dx + dy * dy;
  return sum > int64_t{UINT32_MAX} ? UINT32_MAX : static_cast<uint32_t>(sum);
}

// A point past this from the origin lies far outside any image. Up to it, the sums, differences and squared lengths
// the masks and curves take of a host's points fit their integers; past it they overflowed 32 bits.
inline constexpr int64_t kFarthestCoordinate = int64_t{1} << 28;

// Whether every coordinate of the n points (x, y pairs) lies within kFarthestCoordinate of the origin.
inline bool WithinReach(const int32_t* points, int32_t n) {
  for (int64_t k = 0; k < 2 * int64_t{n}; ++k) {
    if (points[k] < -kFarthestCoordinate || points[k] > kFarthestCoordinate) return false;
  }
  return true;
}

// The count of a block of `a` x `b` elements, in 64 bits; 0 (which no allocation serves) when either is not
// positive, or when the count passes 2^32, which a 32-bit size_t would wrap to a small block that the geometry
// then overruns.
inline size_t BlockCount(int64_t a, int64_t b) {
  const int64_t count = core::BlockSize(a, b);
  return count > 0 ? static_cast<size_t>(count) : 0;
}

// Bytes of `rows` rows of `pitch` bytes: 0 for an empty mask or one of 4 GiB or more.
inline size_t MaskBytes(int64_t pitch, int64_t rows) { return BlockCount(pitch, rows); }

// The records hosts and the other components see, on 32- and 64-bit builds alike.
constexpr size_t kPointer = sizeof(void*);
static_assert(kPointer == 4 || kPointer == 8);
static_assert(sizeof(qfmRect) == 16);
static_assert(sizeof(qfmMask) == (kPointer == 4 ? 16 : 24));
static_assert(sizeof(qfmAreaMask) == (kPointer == 4 ? 24 : 32));
static_assert(sizeof(qfmCurve) == (kPointer == 4 ? 8 : 16));
static_assert(sizeof(qfmPoints) == (kPointer == 4 ? 8 : 16));
static_assert(sizeof(QFM_IMAGE) == (kPointer == 4 ? 44 : 64));
static_assert(sizeof(qfmTemplate) == (kPointer == 4 ? 52 : 80));

inline core::Image ToCore(const QFM_IMAGE& image) {
  core::Image out;
  out.format = image.u32Format;
  out.width = image.i32Width;
  out.height = image.i32Height;
  for (int i = 0; i < 4; ++i) {
    out.plane[i] = image.ppu8Plane[i];
    out.pitch[i] = image.pi32Pitch[i];
  }
  return out;
}

inline void FromCore(const core::Image& image, QFM_IMAGE* out) {
  out->u32Format = image.format;
  out->i32Width = image.width;
  out->i32Height = image.height;
  for (int i = 0; i < 4; ++i) {
    out->ppu8Plane[i] = image.plane[i];
    out->pi32Pitch[i] = image.pitch[i];
  }
}

constexpr core::Rect ToCore(const qfmRect& r) { return {r.left, r.top, r.right, r.bottom}; }
constexpr qfmRect ToRecord(const core::Rect& r) { return {r.left, r.top, r.right, r.bottom}; }
constexpr core::Rect RectOf(const qfmAreaMask& m) { return {m.lLeft, m.lTop, m.lRight, m.lBottom}; }

inline core::MaskView ViewOf(const qfmMask& m) { return {m.pData, m.lPitch, m.lWidth, m.lHeight, {}}; }
inline core::MaskView ViewOf(const qfmAreaMask& m) {
  return {m.pData, m.lPitch, m.lRight - m.lLeft, m.lBottom - m.lTop, {}};
}

// The resize numbering of this component: 0 nearest, 2 centre and maximum, 4 box mean.
constexpr core::ResizeMethod ResizeMethodOf(int32_t mode) {
  switch (mode) {
    case 0:
      return core::ResizeMethod::kNearest;
    case 2:
      return core::ResizeMethod::kCentreAndMaximum;
    case 4:
      return core::ResizeMethod::kBoxMean;
    default:
      return core::ResizeMethod::kNone;
  }
}

// Reads a point array that may lie unaligned inside a blob.
inline void ReadPoints(const int32_t* source, int32_t count, int32_t* out) {
  std::memcpy(out, source, sizeof(int32_t) * 2 * static_cast<size_t>(count));
}

}  // namespace portiva::feature_mask
