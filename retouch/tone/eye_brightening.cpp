// Eye brightening: each eye's block of luma is cut into a four-level pyramid; on every level the samples that
// stand above an edge-preserving running average (a backward and a forward pass) are raised by the level's gain,
// weighted by the eye mask; the block is put back together. Chroma is never touched.
#include <algorithm>
#include <array>
#include <cstdlib>

#include "platform/pooled.h"
#include "portiva/retouch.h"
#include "retouch/context/context.h"

using namespace portiva::retouch;

extern "C" {
// Weights (255ths) kept for the running value, by |running - sample|: row 0 falls steeply, row 1 gently.
extern const uint8_t g_EyeSmoothWeight[2][256];
// QMR_Eye_Brightening hands each face outline to the makeup engine, gets a mask for either eye and
// passes it to MR31EyeTuningByMask. That function loads the block into a pyramid, lets Enhance
// change the levels in place and writes the block back. Levels run from coarse to fine, because
// each finer one is joined with the finished level below it. The work happens in the destination
// image, which must already hold the picture, as the source is compared only for size and format.
// Where two eye blocks overlap, the second reads what the first has written.
const uint8_t g_EyeSmoothWeight[2][256] = {
    {255, 249, 243, 238, 232, 226, 221, 216, 211, 206, 201, 196, 191, 186, 182, 177, 173, 169, 164, 160, 156,
     152, 148, 145, 141, 137, 134, 130, 127, 124, 120, 117, 114, 111, 108, 105, 102, 100, 97,  94,  92,  89,
     87,  84,  82,  80,  77,  75,  73,  71,  69,  67,  65,  63,  61,  59,  58,  56,  54,  53,  51,  49,  48,
     46,  45,  44,  42,  41,  40,  38,  37,  36,  35,  34,  33,  32,  31,  29,  29,  28,  27,  26,  25,  24,
     23,  22,  22,  21,  20,  19,  19,  18,  17,  17,  16,  16,  15,  14,  14,  13,  13,  12,  12,  11,  11,
     11,  10,  10,  9,   9,   9,   8,   8,   8,   7,   7,   7,   6,   6,   6,   6,   5,   5,   5,   5,   4,
     4,   4,   4,   4,   4,   3,   3,   3,   3,   3,   3,   3,   2,   2,   2,   2,   2,   2,   2,   2,   2,
     1,   1,   1,   1,   1,   1,   1,   1,   1,   1,   1,   1,   1,   1,   1,   1,   1,   1},
    {255, 253, 251, 249, 247, 245, 243, 241, 239, 237, 235, 233, 232, 230, 228, 226, 224, 222, 220, 218, 217, 215, 213,
     211, 209, 207, 206, 204, 202, 200, 199, 197, 195, 193, 192, 190, 188, 186, 185, 183, 181, 180, 178, 176, 175, 173,
     171, 170, 168, 166, 165, 163, 162, 160, 158, 157, 155, 154, 152, 151, 149, 148, 146, 145, 143, 142, 140, 139, 137,
     136, 134, 133, 131, 130, 128, 127, 126, 124, 123, 121, 120, 119, 117, 116, 115, 113, 112, 111, 109, 108, 107, 105,
     104, 103, 102, 100, 99,  98,  97,  95,  94,  93,  92,  91,  89,  88,  87,  86,  85,  84,  82,  81,  80,  79,  78,
     77,  76,  75,  74,  73,  71,  70,  69,  68,  67,  66,  65,  64,  63,  62,  61,  60,  59,  58,  57,  56,  56,  55,
     54,  53,  52,  51,  50,  49,  48,  47,  47,  46,  45,  44,  43,  42,  42,  41,  40,  39,  38,  38,  37,  36,  35,
     35,  34,  33,  32,  32,  31,  30,  30,  29,  28,  28,  27,  26,  26,  25,  24,  24,  23,  23,  22,  21,  21,  20,
     20,  19,  19,  18,  18,  17,  17,  16,  16,  15,  15,  14,  14,  13,  13,  12,  12,  11,  11,  11,  10,  10,  9,
     9,   9,   8,   8,   8,   7,   7,   7,   6,   6,   6,   5,   5,   5,   5,   4,   4,   4,   4,   3,   3,   3,   3,
     2,   2,   2,   2,   2,   2,   1,   1,   1,   1,   1,   1,   1,   1}};
}

