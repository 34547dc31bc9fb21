// The still-image soften: the context's levels become filter strengths, the skin mask is reduced to the work scale
// and taken one connected region at a time, each region is filtered band by band on its pyramid, and the chroma of
// the whole skin is recoloured last (ruddy tint and foundation colour) in four row bands on the workers.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "core/saturate.h"
#include "platform/pooled.h"
#include "portiva/retouch.h"
#include "portiva/retouch_kernels.h"
#include "retouch/context/context.h"
#include "retouch/context/kit_owners.h"
#include "retouch/still/band_schedule.h"

using namespace portiva::retouch;

namespace {

constexpr int32_t kNoWorkers = -1;
constexpr int32_t kNoSkin = -1003;
constexpr int32_t kMaxJobs = 16;
constexpr uint32_t kRecolourPoolBytes = 1u << 20;  // one private pool per recolour job
constexpr int64_t kLevelArea = 32768;              // image pixels per pyramid level, roughly, before another level
constexpr int32_t kMaxLevels = 6;
constexpr uint32_t kChromaModelBits = 0xF00u;
constexpr uint32_t kChromaClassBits = 0xE0000000u;

// The filter strengths of the context's levels (integer formulas truncate toward zero).
struct Strengths {
  int32_t foundation;  // F: 0, or 8..41
  int32_t white;       // W: 0..192 (256 past the cap)
  int32_t black;       // B: 0..128 (256 past the cap)
  int32_t contrast;    // C: 0..255
  int32_t ruddy;       // R: 0..204
  uint32_t foundation_yuv;
};

// level x numerator / denominator, taken in 64 bits: the context stores the host's levels unclamped, and a wild one
// must not overflow on the way to the limit it is then held to.
int32_t Scaled(int32_t level, int32_t numerator, int32_t denominator) {
  return portiva::core::SaturateCast<int32_t>(int64_t{level} * numerator / denominator);
}

Strengths StrengthsOf(const QMR_CONTEXT& c) {
  Strengths s{};
  s.foundation =
      c.foundation < 1
          ? 0
          : portiva::core::SaturateCast<int32_t>(static_cast<double>(int64_t{c.foundation} * 255) * 0.13 / 100.0 + 8.0);
  s.white = int64_t{c.white} * 96 > 12849 ? 256 : Scaled(c.white, 96, 50);
  s.black = int64_t{c.black} * 128 > 25699 ? 256 : Scaled(c.black, 128, 100);
  s.contrast = Scaled(c.contrast, 255, 100);
  s.ruddy = Scaled(c.ruddy, 20400, 10000);
  // The colour is stored 0x00BBGGRR; the conversion takes 0x00RRGGBB.
  const uint32_t bgr = c.foundation_colour;
  const uint32_t rgb = (bgr & 0xFFu) << 16 | (bgr & 0xFF00u) | ((bgr >> 16) & 0xFFu);
  MR31RGB2YUV(rgb, &s.foundation_yuv);
  return s;
}

uint8_t LumaOf(uint32_t yuv) { return static_cast<uint8_t>((yuv >> 16) & 0xFFu); }

// The levels' strength comes from a table of the coarse luma that is full from luma 144 up and falls to a
// sixty-fourth in the dark, so that shadows, brows and hair inside the skin mask keep their detail. Read as it
// stands it also denies dark skin its smoothing: a face of mean luma 25 got a thirty-second of a pale face's
// strength, and the raised mid-frequency detail then left it rougher than before. For a face darker than the
// table's full point the coarse luma is read scaled by 144 / the face's luma, so that its own skin gets the strength
// of pale skin and what is darker than it still gets less, as the table has it; faces from luma 144 up keep their
// bytes.
constexpr int32_t kFullStrengthLuma = 144;

// The largest face's skin colour, from one look at it for both its users: the contrast and foundation need the
// colour (and stop on a failure), the soften its luma, or 0 where no sure skin sample was found (the table as it
// stands).
struct FaceColour {
  int32_t code = kOk;
  uint32_t yuv = 0;
  int32_t skin_luma = 0;
};

FaceColour FaceColourOf(QMR_CONTEXT& c, const MR31Img& src, bool colour_wanted) {
  FaceColour face;
  if (!colour_wanted && c.soften < 1) return face;
  uint32_t colour = 0;
  std::array<uint32_t, 256> histogram{};
  const int32_t code = QMR_GetFaceRgnInfo(&c, &src, &colour, histogram.data());
  if (colour_wanted) {
    face.code = code;
    face.yuv = colour;
  }
  const bool sampled = std::any_of(histogram.begin(), histogram.end(), [](uint32_t n) { return n != 0; });
  if (c.soften >= 1 && code == kOk && sampled) face.skin_luma = LumaOf(colour);
  return face;
}

int32_t StrengthLumaScaleQ8(int32_t skin_luma) {
  if (skin_luma < 1 || skin_luma >= kFullStrengthLuma) return kStrengthLumaUnitQ8;
  return kFullStrengthLuma * kStrengthLumaUnitQ8 / skin_luma;
}

bool Empty(const MR31Rect& r) { return r.right <= r.left || r.bottom <= r.top; }

uint8_t* Row(const MR31Mask& m, int32_t y) { return m.pu8Data + static_cast<intptr_t>(y) * m.i32Pitch; }

// A region mask: storage one column and one row larger than the work masks, so that a region reaching the right or
// bottom edge can take one replicated column or row (the pyramid reads one mask pixel past the band).
class RegionMask {
 public:
  explicit RegionMask(hMemMgr pool) : owner_(pool) {}
  int32_t Create(int32_t width, int32_t height) {
    width_ = width;
    height_ = height;
    return owner_.Create(width + 1, height + 1);
  }
  MR31Mask& mask() { return owner_.mask; }

