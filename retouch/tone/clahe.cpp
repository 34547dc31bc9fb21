// Contrast-limited adaptive histogram equalisation of the luma: per tile a clipped, redistributed histogram and its
// cumulative map; each sample takes the bilinear blend of the maps of its four nearest tile centres.
#include <algorithm>
#include <array>

#include "core/saturate.h"
#include "platform/pooled.h"
#include "portiva/retouch.h"
#include "retouch/context/context.h"

using namespace portiva::retouch;

namespace {

// Works in place in two phases: _CLimitAHE first builds one 256-entry map per tile from the
// unchanged luma, then four pool jobs rewrite the samples from those maps. The phases can't be
// mixed, as a histogram taken later would count mapped values. The jobs share the maps read-only
// and own separate bands of rows, so no sample is mapped twice. Maps and job arguments live only
// until _CLimitAHE returns, so the parallel call must not return before its jobs are done.
// MR31CLAHistoEqua turns a level into the clip factor for a fixed grid.
constexpr int32_t kNoWorkers = -1;
constexpr int32_t kJobs = 4;
constexpr int32_t kEntryGrid = 8;
constexpr double kMinClip = 1.0000001;

struct Luma {
  uint8_t* data;
  int32_t pitch;
  int32_t step;  // bytes between samples of a row
  uint8_t& at(int32_t x, int32_t y) const { return data[static_cast<intptr_t>(y) * pitch + x * step]; }
};

// Planar formats are resolved on a copy of the descriptor, so the caller's own stays as it is. The
// planes must point into the caller's pixels, because the results are written through them.
bool LumaOf(const MR31Img& image, Luma* out) {
  switch (image.u32Format) {
    case MR31_FMT_YUYV:
      *out = {image.u.buffer.pu8Data, image.u.buffer.i32Pitch, 2};
      return true;
    case MR31_FMT_YUV420PLANAR:
    case MR31_FMT_YUV420LP:
    case MR31_FMT_YUV420VU: {
      MR31Img planar = image;
      if (MR31ImgChunky2Plannar(&planar) != kOk) return false;
      *out = {planar.u.planes.apu8Plane[0], planar.u.planes.ai32Pitch[0], 1};
      return true;
    }
    default:
      return false;
  }
}

// Cuts the bins to the limit and hands the excess back evenly. With a limit of 100 and all 612
// samples in one bin, the excess is 512 and the step 2: the other 255 bins take 510, and the last
// 2 go to bins picked by the stride below.
void ClipHistogram(std::array<uint32_t, 256>& h, uint32_t limit) {
  uint32_t excess = 0;
  for (uint32_t count : h) excess += count > limit ? count - limit : 0;
  const uint32_t step = excess >> 8;
  if (step >= limit) return;  // upper <= 0: used unclipped
  // The subtraction is unsigned and would wrap if the step were larger than the limit, hence the
  // return above.
  const uint32_t upper = limit - step;
  for (uint32_t& count : h) {
    if (count > limit) {
      count = limit;
    } else if (count > upper) {
      // A bin close to the limit takes only what fits. No bin takes more than step, so 256 bins
      // can't draw more than the excess.
      excess -= limit - count;
      count = limit;
    } else {
      count += step;
      excess -= step;
    }
  }
  while (excess > 0) {
    uint32_t added = 0;
    for (uint32_t p = 0; p < 256 && excess > 0; ++p) {
      // The stride spreads a small remainder over the whole range: 2 left over gives 128, so bins
      // 0 and 128 are tried first.
      const uint32_t stride = std::max(256u / excess, 1u);
      for (uint32_t b = p; b < 256 && excess > 0; b += stride) {
        if (h[b] >= limit) continue;
        ++h[b];
        --excess;
        ++added;
      }
    }
    // A full round that adds nothing means that every bin is at the limit. Without this exit the
    // loop would never end.
    if (added == 0) break;
  }
}

// The band of sub-blocks at index i of n tiles of size t (the last reaching `end`): first sample, count, and the
// two tiles it blends.
struct Span {
  int32_t first, count, low, high;
};

// n tiles give n + 1 bands, because blending runs between tile centres. With 8 tiles of 40, band 0
// covers 0 to 19, band 1 covers 20 to 59 between tiles 0 and 1, and band 8 runs from 300 to the
// end. The outer bands name one tile twice, so nothing is blended in that direction.
Span SpanOf(int32_t i, int32_t n, int32_t t, int32_t end) {
  if (i == 0) return {0, t >> 1, 0, 0};
  const int32_t first = (t >> 1) + (i - 1) * t;
  if (i == n) return {first, end - first, n - 1, n - 1};
  return {first, t, i - 1, i};
}

}  // namespace

