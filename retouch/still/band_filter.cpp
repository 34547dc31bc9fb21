// The band pyramid filter: one band of a skin region, with margins, goes into a block Laplacian pyramid of the luma
// (or of every plane). The coarsest luma level gets the tone filters, the mid-frequency luma detail is raised
// inside the skin, and the band is rebuilt from the coarsest level down, every level denoised under a strength
// mask that follows the skin mask and the coarse brightness. The rebuilt finest level goes back into the image.
//
// Building the pyramid (loading the band) and everything after it are separate stages, so that a scheduler can
// load every band of an image before any band is written back into it.
#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

#include "platform/pooled.h"
#include "portiva/retouch_kernels.h"
#include "retouch/context/context.h"
#include "retouch_kit/blocks.h"

extern "C" {
// Strength by coarse luma L: 1 + L / 16 below 64, then steeper to 64 at 144 and above.
const uint8_t g_pLumaWeightTable[256] = {
#define ROW16(a) a, a, a, a, a, a, a, a, a, a, a, a, a, a, a, a
    ROW16(1), ROW16(2), ROW16(3), ROW16(4),
#undef ROW16
    5,        5,        5,        5,        6,  6,  6,  6,  7,  7,  7,  7,  8,  8,  8,  8,  9,  9,  10, 10, 11, 11,
    12,       12,       13,       13,       14, 14, 15, 15, 16, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28,
    29,       30,       31,       32,       33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50,
    51,       52,       53,       54,       55, 56, 57, 58, 59, 60, 61, 62, 63, 64, 64, 64, 64, 64, 64, 64, 64, 64,
    64,       64,       64,       64,       64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64,
    64,       64,       64,       64,       64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64,
    64,       64,       64,       64,       64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64,
    64,       64,       64,       64,       64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64,
    64,       64,       64,       64,       64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64,
};
}

namespace portiva::retouch {
namespace {

constexpr int32_t kFinestMargin = 8;    // samples around a band at every level
constexpr int32_t kStrengthMargin = 4;  // strength-buffer pixels around the band, and the most it is grown by
constexpr uint32_t kHeadroomBits = 0xF000u;
constexpr int32_t kFullBlend = 256;
constexpr int32_t kLevelsWithOwnFlags = 4;  // levels from 4 up share byte 3 of a flags word
constexpr int32_t kGainWords = 6;
constexpr int32_t kWidestDetailGain = 1 << 23;

int32_t RoundUp(int32_t v, int32_t to) { return (v + to - 1) / to * to; }
int32_t RoundDown(int32_t v, int32_t to) { return v / to * to; }

using retouch_kit::ValidHeight;
using retouch_kit::ValidWidth;
uint8_t* ValidOrigin(const MR31CB& b) {
  return static_cast<uint8_t*>(b.pData) + static_cast<intptr_t>(b.rcExt.top) * b.i32Pitch + b.rcExt.left;
}

int32_t FloorLog2(int32_t v) {
  int32_t l = -1;
  for (; v > 0; v >>= 1) ++l;
  return l;
}

bool EmptyRect(const MR31Rect& r) { return r.left >= r.right || r.top >= r.bottom; }

// Luma only when the record asks for no chroma levels, else every plane of the layout.
int32_t PlaneMode(const MR31SkinCleanParam& p, uint32_t format) {
  return p.i32ChromaLevels < 1 ? 1 : static_cast<int32_t>(format & 0xFu);
}

uint32_t FlagsByte(uint32_t flags, int32_t level) {
  return (flags >> (8 * std::min(level, kLevelsWithOwnFlags - 1))) & 0xFFu;
}

// The unfiltered share of a level from its blend gain: 256 - gain, or 0 from a gain of 256. A negative gain (of a
// negative soften level) extrapolates past 256; from 65,536 on every sample the filter changes already goes to the
// end of its range, so the share is held there and the filter's products stay in 32 bits.
int32_t KeepOf(int32_t blend) {
  constexpr int64_t kWidestKeep = 65536;
  return blend <= 255 ? static_cast<int32_t>(std::min<int64_t>(kFullBlend - int64_t{blend}, kWidestKeep)) : 0;
}

// The words of MR31CleanParam that serve one plane.
struct PlaneWords {
  uint32_t flags;
  const int32_t* strength;
  const int32_t* blend;
};

PlaneWords WordsOf(const MR31CleanParam& c, int32_t plane) {
  if (plane == 0) return {c.u32LumaFlags, c.ai32LumaStrength, c.ai32LumaBlend};
  return {c.u32ChromaFlags, c.ai32ChromaStrength, c.ai32ChromaBlend};
}

// The pyramid record of a band: taken from the band's pool, or an entry of the caller's set; it gives back what
// it holds however the band ends.
class BandPyramid {
 public:
  BandPyramid(hMemMgr pool, MR31IPB* record, bool owned) : pool_(pool), record_(record), owned_(owned) {}
  BandPyramid(const BandPyramid&) = delete;
  BandPyramid& operator=(const BandPyramid&) = delete;
  ~BandPyramid() {
    if (record_ == nullptr) return;
    MR31IPB_Release(pool_, record_);
    if (owned_) MR31JMemFree(pool_, record_);
  }
  MR31IPB* get() const { return record_; }
  // Hands the record on to the next stage, which adopts it.
  MR31IPB* release() {
    MR31IPB* r = record_;
    record_ = nullptr;
    return r;
  }