  // The pixels of `from` inside `rect` where `marker` is set (all of them without a marker), the rest 0.
  void Take(const MR31Mask& from, const MR31Mask* marker, const MR31Rect& rect) {
    MR31Mask& m = owner_.mask;
    m.i32Width = width_ + 1;
    m.i32Height = height_ + 1;
    MR31MaskSet(&m, 0);
    m.i32Width = width_;
    m.i32Height = height_;
    for (int32_t y = rect.top; y < rect.bottom; ++y) {
      const uint8_t* src = Row(from, y);
      const uint8_t* taken = marker != nullptr ? Row(*marker, y) : nullptr;
      uint8_t* out = Row(m, y);
      for (int32_t x = rect.left; x < rect.right; ++x) {
        if (taken == nullptr || taken[x] != 0) out[x] = src[x];
      }
    }
    m.rcValid = rect;
    Widen();
  }

 private:
  void Widen() {
    MR31Mask& m = owner_.mask;
    if (m.rcValid.right == m.i32Width) {
      for (int32_t y = 0; y < m.i32Height; ++y) Row(m, y)[m.i32Width] = Row(m, y)[m.i32Width - 1];
      ++m.i32Width;
      ++m.rcValid.right;
    }
    if (m.rcValid.bottom == m.i32Height) {
      std::memcpy(Row(m, m.i32Height), Row(m, m.i32Height - 1), static_cast<size_t>(m.i32Width));
      ++m.i32Height;
      ++m.rcValid.bottom;
    }
  }

