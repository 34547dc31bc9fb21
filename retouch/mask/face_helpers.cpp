// Face helpers of the outline family that no road of the component calls: an elliptic face mask from rectangles,
// skin seeds picked on a grid and filtered by colour, and a cleaner that keeps the mask regions at a face's centre.
#include <algorithm>
#include <array>
#include <cstring>
#include "core/saturate.h"

#include "platform/pooled.h"
#include "portiva/retouch.h"
#include "retouch/context/context.h"
#include "retouch/mask/region_fill.h"

using namespace portiva::retouch;

namespace {

constexpr float kDegreesToRadians = 3.14159265f / 180.0f;
// Answered by MR31GenerateSeeds when the grid yields no skin-coloured block or the region starts
// below the picture.
constexpr int32_t kNoSeeds = -1001;
constexpr int32_t kEmptyResult = -1003;
// Limit in SeedDistance's squared, weighted units: a difference in V alone passes up to 11 (484)
// and fails at 12 (576).
constexpr uint32_t kNearDistance = 512;
constexpr uint32_t kBrightLuma = 240;
constexpr int32_t kMinKeptValue = 15;

uint32_t Component(uint32_t pixel, int32_t shift) { return (pixel >> shift) & 0xFFu; }

// The 4 x 4 block mean around a grid point as Y << 16 | U << 8 | V.
uint32_t BlockColour(const MR31Img& image, int32_t x, int32_t y) {
  // Covers x - 2 to x + 1 and y - 2 to y + 1, so the caller must keep the point at least two
  // pixels from each picture edge.
  std::array<uint32_t, 3> sums{};
  for (int32_t r = y - 2; r < y + 2; ++r) {
    for (int32_t c = x - 2; c < x + 2; ++c) {
      const uint32_t p = MR31ImgGetPixel(&image, c, r);
      for (int32_t k = 0; k < 3; ++k) sums[static_cast<size_t>(k)] += Component(p, 16 - 8 * k);
    }
  }
  uint32_t mean = 0;
  // Adding 8 before the shift rounds the mean of 16 values: a sum of 1000 gives 63. The largest
  // sum, 4080, gives 255, so no component spills into the next byte.
  for (uint32_t s : sums) mean = mean << 8 | ((s + 8) >> 4);
  // Swaps the outer bytes of a BGR mean so that both RGB orders can share the one conversion
  // below. Formats other than these two are returned unconverted.
  if (image.u32Format == MR31_FMT_BGR) mean = Component(mean, 0) << 16 | (mean & 0xFF00u) | Component(mean, 16);
  if (image.u32Format == MR31_FMT_RGB || image.u32Format == MR31_FMT_BGR) {
    uint32_t yuv = 0;
    MR31RGB2YUV(mean, &yuv);
    return yuv;
  }
  return mean;
}

// Besides the ranges, U may not exceed V, so U 135 with V 130 is refused although each is in range
// by itself. Only very dark luma is excluded; there is no upper limit on brightness.
bool IsSkinSeed(uint32_t colour) {
  const uint32_t y = Component(colour, 16);
  const uint32_t u = Component(colour, 8);
  const uint32_t v = Component(colour, 0);
  return u >= 75 && u <= 140 && v >= 128 && v <= 189 && u <= v && y >= 32;
}

// Squared differences weighted 4 for V, 2 for U and 1/32 for Y, so lighting counts far less than
// hue. Differences of 32 in Y and 4 in both U and V give 32 + 32 + 64 = 128. The largest possible
// sum stays below 400,000 and fits 32 bits.
uint32_t SeedDistance(uint32_t colour, uint32_t reference) {
  const auto d = [&](int32_t shift) {
    return static_cast<int32_t>(Component(colour, shift)) - static_cast<int32_t>(Component(reference, shift));
  };
  return static_cast<uint32_t>(2 * d(8) * d(8) + ((d(16) * d(16)) >> 5) + 4 * d(0) * d(0));
}

// A seed is spread over three parallel arrays: its distance, its colour and an x, y pair. They
// must move together, or a colour would end up at another seed's position.
void SwapSeeds(MR31Seeds& seeds, uint32_t* distance, int32_t i, int32_t j) {
  std::swap(distance[i], distance[j]);
  std::swap(seeds.pu32Colours[i], seeds.pu32Colours[j]);
  std::swap(seeds.pu16Points[2 * i], seeds.pu16Points[2 * j]);
  std::swap(seeds.pu16Points[2 * i + 1], seeds.pu16Points[2 * j + 1]);
}

// Overwrites the target without saving it. The callers compact forwards with to never above from,
// so no seed that is still to be read gets lost.
void MoveSeed(MR31Seeds& seeds, uint32_t* distance, int32_t from, int32_t to) {
  distance[to] = distance[from];
  seeds.pu32Colours[to] = seeds.pu32Colours[from];
  seeds.pu16Points[2 * to] = seeds.pu16Points[2 * from];
  seeds.pu16Points[2 * to + 1] = seeds.pu16Points[2 * from + 1];
}

}  // namespace