namespace {

constexpr int32_t kLevels = 4;
constexpr int32_t kOuterMargin = 32;
constexpr int32_t kInnerMargin = 8;
constexpr int32_t kNoFace = -904;
constexpr int32_t kNothingToDo = -1001;

// A large difference gets a small weight, so the average jumps to the sample at an edge and moves
// slowly on even ground. The factors add up to 255 while the shift divides by 256, with 128 for
// rounding: two values of 100 give 25628 >> 8 = 100.
int32_t Blend(int32_t running, int32_t sample, const uint8_t* weights) {
  const int32_t w = weights[std::min(std::abs(running - sample), 255)];
  return ((255 - w) * sample + w * running + 128) >> 8;
}

// A view into a pyramid block, which keeps ownership of the memory.
struct Level {
  uint8_t* data;  // the valid area's first sample
  int32_t pitch;
  int32_t width;
  int32_t height;
};

// The margins in rcExt are taken off on each side: a block 80 wide with margins of 8 leaves 64
// valid samples.
Level ValidOf(const MR31CB& b) {
  return {static_cast<uint8_t*>(b.pData) + static_cast<intptr_t>(b.rcExt.top) * b.i32Pitch + b.rcExt.left, b.i32Pitch,
          b.i32Width - b.rcExt.left - b.rcExt.right, b.i32Height - b.rcExt.top - b.rcExt.bottom};
}

// The two rules differ in three ways: kDetail reads signed bytes, averages every sample and raises
// only those above the average. kTop reads unsigned bytes, lets only masked samples into its
// forward average and also accepts samples up to 2 below the average.
enum class Rule { kDetail, kTop };

// Changes one level in place. The block position and size are in image pixels and serve to find
// the mask byte for each level sample. The backward average of a row is stored before the forward
// pass starts, because that pass overwrites the row.
int32_t Enhance(hMemMgr pool, const MR31CB& block, const qfmAreaMask& eye, int32_t left8, int32_t top8, int32_t w,
                int32_t h, int32_t gain, Rule rule) {
  const Level level = ValidOf(block);
  if (level.width <= 0 || level.height <= 0) return kOk;
  auto backward = portiva::Pooled<int32_t[]>::MakeForOverwrite(pool, static_cast<size_t>(level.width));
  if (!backward) return kOutOfMemory;
  // A 16.16 step from level samples to image pixels: a block 64 wide on a level 16 wide gives 4.0,
  // so sample 3 reads the mask 12 pixels from the block's left edge.
  const int32_t sx = static_cast<int32_t>((static_cast<int64_t>(w) * 65536) / level.width);
  const int32_t sy = static_cast<int32_t>((static_cast<int64_t>(h) * 65536) / level.height);
  const uint8_t* weights = g_EyeSmoothWeight[rule == Rule::kDetail && level.width / w >= 2 ? 0 : 1];
  // Detail bytes hold signed differences, so a byte of 250 is read as -6.
  const auto sample = [&](uint8_t* at) {
    return rule == Rule::kDetail ? static_cast<int32_t>(static_cast<int8_t>(*at)) : static_cast<int32_t>(*at);
  };
  for (int32_t y = 0; y < level.height; ++y) {
    uint8_t* row = level.data + static_cast<intptr_t>(y) * level.pitch;
    const int32_t mask_y = top8 + static_cast<int32_t>((static_cast<int64_t>(y) * sy) >> 16) - eye.lTop;
    // Each pass starts from its own first sample, so no outside value enters the average.
    int32_t s = sample(row + level.width - 1);
    for (int32_t x = level.width - 1; x >= 0; --x) {
      s = Blend(s, sample(row + x), weights);
      backward[static_cast<size_t>(x)] = s;
    }
    int32_t f = sample(row);
    for (int32_t x = 0; x < level.width; ++x) {
      const int32_t v = sample(row + x);
      const int32_t mask_x = left8 + static_cast<int32_t>((static_cast<int64_t>(x) * sx) >> 16) - eye.lLeft;
      const int32_t m = eye.pData[static_cast<intptr_t>(mask_y) * eye.lPitch + mask_x];
      // This has to come before the mask test, so that detail samples outside the mask still carry
      // the average along.
      if (rule == Rule::kDetail) f = Blend(f, v, weights);
      if (m == 0) continue;
      if (rule == Rule::kTop) f = Blend(f, v, weights);
      // The mean of both passes leans on neighbours from the two sides, so neither direction
      // shifts the result.
      const int32_t d = v - ((f + backward[static_cast<size_t>(x)]) >> 1);
      if (rule == Rule::kDetail && d > 0) {
        // The gain counts in eighths and the mask in 256ths. With v = 20, d = 10, a full mask of
        // 255 and gain 12, 5120 + 3825 = 8945, and the shift gives 34. The clamp keeps the result
        // within a signed byte, which would wrap otherwise.
        row[x] = static_cast<uint8_t>(
            static_cast<int8_t>(std::clamp((v * 256 + ((m * d * gain + 4) >> 3)) >> 8, -128, 127)));
      } else if (rule == Rule::kTop && d >= -2) {
        // A negative d lowers the sample a little: 200 with d = -2, a full mask and gain 8 becomes
        // 198.
        row[x] = static_cast<uint8_t>(std::clamp((v * 256 + ((m * d * gain + 4) >> 3)) >> 8, 0, 255));
      }
    }
  }
  return kOk;
}

}  // namespace