  OwnedMask owner_;
  int32_t width_ = 0;
  int32_t height_ = 0;
};

// Pyramid levels for a region: one more each time the area per level would pass 32,768 image pixels, at most 6.
int32_t LevelsFor(int64_t area) {
  int64_t l = 2;
  int32_t n = 2;
  while (area / (l * l) > kLevelArea && n < kMaxLevels) {
    l *= 2;
    ++n;
  }
  return n;
}

// Whether a pixel that the region search should still find is left: the search answers 0 both when the skin is
// used up and when its stack could not be had.
bool SkinLeft(const MR31Mask& reduced, int32_t from_row) {
  const MR31Rect& v = reduced.rcValid;
  for (int32_t y = std::max(from_row, v.top); y < v.bottom; ++y) {
    const uint8_t* row = Row(reduced, y);
    for (int32_t x = v.left; x < v.right; ++x) {
      if (row[x] != 0 && (row[x] & 1u) == 0) return true;
    }
  }
  return false;
}

struct WorkMasks {
  explicit WorkMasks(hMemMgr pool)
      : reduced(pool), mouthless(pool), plain(pool), marker(pool), region_mouthless(pool), region_plain(pool) {}
  OwnedMask reduced;
  OwnedMask mouthless;
  OwnedMask plain;
  OwnedMask marker;
  RegionMask region_mouthless;
  RegionMask region_plain;
};

// The reduced, mouthless and plain masks at the work scale.
int32_t MakeWorkMasks(QMR_CONTEXT& c, WorkMasks& w) {
  const int32_t ratio = c.work_scale / c.mask_scale;
  const MR31Mask& skin = c.mask;
  const int32_t width = skin.i32Width / ratio;
  const int32_t height = skin.i32Height / ratio;
  if (width < 1 || height < 1) return kNullArgument;
  int32_t code = w.reduced.Create(width, height);
  if (code == kOk) code = w.mouthless.Create(width, height);
  if (code == kOk) code = w.plain.Create(width, height);
  if (code != kOk) return code;
  if (ratio == 1) {
    code = MR31MaskCpy(&skin, &w.reduced.mask);
  } else {
    code = MR31MaskZoomOut(&skin, &w.reduced.mask);
    const MR31Rect& v = skin.rcValid;
    w.reduced.mask.rcValid = {v.left / ratio, v.top / ratio, v.right / ratio, v.bottom / ratio};
  }
  if (code == kOk) code = MR31MaskCpy(&w.reduced.mask, &w.mouthless.mask);
  if (code == kOk) code = MR31MaskCpy(&w.reduced.mask, &w.plain.mask);
  if (code != kOk) return code;
  if ((c.mode & kModeVideo) == 0) code = QMR_RemoveMouseMask(&c, &w.mouthless.mask, c.work_scale);
  return code;
}

// Fills the region's record from the region masks (their valid rectangle is the region) and runs its bands.
int32_t FilterRegion(QMR_CONTEXT& c, const MR31Img& src, MR31Img& dst, WorkMasks& w, const Strengths& s,
                     uint32_t face_yuv, int32_t skin_luma, MR31SkinCleanParam& p) {
  const int64_t g2 = static_cast<int64_t>(c.work_scale) * c.work_scale;
  const MR31Mask& region = w.region_mouthless.mask();
  const MR31Rect& r = region.rcValid;
  const int64_t whole = static_cast<int64_t>(w.reduced.mask.i32Width) * w.reduced.mask.i32Height * g2;
  const int64_t own = static_cast<int64_t>(r.right - r.left) * (r.bottom - r.top) * g2;
  const int32_t levels = LevelsFor(std::min(whole, own));

  std::memset(&p, 0, sizeof(p));
  MR31SetDefaultCleanParam(&p.stClean, levels, c.soften, c.soften_model);
  p.stClean.i32StrengthLumaQ8 = StrengthLumaScaleQ8(skin_luma);
  int32_t chroma = levels;
  if ((c.soften_model & kChromaModelBits) == 0) {
    chroma = 0;
    p.stClean.u32ChromaFlags = 0;
  }
  if ((src.u32Format & kChromaClassBits) != 0) --chroma;
  p.pPool = c.workers;
  p.i32Levels = levels;
  p.i32ChromaLevels = chroma;
  p.i32White = s.white;
  p.i32Black = s.black;
  p.i32Foundation = s.foundation;
  p.i32FoundationLuma = LumaOf(s.foundation_yuv);
  p.i32Contrast = s.contrast;
  p.i32FaceLuma = LumaOf(face_yuv);
  p.stNoMouth = region;
  p.stPlain = w.region_plain.mask();
  p.stNoMouthDetail = region;
  if (c.multithread != 0) return MR31SkinClean_Parallel(c.pool, &src, c.work_scale, &p, &dst);
  return MR31SkinClean_LineByLine(c.pool, &src, c.work_scale, &p, &dst);
}

int32_t FilterSkin(QMR_CONTEXT& c, const MR31Img& src, MR31Img& dst, WorkMasks& w, const Strengths& s,
                   uint32_t face_yuv, int32_t skin_luma) {
  const int32_t width = w.reduced.mask.i32Width;
  const int32_t height = w.reduced.mask.i32Height;
  int32_t code = w.marker.Create(width, height);
  if (code == kOk) code = w.region_mouthless.Create(width, height);
  if (code == kOk) code = w.region_plain.Create(width, height);
  if (code != kOk) return code;
  MR31MaskSet(&w.marker.mask, 0);
  MR31ClearMaskFlag(&w.reduced.mask);
  auto param = portiva::Pooled<MR31SkinCleanParam>::Make(c.pool);
  if (!param) return kOutOfMemory;

  if ((c.mode & kModeWholeImage) != 0) {
    const MR31Rect whole{0, 0, width, height};
    w.region_mouthless.Take(w.mouthless.mask, nullptr, whole);
    w.region_plain.Take(w.plain.mask, nullptr, whole);
    return FilterRegion(c, src, dst, w, s, face_yuv, skin_luma, *param);
  }
  const MR31Rect& bounds = w.reduced.mask.rcValid;
  int32_t cursor = bounds.top;
  for (;;) {
    if (MR31CatchEachConnectedMask(c.pool, &w.reduced.mask, &w.marker.mask, &cursor, nullptr) == 0) {
      code = SkinLeft(w.reduced.mask, cursor) ? kOutOfMemory : kOk;
      break;
    }
    const MR31Rect& m = w.marker.mask.rcValid;
    const MR31Rect rect{std::max(m.left - 1, bounds.left), std::max(m.top - 1, bounds.top),
                        std::min(m.right + 1, bounds.right), std::min(m.bottom + 1, bounds.bottom)};
    if (Empty(rect)) continue;
    w.region_mouthless.Take(w.mouthless.mask, &w.marker.mask, rect);
    w.region_plain.Take(w.plain.mask, &w.marker.mask, rect);
    code = FilterRegion(c, src, dst, w, s, face_yuv, skin_luma, *param);
    if (code != kOk) break;
  }
  MR31ClearMaskFlag(&w.reduced.mask);
  return code;
}

// The recolour jobs' private pools, laid over one block of a megabyte each.
class JobPools {
 public:
  JobPools(hMemMgr pool, int32_t count) : count_(count) {
    block_ = portiva::Pooled<uint8_t[]>::MakeForOverwrite(pool, static_cast<size_t>(count) * kRecolourPoolBytes);
  }
  JobPools(const JobPools&) = delete;
  JobPools& operator=(const JobPools&) = delete;
  ~JobPools() {
    for (int32_t i = 0; i < made_; ++i) MR31JMemMgrDestroy(pools_[static_cast<size_t>(i)]);
  }
  // 0, -201 without the block, -1 when a pool cannot be laid.
  int32_t Lay() {
    if (!block_) return kOutOfMemory;
    for (; made_ < count_; ++made_) {
      hMemMgr p = MR31JMemMgrCreate(block_.get() + static_cast<size_t>(made_) * kRecolourPoolBytes, kRecolourPoolBytes);
      if (p == nullptr) return kNoWorkers;
      pools_[static_cast<size_t>(made_)] = p;
    }
    return kOk;
  }
  hMemMgr operator[](int32_t i) const { return pools_[static_cast<size_t>(i)]; }