 private:
  hMemMgr pool_;
  MR31IPB* record_;
  bool owned_;
};

bool OwnsRecord(const MR31CleanParam& c) { return c.pPyramids == nullptr; }

// A fresh pyramid record for the band: two words from the pool, or entry `index` of the caller's set.
MR31IPB* TakeRecord(hMemMgr pool, const MR31CleanParam& c, int32_t index) {
  if (!OwnsRecord(c)) return &c.pPyramids[index];
  auto* record = static_cast<MR31IPB*>(MR31JMemAlloc(pool, sizeof(MR31IPB)));
  if (record != nullptr) MR31JMemSet(record, 0, sizeof(MR31IPB));
  return record;
}

// The band in image pixels: columns on multiples of 4 (of 8 when chroma is filtered, or for the layout whose
// chroma comes in groups of eight), within the image.
MR31Rect BandPixels(const MR31Rect& band, int32_t g, uint32_t format, int32_t plane_mode, const MR31Img& image) {
  const int32_t align = (plane_mode != 1 || format == MR31_FMT_Y8U4V4) ? 8 : 4;
  return {RoundUp(band.left * g, align), band.top * g, std::min(RoundDown(band.right * g, align), image.i32Width),
          std::min(band.bottom * g, image.i32Height)};
}

// Loads the band's level 0, margins included. An empty band is left unbuilt.
int32_t BuildBand(hMemMgr pool, const MR31Img& src, int32_t g, const MR31SkinCleanParam& p, int32_t index,
                  MR31IPB** built) {
  *built = nullptr;
  BandPyramid pyramid(pool, TakeRecord(pool, p.stClean, index), OwnsRecord(p.stClean));
  if (pyramid.get() == nullptr) return kOutOfMemory;
  const int32_t levels = std::max(p.i32Levels, p.i32ChromaLevels);
  const int32_t plane_mode = PlaneMode(p, src.u32Format);
  const MR31Rect px = BandPixels(p.stNoMouth.rcValid, g, src.u32Format, plane_mode, src);
  if (levels < 1 || EmptyRect(px)) {
    *built = pyramid.release();
    return kOk;
  }
  // The kit moves no chroma of this layout: filtering blocks that were never loaded would report success.
  if (plane_mode != 1 && src.u32Format == MR31_FMT_YYUV) return kUnknownFormat;
  MR31Rect finest{};
  MR31Rect coarse{};
  MR31SetRectExt(&finest, kFinestMargin);
  MR31SetRectExt(&coarse, kFinestMargin << (levels - 1));
  const std::array<int32_t, 2> size{px.right - px.left, px.bottom - px.top};
  int32_t code = MR31IPB_Init_Ex(pool, pyramid.get(), src.u32Format & ~kHeadroomBits, src.i32Width, src.i32Height,
                                 size.data(), &coarse, &finest, p.i32Levels, p.i32ChromaLevels, 1);
  if (code != kOk) return code;
  pyramid.get()->i32Planes = plane_mode;
  // Placing the tiles always answers 1: it is not a failure.
  MR31IPB_SetPosEx(pyramid.get(), px.left, px.top, size[0], size[1], src.i32Width, src.i32Height);
  code = MR31IPB_UpdateBlock(pyramid.get(), &src, 1);
  if (code != kOk) return code;
  *built = pyramid.release();
  return kOk;
}

// Whitening, darkening, foundation and contrast on the coarsest luma level, each when its strength is above 0.
int32_t ToneCoarseLevel(hMemMgr pool, MR31CB& top, int32_t s, const MR31SkinCleanParam& p) {
  int32_t code = kOk;
  if (p.i32White > 0) code = MR31Flt_Block_White(pool, &top, &p.stPlain, s, p.i32White, &top);
  if (code == kOk && p.i32Black > 0) code = MR31Flt_Block_Black(pool, &top, &p.stNoMouth, s, p.i32Black, &top);
  if (code == kOk && p.i32Foundation > 0) {
    code =
        MR31Flt_Block_FoundationY(pool, &top, &p.stNoMouth, s, p.i32Foundation,
                                  static_cast<uint8_t>(p.i32FoundationLuma), static_cast<uint8_t>(p.i32FaceLuma), &top);
  }
  if (code == kOk && p.i32Contrast > 0) {
    code = MR31Flt_Block_Contrast(pool, &top, &p.stNoMouthDetail, s, p.i32Contrast, p.i32FaceLuma, &top);
  }
  return code;
}

// Samples of a run starting at mask index `from` whose mask index (x >> shift, or x << -shift) stays below `end`.
int32_t SamplesOnMask(int32_t run, int32_t from, int32_t end, int32_t shift) {
  const int32_t room = end - from;
  if (room <= 0) return 0;
  if (shift >= 0) return std::min(run, shift >= 31 ? run : room << shift);
  const int32_t per = 1 << -shift;
  return std::min(run, (room + per - 1) / per);
}

// Raises the luma detail of the levels between the finest and the coarsest by their gains, inside the skin.
int32_t RaiseDetail(const MR31PB& luma, const MR31Mask& mask, int32_t g, const MR31CleanParam& c) {
  const int32_t log_g = FloorLog2(g);
  for (int32_t i = luma.i32Levels - 2; i >= 0; --i) {
    MR31CB& lap = luma.pLap[i];
    const int32_t shift = log_g - i;
    const auto to_mask = [shift](int32_t v) { return shift >= 0 ? v >> shift : v * (1 << -shift); };
    const int32_t mx = to_mask(lap.i32X);
    const int32_t my = to_mask(lap.i32Y);
    const int32_t w = SamplesOnMask(ValidWidth(lap), mx, mask.i32Width, shift);
    const int32_t h = SamplesOnMask(ValidHeight(lap), my, mask.i32Height, shift);
    if (w < 1 || h < 1) continue;
    auto* detail = reinterpret_cast<int8_t*>(ValidOrigin(lap));
    const uint8_t* weights = mask.pu8Data + static_cast<intptr_t>(my) * mask.i32Pitch + mx;
    // A wild soften level makes a wild gain; from 2^23 either way every detail sample under the mask already goes to
    // the end of its range, and the masked product of a gain held there stays in 32 bits.
    const int32_t gain = std::clamp(c.ai32DetailGain[std::min(i, 4)], -kWidestDetailGain, kWidestDetailGain);
    const int32_t code = MR31ImgMulti_ByMask(detail, lap.i32Pitch, lap.u32Type, detail, lap.i32Pitch, lap.u32Type, w, h,
                                             weights, mask.i32Pitch, shift, gain);
    if (code != kOk) return code;
  }
  return kOk;
}

// Everything after loading: analysis, tone, detail, the level loop, and the store of the rebuilt band.
int32_t FilterBand(hMemMgr pool, MR31Img& dst, int32_t g, const MR31SkinCleanParam& p, BandPyramid& pyramid) {
  MR31IPB& pyr = *pyramid.get();
  if (pyr.pPlanes == nullptr || pyr.i32Planes < 1) return kOk;
  int32_t code = MR31IPB_Analysis(pool, &pyr);
  if (code != kOk) return code;
  const MR31PB& luma = pyr.pPlanes[0];
  const int32_t top_level = luma.i32Levels - 1;
  code = ToneCoarseLevel(pool, luma.pGauss[top_level], g >> top_level, p);
  if (code == kOk) code = RaiseDetail(luma, p.stNoMouthDetail, g, p.stClean);
  if (code == kOk) code = MR31FltPyramidBand(pool, &pyr, &p.stNoMouth, g, 0, &p.stClean);
  if (code == kOk) MR31IPB_UpdateBlock(&pyr, &dst, 0);
  return code;
}

// ---- The level loop -------------------------------------------------------------------------------------------

// The strength buffer at mask resolution: buffer pixel (4, 4) stands for the band's first mask pixel.
class StrengthBuffer {
 public:
  StrengthBuffer(hMemMgr pool, const MR31Rect& band)
      : width_(band.right - band.left + 2 * kStrengthMargin),
        height_(band.bottom - band.top + 2 * kStrengthMargin),
        pitch_(static_cast<int32_t>(MR31JMemLength(static_cast<uint32_t>(std::max(width_, 0))))) {
    if (width_ > 0 && height_ > 0) pixels_ = Pooled<uint8_t[]>::Make(pool, static_cast<size_t>(pitch_) * height_);
  }
  bool ok() const { return static_cast<bool>(pixels_); }
  uint8_t* At(int32_t x, int32_t y) const { return pixels_.get() + static_cast<intptr_t>(y) * pitch_ + x; }