extern "C" {

PORTIVA_API int32_t MR31EyeTuningByMask(hMemMgr hMem, MR31Img* pImage, int32_t lLevel, const qfmAreaMask* pEye) {
  if (pImage == nullptr || pEye == nullptr || pEye->pData == nullptr) return kNullArgument;
  // The origin is rounded up to a multiple of eight, so a mask starting at 13 is treated from 16
  // on. Rounding up keeps the block inside the mask, which Enhance reads without a bounds check.
  const int32_t left8 = (std::max(pEye->lLeft, 0) + 7) & ~7;
  const int32_t top8 = (std::max(pEye->lTop, 0) + 7) & ~7;
  // A mask past the image's edge is clipped to the image first.
  const int32_t w = std::min(pEye->lRight, pImage->i32Width) - left8;
  const int32_t h = std::min(pEye->lBottom, pImage->i32Height) - top8;
  if (w <= 0 || h <= 0) return kOk;
  // Entry 0 is the finest level, and its gain of 0 leaves the samples as they are. Level 50 gives
  // 12 for the next level and 8 for the two coarsest.
  const std::array<int32_t, kLevels> gains = {0, (24 * lLevel + 50) / 100, (16 * lLevel + 50) / 100,
                                              (16 * lLevel + 50) / 100};
  MR31Rect outer{};
  MR31Rect inner{};
  MR31SetRectExt(&outer, kOuterMargin);
  MR31SetRectExt(&inner, kInnerMargin);
  const std::array<int32_t, 2> size = {w, h};
  MR31IPB pyramid{};
  int32_t code = MR31IPB_Create(hMem, &pyramid, pImage->u32Format, pImage->i32Width, pImage->i32Height, size.data(),
                                &outer, &inner, kLevels, 0, 1);
  if (code == kOk) {
    MR31IPB_SetPosEx(&pyramid, left8, top8, w, h, pImage->i32Width, pImage->i32Height);  // always answers 1
    code = MR31IPB_UpdateBlock(&pyramid, pImage, 1);
  }
  if (code == kOk) code = MR31IPB_Analysis(hMem, &pyramid);
  if (code == kOk && pyramid.i32Planes > 0) {
    MR31PB& luma = pyramid.pPlanes[0];
    const int32_t n = luma.i32Levels;
    // The coarsest level has no difference block, so its averaged image is changed directly. On
    // the way down, pGauss[l + 1] is already final when level l is put together from it.
    for (int32_t l = n - 1; l >= 0 && code == kOk; --l) {
      const int32_t gain = gains[static_cast<size_t>(std::min(l, kLevels - 1))];
      if (l == n - 1) {
        code = Enhance(hMem, luma.pGauss[l], *pEye, left8, top8, w, h, gain, Rule::kTop);
      } else {
        code = Enhance(hMem, luma.pLap[l], *pEye, left8, top8, w, h, gain, Rule::kDetail);
        if (code == kOk) code = MR31CB_Synthesis(hMem, &luma.pGauss[l], &luma.pLap[l], &luma.pGauss[l + 1]);
      }
    }
    // The image is written only here, after all levels have succeeded, so a failure on the way
    // leaves its pixels unchanged.
    if (code == kOk) code = MR31IPB_UpdateBlock(&pyramid, pImage, 0);
  }
  // Reached after failures too, even that of the create call, which is why the pyramid starts out
  // zeroed.
  MR31IPB_Release(hMem, &pyramid);
  return code;
}

// The level is stored without a range check. Zero or less makes QMR_Eye_Brightening return early
// with success.
PORTIVA_API int32_t QMR_SetEyeBrightLevel(QMR_HANDLE hHandle, int32_t lLevel) {
  if (hHandle == nullptr) return kNullArgument;
  hHandle->eye_bright = lLevel;
  return kOk;
}

PORTIVA_API int32_t QMR_Eye_Brightening(QMR_HANDLE hHandle, const QMR_IMAGE* pSrc, QMR_IMAGE* pDst,
                                        int32_t /*lUnused*/) {
  if (hHandle == nullptr || pSrc == nullptr || pDst == nullptr) return kNullArgument;
  MR31Img source;
  MR31Img image;
  QMR_TransToInteriorImgFmt(&source, pSrc);
  QMR_TransToInteriorImgFmt(&image, pDst);
  if (source.i32Width != image.i32Width || source.i32Height != image.i32Height) return kSizeMismatch;
  if (source.u32Format != image.u32Format) return kUnknownFormat;
  const QMR_CONTEXT& c = *hHandle;
  if (c.eye_bright <= 0 || c.makeup == nullptr || c.outlines == nullptr) return kOk;
  // Only the local descriptor is turned into planes, and each eye is then tuned through it.
  int32_t code = MR31ImgChunky2Plannar(&image);
  if (code != kOk) return code;
  for (int32_t i = 0; i < c.face_count && code == kOk; ++i) {
    const QMR_POINTS& outline = c.outlines[i];
    // A face without a usable outline is passed over and the rest still get their turn, whereas an
    // error from the tuning ends the loop.
    if (outline.pi32Points == nullptr || QFM_SetInputFaceOutline(c.makeup, outline.pi32Points, outline.lPtNum) != 0) {
      continue;
    }
    qfmAreaMask left{};
    qfmAreaMask right{};
    if (QFM_GetEyeMask(c.makeup, &left, &right) != 0) continue;
    code = MR31EyeTuningByMask(c.pool, &image, c.eye_bright, &left);
    if (code == kOk) code = MR31EyeTuningByMask(c.pool, &image, c.eye_bright, &right);
  }
  // These two codes are reported as success, and any other failure reaches the caller.
  return code == kNoFace || code == kNothingToDo ? kOk : code;
}

}  // extern "C"