extern "C" {

// Fills one upright or tilted ellipse per rectangle with 255, after scaling the rectangle to the
// mask's grid. With no faces the mask is simply cleared and the call succeeds.
PORTIVA_API int32_t MR31FaceMaskFromFaceRect_Simple(hMemMgr /*hMem*/, const MR31Img* /*pImage*/, const MR31Rect* pFaces,
                                                    int32_t lFaceNum, const int32_t* plRolls,
                                                    const MR31Outline95* /*pOutlines*/, int32_t lScaleX,
                                                    int32_t lScaleY, MR31Mask* pMask) {
  if (pMask == nullptr || pMask->pu8Data == nullptr || lScaleX < 1 || lScaleY < 1) return kNullArgument;
  if (lFaceNum > 0 && pFaces == nullptr) return kNullArgument;
  MR31MaskSet(pMask, 0);
  // Only the first roll is read, in degrees, and it tilts the ellipses of all faces.
  const float angle = plRolls != nullptr && lFaceNum > 0 ? static_cast<float>(plRolls[0]) * kDegreesToRadians : 0.0f;
  const float s = MR31FSIN(angle);
  const float c = MR31FCOS(angle);
  for (int32_t i = 0; i < lFaceNum; ++i) {
    const int32_t l = pFaces[i].left / lScaleX;
    const int32_t r = pFaces[i].right / lScaleX;
    const int32_t t = pFaces[i].top / lScaleY;
    const int32_t b = pFaces[i].bottom / lScaleY;
    // Both half-axes come from width plus height, so they keep a ratio of about 2 to 3 whatever
    // the rectangle's shape. A face of 100 x 100 cells gives 44 across and 66 up, which passes the
    // rectangle's top and bottom by 16 cells.
    const int32_t d = (r - l) + (b - t);
    const auto a1 = static_cast<float>(portiva::core::SaturateCast<int32_t>(0.22 * d));
    const auto a2 = static_cast<float>(portiva::core::SaturateCast<int32_t>(0.33 * d));
    const auto cx = static_cast<float>((l + r) / 2);
    const auto cy = static_cast<float>((t + b) / 2);
    // Three points describe the ellipse: one end of the short axis, one end of the long axis and
    // the other end of the short one. At roll 0 they are the left, top and right extremes.
    const std::array<int32_t, 6> points = {static_cast<int32_t>(cx - a1 * c), static_cast<int32_t>(cy + a1 * s),
                                           static_cast<int32_t>(cx - a2 * s), static_cast<int32_t>(cy - a2 * c),
                                           static_cast<int32_t>(cx + a1 * c), static_cast<int32_t>(cy - a1 * s)};
    const int32_t code = MR31MaskFillEllipse(pMask, points.data(), 255);
    if (code != kOk) return code;
  }
  // The valid area is the full mask, not a box around the ellipses. A failed fill returns before
  // this, leaving the ellipses already drawn.
  pMask->rcValid = {0, 0, pMask->i32Width, pMask->i32Height};
  return kOk;
}

// Walks a grid over the rectangle, cut to its inscribed ellipse, and stores the points whose block
// mean looks like skin. The arrays of pSeeds must have room for every hit: with lMargin 0 the grid
// has at most 16 columns and 17 rows.
PORTIVA_API int32_t MR31GenerateSeeds(const MR31Img* pImage, const MR31Rect* pRect, MR31Seeds* pSeeds,
                                      int32_t lMargin) {
  if (pImage == nullptr || pRect == nullptr || pSeeds == nullptr) return kNullArgument;
  const MR31Rect& rect = *pRect;
  pSeeds->lCount = 0;
  // The step is a sixteenth of the side rounded up, so 100 pixels give a step of 7. lMargin counts
  // in these steps and is taken off each side.
  const int32_t sx = (rect.right - rect.left + 15) / 16;
  const int32_t sy = (rect.bottom - rect.top + 15) / 16;
  const int32_t left = rect.left + lMargin * sx;
  const int32_t right = rect.right - lMargin * sx;
  const int32_t top = rect.top + lMargin * sy;
  int32_t bottom = rect.bottom - lMargin * sy;
  const int32_t cx = (left + right) / 2;
  const int32_t cy = (top + bottom) / 2;
  const int32_t rx = (right - left) / 2;
  const int32_t ry = (bottom - top) / 2;
  // A region too small for a grid returns kOk with no seeds, unlike the kNoSeeds of a search that
  // found none; callers should look at lCount too.
  if (rx < 1 || ry < 1 || sx <= 0 || sy <= 0) return kOk;
  // Clipped only after the centre and radii are known, so the ellipse keeps its shape when the
  // face runs off the picture's bottom.
  bottom = std::min(bottom, pImage->i32Height - 1);
  if (bottom < top) return kNoSeeds;
  // Inverse squared radii scaled by 2^30 allow the ellipse test without division in the loop. For
  // a radius of 50, ax is 429496: an offset of 50 gives 1073740000, just inside 2^30, while 51
  // falls outside.
  const int64_t ax = (int64_t{1} << 30) / (static_cast<int64_t>(rx) * rx);
  const int64_t ay = (int64_t{1} << 30) / (static_cast<int64_t>(ry) * ry);
  int32_t count = 0;
  for (int32_t y = top; y <= bottom; y += sy) {
    for (int32_t x = left; x < right; x += sx) {
      // Keeps the whole 4 x 4 block of BlockColour inside the picture.
      if (x < 2 || y < 2 || x > pImage->i32Width - 2 || y > pImage->i32Height - 2) continue;
      const int64_t dx = x - cx;
      const int64_t dy = y - cy;
      if (ay * dy * dy + ax * dx * dx > (int64_t{1} << 30)) continue;
      const uint32_t colour = BlockColour(*pImage, x, y);
      if (!IsSkinSeed(colour)) continue;
      pSeeds->pu16Points[2 * count] = static_cast<uint16_t>(x);
      pSeeds->pu16Points[2 * count + 1] = static_cast<uint16_t>(y);
      pSeeds->pu32Colours[count] = colour;
      ++count;
    }
  }
  pSeeds->lCount = count;
  return count > 0 ? kOk : kNoSeeds;
}

// Combines the median luma with the fullest chroma bins, each component on its own, so the result
// need not equal any input colour. It returns 0 both for empty input and for a failed allocation.
PORTIVA_API uint32_t MR31MidColor(hMemMgr hMem, const uint32_t* pu32Colours, int32_t lCount) {
  if (pu32Colours == nullptr || lCount < 1) return 0;
  auto luma = portiva::Pooled<uint8_t[]>::MakeForOverwrite(hMem, static_cast<size_t>(lCount));
  if (!luma) return 0;
  std::array<uint16_t, 64> u_bins{};
  std::array<uint16_t, 64> v_bins{};
  for (int32_t i = 0; i < lCount; ++i) {
    luma[static_cast<size_t>(i)] = static_cast<uint8_t>(Component(pu32Colours[i], 16));
    ++u_bins[Component(pu32Colours[i], 8) >> 2];
    ++v_bins[Component(pu32Colours[i], 0) >> 2];
  }
  const auto y = static_cast<uint32_t>(MR31FindMidian(luma.get(), lCount, MR31_TYPE_U8));
  // A bin spans four levels and is represented by its third: bin 27 holds U 108 to 111 and gives
  // 110.
  const auto u = static_cast<uint32_t>(MR31FindMaxIndex(u_bins.data(), 64, 0x20) * 4 + 2);
  const auto v = static_cast<uint32_t>(MR31FindMaxIndex(v_bins.data(), 64, 0x20) * 4 + 2);
  return y << 16 | u << 8 | v;
}

// Sorts the seeds by distance to the reference and reduces them in place: the farthest tenth goes
// first, then seeds too close in rank, then far ones that are not bright. The result may be empty
// and still be kOk.
PORTIVA_API int32_t MR31FilterSeeds(hMemMgr hMem, uint32_t u32Reference, MR31Seeds* pSeeds, int32_t lStep) {
  if (pSeeds == nullptr) return kNullArgument;
  MR31Seeds& seeds = *pSeeds;
  const int32_t n = seeds.lCount;
  if (n <= 0) {
    seeds.lCount = 0;
    return kOk;
  }
  auto distance = portiva::Pooled<uint32_t[]>::MakeForOverwrite(hMem, static_cast<size_t>(n));
  if (!distance) return kOutOfMemory;
  for (int32_t i = 0; i < n; ++i) distance[static_cast<size_t>(i)] = SeedDistance(seeds.pu32Colours[i], u32Reference);
  // A selection sort by rising distance, which moves all three arrays together. The thinning and
  // the near count below both depend on this order.
  for (int32_t i = 0; i < n; ++i) {
    int32_t best = i;
    for (int32_t j = i + 1; j < n; ++j) {
      if (distance[static_cast<size_t>(j)] < distance[static_cast<size_t>(best)]) best = j;
    }
    SwapSeeds(seeds, distance.get(), i, best);
  }
  // Integer division rounds the kept share down: 25 seeds leave 22, and a single seed leaves none.
  int32_t count = n * 9 / 10;
  if (lStep > 0) {
    int32_t kept = 0;
    for (int32_t i = 0; i < count; ++i) {
      // The n-th survivor, counted from zero, must be at least n steps away. With lStep 10,
      // distances 0, 3, 12, 15, 40 reduce to 0, 12, 40, which thins out crowds of nearly equal
      // colours.
      if (distance[static_cast<size_t>(i)] < static_cast<uint32_t>(lStep) * static_cast<uint32_t>(kept)) continue;
      MoveSeed(seeds, distance.get(), i, kept++);
    }
    count = kept;
  }
  // Keep the near seeds, then the bright ones behind them.
  int32_t near = 0;
  // As the distances rise, the last match also gives the number of near seeds.
  for (int32_t i = 0; i < count; ++i) {
    if (distance[static_cast<size_t>(i)] <= kNearDistance) near = i + 1;
  }
  int32_t kept = near;
  for (int32_t i = near; i < count; ++i) {
    if (Component(seeds.pu32Colours[i], 16) > kBrightLuma) MoveSeed(seeds, distance.get(), i, kept++);
  }
  seeds.lCount = kept;
  return kOk;
}

// Copies to pDst the connected regions of pSrc that touch the middle of the face, each with its
// original values. pDst is written at pSrc's coordinates, so it must be at least as large.
PORTIVA_API int32_t MR31MoveFaceMask(hMemMgr hMem, const MR31Mask* pSrc, MR31Mask* pDst, const MR31Rect* pFace) {
  if (pSrc == nullptr || pDst == nullptr || pFace == nullptr) return kNullArgument;
  MR31Rect face = *pFace;
  MR31RectTrim(&face, 0, 0, pSrc->i32Width, pSrc->i32Height);
  if (face.top >= face.bottom || face.left >= face.right) return kEmptyResult;
  MR31Mask copy{};
  int32_t code = MR31MaskCreate(hMem, &copy, pSrc->i32Width, pSrc->i32Height);
  if (code != kOk) {
    MR31MaskRelease(hMem, &copy);
    return code;
  }
  const int32_t cx = (face.left + face.right) / 2;
  const int32_t cy = (face.top + face.bottom) / 2;
  const int32_t hx = (face.right - face.left) / 2;
  const int32_t hy = (face.bottom - face.top) / 2;
  // The circle passes through the corners of a square around the face's longer half side: halves
  // of 40 and 50 give 5000, a radius of about 70. It cuts off regions that run on into the neck or
  // background.
  const int64_t radius2 = 2 * static_cast<int64_t>(std::max(hx, hy)) * std::max(hx, hy);
  for (int32_t y = 0; y < copy.i32Height; ++y) {
    const uint8_t* in = pSrc->pu8Data + static_cast<intptr_t>(y) * pSrc->i32Pitch;
    uint8_t* out = copy.pu8Data + static_cast<intptr_t>(y) * copy.i32Pitch;
    for (int32_t x = 0; x < copy.i32Width; ++x) {
      const int64_t d2 = static_cast<int64_t>(x - cx) * (x - cx) + static_cast<int64_t>(y - cy) * (y - cy);
      // Faint values become zero as well, so they cannot act as bridges between regions in the
      // fill.
      out[x] = d2 > radius2 || in[x] < kMinKeptValue ? 0 : in[x];
    }
  }
  // The source has been read completely by now, so clearing the target does no harm even if both
  // are the same mask.
  MR31MaskSet(pDst, 0);
  // Starts as an empty box at the centre. Any filled pixel makes it non-empty, and it then always
  // reaches to the centre point.
  MR31Rect box{cx, cy, cx, cy};
  const int64_t a2 = static_cast<int64_t>(hx / 2) * (hx / 2);
  const int64_t b2 = static_cast<int64_t>(hy / 2) * (hy / 2);
  const auto room = static_cast<size_t>(copy.i32Width) * static_cast<size_t>(copy.i32Height);
  auto stack = portiva::Pooled<GridPoint[]>::MakeForOverwrite(hMem, room);
  // Recorded instead of returned, so that control still passes the release of the copy; the loop
  // below tests the code and does not run.
  if (!stack) code = kOutOfMemory;
  const auto copy_at = [&](int32_t x, int32_t y) -> uint8_t& {
    return copy.pu8Data[static_cast<intptr_t>(y) * copy.i32Pitch + x];
  };
  const auto dst_at = [&](int32_t x, int32_t y) -> uint8_t& {
    return pDst->pu8Data[static_cast<intptr_t>(y) * pDst->i32Pitch + x];
  };
  for (int32_t y = face.top; code == kOk && a2 > 0 && b2 > 0 && y < face.bottom; ++y) {
    for (int32_t x = face.left; x < face.right; ++x) {
      const int64_t dx = x - cx;
      const int64_t dy = y - cy;
      // Seeds are sought only in an ellipse with half the face's half-axes. A region found there
      // is taken whole, including what lies outside this ellipse.
      if (dx * dx * b2 + dy * dy * a2 > a2 * b2 || copy_at(x, y) == 0 || dst_at(x, y) != 0) continue;
      Fill4(
          stack.get(), static_cast<int32_t>(room), FillBounds{0, 0, copy.i32Width, copy.i32Height},
          GridPoint{static_cast<uint16_t>(x), static_cast<uint16_t>(y)},
          StepOrder{Step::kLeft, Step::kRight, Step::kUp, Step::kDown},
          [&](int32_t px, int32_t py) { return copy_at(px, py) != 0; },
          [&](int32_t px, int32_t py) {
            // Moving the value out zeroes the copy, and that is what the fill's test reads, so
            // each pixel is taken once and a later seed cannot enter the same region.
            dst_at(px, py) = std::exchange(copy_at(px, py), 0);
            box = {std::min(box.left, px), std::min(box.top, py), std::max(box.right, px + 1),
                   std::max(box.bottom, py + 1)};
          });
    }
  }
  MR31MaskRelease(hMem, &copy);
  if (code != kOk) return code;
  pDst->rcValid = box;
  // Whatever left the target empty answers -1003: a face cut to nothing by the mask's edges, no region at the
  // centre, and a face under four pixels across, whose inner ellipse has no area, as well. The last would otherwise
  // report an empty target as a success.
  return box.right <= box.left || box.bottom <= box.top ? kEmptyResult : kOk;
}

}  // extern "C"