extern "C" {

// Both band limits are inclusive, so a last band below the first makes an empty job.
PORTIVA_API int32_t MR31CLAHEInterpJob(void* pArg) {
  const auto& job = *static_cast<const MR31CLAHEInterpArg*>(pArg);
  Luma luma{};
  if (!LumaOf(*job.pImage, &luma)) return kOk;
  for (int32_t by = job.lFirstBand; by <= job.lLastBand; ++by) {
    const Span rows = SpanOf(by, job.lTilesY, job.lTileHeight, job.lHeight);
    for (int32_t bx = 0; bx <= job.lTilesX; ++bx) {
      const Span cols = SpanOf(bx, job.lTilesX, job.lTileWidth, job.lWidth);
      if (rows.count <= 0 || cols.count <= 0) continue;
      const uint32_t* lu = job.pu32Maps + 256 * static_cast<size_t>(rows.low * job.lTilesX + cols.low);
      const uint32_t* ru = job.pu32Maps + 256 * static_cast<size_t>(rows.low * job.lTilesX + cols.high);
      const uint32_t* lb = job.pu32Maps + 256 * static_cast<size_t>(rows.high * job.lTilesX + cols.low);
      const uint32_t* rb = job.pu32Maps + 256 * static_cast<size_t>(rows.high * job.lTilesX + cols.high);
      const auto sw = static_cast<uint32_t>(cols.count);
      const auto sh = static_cast<uint32_t>(rows.count);
      for (uint32_t yc = 0; yc < sh; ++yc) {
        for (uint32_t xc = 0; xc < sw; ++xc) {
          uint8_t& v = luma.at(cols.first + static_cast<int32_t>(xc), rows.first + static_cast<int32_t>(yc));
          // All four lookups use the old sample, which is replaced only afterwards. In a 40 by 40
          // block at xc = 10, map values of 100 on the left and 140 on the right give 30 * 100 +
          // 10 * 140 = 4400 for top and bottom alike, and 4400 * 40 / 1600 = 110.
          const uint32_t top = (sw - xc) * lu[v] + xc * ru[v];
          const uint32_t bottom = (sw - xc) * lb[v] + xc * rb[v];
          v = static_cast<uint8_t>(((sh - yc) * top + yc * bottom) / (sw * sh));
        }
      }
    }
  }
  return kOk;
}

PORTIVA_API int32_t _CLimitAHE(hMemMgr hMem, MR31ThreadPool* pPool, MR31Img* pImage, int32_t lTilesX, int32_t lTilesY,
                               float fClip) {
  if (pImage == nullptr || lTilesX < 2 || lTilesX > 16 || lTilesY < 2 || lTilesY > 16) return kNullArgument;
  Luma luma{};
  if (!LumaOf(*pImage, &luma)) return kUnknownFormat;
  // This comes before the pool check, so a call with nothing to do succeeds without workers.
  if (static_cast<double>(fClip) < kMinClip) return kOk;
  if (pPool == nullptr) return kNoWorkers;
  const int32_t width = pImage->i32Width & ~1;
  const int32_t height = pImage->i32Height & ~1;
  // Tile sides are multiples of four and the last tile takes the rest: a width of 1000 over 8
  // tiles gives 124, and the last one is 132 wide.
  const int32_t tw = (width / lTilesX) & ~3;
  const int32_t th = (height / lTilesY) & ~3;
  if (tw == 0 || th == 0) return kOk;  // too small for the grid: left as it is
  auto maps = portiva::Pooled<uint32_t[]>::MakeForOverwrite(hMem, static_cast<size_t>(lTilesX * lTilesY) * 256);
  if (!maps) return kOutOfMemory;
  for (int32_t ty = 0; ty < lTilesY; ++ty) {
    const int32_t y0 = ty * th;
    const int32_t y1 = ty == lTilesY - 1 ? pImage->i32Height : y0 + th;
    for (int32_t tx = 0; tx < lTilesX; ++tx) {
      const int32_t x0 = tx * tw;
      const int32_t x1 = tx == lTilesX - 1 ? pImage->i32Width : x0 + tw;
      std::array<uint32_t, 256> h{};
      for (int32_t y = y0; y < y1; ++y) {
        for (int32_t x = x0; x < x1; ++x) ++h[luma.at(x, y)];
      }
      const auto area = static_cast<uint32_t>((x1 - x0) * (y1 - y0));
      // This is the clip factor times the average bin count, plus 255/256 to round up. The factor
      // 0.00390625 is 1/256.
      const float raw = (256.0f + fClip * static_cast<float>(area) - 1.0f) * 0.00390625f;
      ClipHistogram(h, static_cast<uint32_t>(std::max(portiva::core::SaturateCast<int32_t>(raw), 1)));
      uint32_t* map = maps.get() + 256 * static_cast<size_t>(ty * lTilesX + tx);
      uint32_t cumulative = 0;
      for (size_t b = 0; b < 256; ++b) {
        cumulative += h[b];
        map[b] = std::min(cumulative * 255 / area, 255u);
      }
    }
  }
  // Eight tile rows give the bands 0-1, 2-3, 4-5 and 6-8. Below four rows q is 0, so the first
  // three jobs are empty and the last does all bands.
  const int32_t q = lTilesY / 4;
  std::array<MR31CLAHEInterpArg, kJobs> jobs{};
  std::array<void*, kJobs> args{};
  for (int32_t j = 0; j < kJobs; ++j) {
    jobs[static_cast<size_t>(j)] = MR31CLAHEInterpArg{
        pImage, maps.get(), lTilesX, lTilesY, tw, th, width, height, j * q, j == kJobs - 1 ? lTilesY : (j + 1) * q - 1};
    args[static_cast<size_t>(j)] = &jobs[static_cast<size_t>(j)];
  }
  MR31DoWork_Parallel(pPool, MR31CLAHEInterpJob, args.data(), kJobs);
  return kOk;
}

PORTIVA_API int32_t MR31CLAHistoEqua(hMemMgr hMem, MR31ThreadPool* pPool, MR31Img* pImage, int32_t lLevel) {
  if (lLevel < 1) return kOk;
  if (pImage == nullptr) return kNullArgument;
  // Level 50 allows about 1.15 times the average bin count and level 100 about 1.3.
  const float clip = static_cast<float>(lLevel) * 0.299999f / 100.0f + 1.000001f;
  return _CLimitAHE(hMem, pPool, pImage, kEntryGrid, kEntryGrid, clip);
}

}  // extern "C"