  MR31FltWeightMask View(int32_t sx, int32_t sy) const {
    MR31FltWeightMask m{pixels_.get(), width_, height_, pitch_, {}, sx, sy};
    MR31SetRectExt(&m.rcMargin, kStrengthMargin);
    return m;
  }

 private:
  int32_t width_;
  int32_t height_;
  int32_t pitch_;
  Pooled<uint8_t[]> pixels_;
};

// Refills the strength buffer for one plane and level: the skin mask weighted by how bright the coarse luma is
// there (read x luma_q8 / 256, which raises it for a dark face), times the level's gain. The band's mask rectangle
// is grown by up to four pixels where the mask and the coarse block's margins have room.
void FillStrength(const StrengthBuffer& buffer, const MR31Mask& mask, const MR31CB& top, int32_t s, int32_t gain,
                  int32_t luma_q8) {
  std::array<uint8_t, 256> table;
  for (int32_t l = 0; l < 256; ++l) {
    const int64_t read = luma_q8 > kStrengthLumaUnitQ8 ? std::min<int64_t>((int64_t{l} * luma_q8) >> 8, 255) : l;
    table[static_cast<size_t>(l)] = g_pLumaWeightTable[read];
  }
  const MR31Rect& band = mask.rcValid;
  const MR31Rect& m = top.rcExt;
  const int32_t left = std::min({kStrengthMargin, band.left, m.left / s});
  const int32_t up = std::min({kStrengthMargin, band.top, m.top / s});
  const int32_t right = std::min({kStrengthMargin, mask.i32Width - band.right, m.right / s});
  const int32_t down = std::min({kStrengthMargin, mask.i32Height - band.bottom, m.bottom / s});
  const auto* coarse = static_cast<const uint8_t*>(top.pData);
  const int32_t x_begin = std::max(band.left - left, 0);
  const int32_t x_end = std::min(band.right + right, mask.i32Width);
  const int32_t y_end = std::min(band.bottom + down, mask.i32Height);
  for (int32_t y = std::max(band.top - up, 0); y < y_end; ++y) {
    // The coarse sample under the mask pixel's top-left corner, kept inside the block.
    const int32_t by = std::clamp(m.top + (y - band.top) * s, 0, top.i32Height - 1);
    const uint8_t* luma_row = coarse + static_cast<intptr_t>(by) * top.i32Pitch;
    const uint8_t* mask_row = mask.pu8Data + static_cast<intptr_t>(y) * mask.i32Pitch;
    uint8_t* out = buffer.At(kStrengthMargin, kStrengthMargin + y - band.top);
    for (int32_t x = x_begin; x < x_end; ++x) {
      const int32_t bx = std::clamp(m.left + (x - band.left) * s, 0, top.i32Width - 1);
      const int64_t v = (static_cast<int64_t>(table[luma_row[bx]]) * mask_row[x] * gain) >> 16;
      out[x - band.left] = static_cast<uint8_t>(std::min<int64_t>(v, 255));
    }
  }
}

int32_t FilterLevels(hMemMgr pool, MR31IPB& pyr, const MR31Mask& mask, int32_t g, const MR31CleanParam& c,
                     const StrengthBuffer& buffer) {
  const MR31PB& luma = pyr.pPlanes[0];
  const MR31CB& top = luma.pGauss[luma.i32Levels - 1];
  const int32_t s = g >> (luma.i32Levels - 1);
  const int32_t w0 = ValidWidth(luma.pGauss[0]);
  const int32_t h0 = ValidHeight(luma.pGauss[0]);
  for (int32_t plane = 0; plane < pyr.i32Planes; ++plane) {
    const MR31PB& pb = pyr.pPlanes[plane];
    if (pb.pGauss == nullptr || pb.i32Levels < 1) continue;
    const PlaneWords words = WordsOf(c, plane);
    const int32_t wp = ValidWidth(pb.pGauss[0]);
    const int32_t hp = ValidHeight(pb.pGauss[0]);
    for (int32_t i = pb.i32Levels - 1; i >= 0; --i) {
      const bool top_level = i == pb.i32Levels - 1;
      const int32_t word = std::min(i, kGainWords - 1);
      const int32_t blend = words.blend[word];
      MR31FltLevelParam level{KeepOf(blend), kFullBlend,        plane, i, FlagsByte(words.flags, i),
                              nullptr,       {nullptr, nullptr}};
      if (level.u32Flags != 0 && s >= 1) {
        FillStrength(buffer, mask, top, s, words.strength[word], c.i32StrengthLumaQ8);
      }
      const MR31FltWeightMask strength = buffer.View((g * wp / w0) >> i, (g * hp / h0) >> i);
      int32_t code = kOk;
      if (top_level) {
        code = MR31Flt_Block(pool, &pb.pGauss[i], &strength, &level, &pb.pGauss[i]);
      } else if (plane != 0) {
        // Chroma is denoised in its detail, then rebuilt.
        code = MR31Flt_Block(pool, &pb.pLap[i], &strength, &level, &pb.pLap[i]);
        if (code == kOk) code = MR31CB_Synthesis(pool, &pb.pGauss[i], &pb.pLap[i], &pb.pGauss[i + 1]);
      } else {
        // Luma is rebuilt first, then denoised as a low-pass image guided by the coarser one.
        code = MR31CB_Synthesis(pool, &pb.pGauss[i], &pb.pLap[i], &pb.pGauss[i + 1]);
        level.pGuide = &pb.pGauss[i + 1];
        if (code == kOk) code = MR31Flt_Block(pool, &pb.pGauss[i], &strength, &level, &pb.pGauss[i]);
      }
      if (code != kOk) return code;
    }
  }
  return kOk;
}

MR31SkinCleanJobArg& JobOf(void* arg) { return *static_cast<MR31SkinCleanJobArg*>(arg); }

}  // namespace
}  // namespace portiva::retouch