 private:
  portiva::Pooled<uint8_t[]> block_;
  std::array<hMemMgr, kMaxJobs> pools_{};
  int32_t count_;
  int32_t made_ = 0;
};

int32_t RoundUp4(int32_t v) { return (v + 3) & ~3; }

int32_t Recolour(QMR_CONTEXT& c, const MR31Img& dst, const MR31Mask& plain, const Strengths& s) {
  MR31Img planar = dst;
  int32_t code = MR31ImgChunky2Plannar(&planar);
  if (code != kOk) return code;
  const MR31Rect skin = MR31MaskValidRect(&plain, 0);
  if (Empty(skin)) return kNoSkin;
  const int32_t g = c.work_scale;
  const int32_t x0 = (skin.left * g) & ~3;
  const int32_t y0 = (skin.top * g) & ~3;
  int32_t x1 = RoundUp4(skin.right * g);
  int32_t y1 = RoundUp4(skin.bottom * g);
  if (x1 > dst.i32Width) x1 -= 4;
  if (y1 > dst.i32Height) y1 -= 4;

  const int32_t k = std::clamp(MR31Thread_GetCounts(), 1, kMaxJobs);
  JobPools pools(c.pool, k);
  code = pools.Lay();
  if (code != kOk) return code;
  const int32_t h = (((y1 - y0) / k) / g) * g;
  std::array<MR31ReColorBandArg, kMaxJobs> jobs{};
  std::array<void*, kMaxJobs> args{};
  int32_t made = 0;
  for (int32_t i = 0; i < k; ++i) {
    const int32_t top = y0 + i * h;
    const int32_t bottom = i == k - 1 ? y1 : top + h;
    if (bottom <= top || x1 <= x0) continue;  // a short skin area leaves bands empty: they are not run
    jobs[static_cast<size_t>(made)] = {pools[i],         x0, top,     x1,           bottom, &planar, &plain,
                                       s.foundation_yuv, g,  s.ruddy, s.foundation, kOk};
    args[static_cast<size_t>(made)] = &jobs[static_cast<size_t>(made)];
    ++made;
  }
  if (made > 0) MR31DoWork_Parallel(c.workers, MR31ReColorBandJob, args.data(), made);
  for (int32_t i = 0; i < made; ++i) {
    if (jobs[static_cast<size_t>(i)].lResult != kOk) return jobs[static_cast<size_t>(i)].lResult;
  }
  return kOk;
}

}  // namespace