using namespace portiva::retouch;

extern "C" {

PORTIVA_API int32_t MR31FltPyramidBand(hMemMgr hMem, MR31IPB* pPyramid, const MR31Mask* pMask, int32_t lScale,
                                       int32_t /*lPyramid*/, const MR31CleanParam* pParam) {
  if (pPyramid == nullptr || pMask == nullptr || pParam == nullptr || pMask->pu8Data == nullptr) return kNullArgument;
  if (pPyramid->pPlanes == nullptr || pPyramid->i32Planes < 1) return kOk;
  const MR31PB& luma = pPyramid->pPlanes[0];
  if (luma.pGauss == nullptr || luma.i32Levels < 1) return kOk;
  if (ValidWidth(luma.pGauss[0]) < 1 || ValidHeight(luma.pGauss[0]) < 1) return kOk;
  const StrengthBuffer buffer(hMem, pMask->rcValid);
  if (!buffer.ok()) return kOutOfMemory;
  return FilterLevels(hMem, *pPyramid, *pMask, lScale, *pParam, buffer);
}

PORTIVA_API int32_t MR31Flt_OneBlock(hMemMgr hMem, MR31Img* pDst, const MR31Img* pSrc, int32_t lScale, int32_t lPyramid,
                                     MR31SkinCleanParam* pParam) {
  if (pDst == nullptr || pSrc == nullptr || pParam == nullptr || lScale < 1) return kNullArgument;
  MR31IPB* built = nullptr;
  const int32_t code = BuildBand(hMem, *pSrc, lScale, *pParam, lPyramid, &built);
  if (code != kOk) return code;
  BandPyramid pyramid(hMem, built, OwnsRecord(pParam->stClean));
  return FilterBand(hMem, *pDst, lScale, *pParam, pyramid);
}

PORTIVA_API int32_t MR31SkinCleanBuildJob(void* pArg) {
  if (pArg == nullptr) return kNullArgument;
  MR31SkinCleanJobArg& job = JobOf(pArg);
  if (job.pSrc == nullptr || job.pParam == nullptr || job.i32Scale < 1) return job.i32Result = kNullArgument;
  return job.i32Result = BuildBand(job.hPool, *job.pSrc, job.i32Scale, *job.pParam, 0, &job.pPyramid);
}

PORTIVA_API int32_t MR31SkinCleanFilterJob(void* pArg) {
  if (pArg == nullptr) return kNullArgument;
  MR31SkinCleanJobArg& job = JobOf(pArg);
  if (job.pParam == nullptr || job.pPyramid == nullptr) return job.i32Result = kOk;
  BandPyramid pyramid(job.hPool, std::exchange(job.pPyramid, nullptr), OwnsRecord(job.pParam->stClean));
  if (EmptyRect(job.pParam->stNoMouth.rcValid)) return job.i32Result = kOk;
  if (job.pDst == nullptr) return job.i32Result = kNullArgument;
  return job.i32Result = FilterBand(job.hPool, *job.pDst, job.i32Scale, *job.pParam, pyramid);
}

}  // extern "C"