extern "C" PORTIVA_API int32_t MR31CleanByMask(QMR_HANDLE hHandle, const MR31Img* pSrc, MR31Img* pDst) {
  if (hHandle == nullptr || pSrc == nullptr || pDst == nullptr) return kNullArgument;
  QMR_CONTEXT& c = *hHandle;
  if (c.mask_scale > c.work_scale || c.mask_scale < 1 || c.mask.pu8Data == nullptr) return kNullArgument;
  if (pSrc->i32Width != pDst->i32Width || pSrc->i32Height != pDst->i32Height) return kSizeMismatch;
  if (pSrc->u32Format != pDst->u32Format) return kUnknownFormat;
  if (c.black < 1 && c.soften < 1 && c.white < 1 && c.ruddy < 1 && c.foundation < 1 && c.contrast < 1) return kOk;
  if (c.workers == nullptr) return kNoWorkers;

  const Strengths s = StrengthsOf(c);
  WorkMasks w(c.pool);
  int32_t code = MakeWorkMasks(c, w);
  if (code != kOk) return code;
  const FaceColour face = FaceColourOf(c, *pSrc, c.contrast >= 1 || s.foundation > 0);
  if (face.code != kOk) return face.code;
  code = FilterSkin(c, *pSrc, *pDst, w, s, face.yuv, face.skin_luma);
  if (code != kOk) return code;
  if (s.foundation < 1 && c.ruddy < 1) return kOk;
  return Recolour(c, *pDst, w.plain.mask, s);
}
