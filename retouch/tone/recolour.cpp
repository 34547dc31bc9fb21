// The ruddy tint and the foundation colour of the still soften: the chroma of the skin, weighted by the plain skin
// mask enlarged bilinearly to the chroma grid, done in one row band per job. Luma is not touched.
#include <algorithm>
#include <cstdint>

#include "platform/pooled.h"
#include "portiva/retouch.h"
#include "retouch/context/context.h"
#include "retouch/tone/yuv_sites.h"

using namespace portiva::retouch;

namespace {

// Ruddy moves V toward 128 + 281/256 (V - 128) and U toward 128 + 150/256 (U - 128), by at most these per call.
constexpr int32_t kRedSlopeQ8 = 281;
constexpr int32_t kBlueSlopeQ8 = 150;
constexpr int32_t kMaxRedStep = 4;
constexpr int32_t kMaxBlueStep = 9;

// The four bilinear weights of one position inside a mask cell, and the shift that replaces division by c * c.
struct CellWeights {
  int32_t w00, w01, w10, w11;
};

struct Tint {
  const uint8_t* tu;
  const uint8_t* tv;
  int32_t ruddy;  // the driver's strength of an unclamped level: products with it are taken in 64 bits
};

void TintSite(uint8_t& u, uint8_t& v, int32_t ku, int32_t kv, const Tint& t) {
  if (kv != 0) {
    int32_t value = v;
    const int64_t r = (kv * int64_t{t.ruddy}) >> 8;
    if (value > 128 && r > 0) {
      const int64_t inc = std::max<int64_t>(((((value - 128) * kRedSlopeQ8 >> 8) + 128 - value) * r) >> 8, 0);
      value = std::min(value + static_cast<int32_t>(std::min<int64_t>(inc, kMaxRedStep)), 255);
    }
    v = static_cast<uint8_t>((t.tv[value] * kv + value * (256 - kv)) >> 8);
  }
  if (ku != 0) {
    int32_t value = u;
    const int64_t r = (ku * int64_t{t.ruddy}) >> 8;
    if (value < 128 && r > 0) {
      const int64_t inc = std::max<int64_t>(((((value - 128) * kBlueSlopeQ8 >> 8) + 128 - value) * r) >> 8, 0);
      value += static_cast<int32_t>(std::min<int64_t>(inc, kMaxBlueStep));
    }
    u = static_cast<uint8_t>((t.tu[value] * ku + value * (256 - ku)) >> 8);
  }
}

// The mask weight of grid positions: cell (cx / c, cy / c) at (cy mod c, cx mod c). The mask's last column and row
// use the cell before them with their own position in the cell.
class MaskWeights {
 public:
  MaskWeights(const MR31Mask& mask, const CellWeights* table, int32_t c)
      : mask_(mask), table_(table), c_(c), unit_(4096 / (c * c)) {}

  int32_t At(int32_t cx, int32_t cy) const {
    const int32_t mx = std::clamp(cx / c_, 0, std::max(mask_.i32Width - 2, 0));
    const int32_t my = std::clamp(cy / c_, 0, std::max(mask_.i32Height - 2, 0));
    const int32_t mx1 = std::min(mx + 1, mask_.i32Width - 1);
    const int32_t my1 = std::min(my + 1, mask_.i32Height - 1);
    const uint8_t* r0 = mask_.pu8Data + static_cast<intptr_t>(my) * mask_.i32Pitch;
    const uint8_t* r1 = mask_.pu8Data + static_cast<intptr_t>(my1) * mask_.i32Pitch;
    const CellWeights& w = table_[(cy % c_) * c_ + cx % c_];
    return ((r0[mx] * w.w00 + r0[mx1] * w.w01 + r1[mx] * w.w10 + r1[mx1] * w.w11) * unit_) >> 12;
  }

 private:
  const MR31Mask& mask_;
  const CellWeights* table_;
  int32_t c_;
  int32_t unit_;
};

int32_t Recolour(MR31ReColorBandArg& job) {
  if (job.lX1 <= job.lX0 || job.lY1 <= job.lY0) return kNullArgument;
  if (job.lFoundation < 1 && job.lRuddy < 1) return kOk;
  if (job.pImage == nullptr || job.pMask == nullptr || job.pMask->pu8Data == nullptr || job.pMask->i32Width < 1 ||
      job.pMask->i32Height < 1 || job.lScale < 2 || (job.lScale & (job.lScale - 1)) != 0) {
    return kNullArgument;
  }
  const MR31Img& image = *job.pImage;
  YuvSites sites{};
  if (!YuvSitesOf(image, &sites)) return kUnknownFormat;
  const bool packed = image.u32Format == MR31_FMT_YUYV;
  const int32_t g = job.lScale;
  const int32_t c = packed ? g : g / 2;

  auto tu = portiva::Pooled<uint8_t[]>::MakeForOverwrite(job.hMem, 256);
  auto tv = portiva::Pooled<uint8_t[]>::MakeForOverwrite(job.hMem, 256);
  if (!tu || !tv) return kOutOfMemory;
  QMR_GetTransByLevel((job.u32Foundation >> 8) & 0xFFu, tu.get(), static_cast<uint32_t>(job.lFoundation));
  QMR_GetTransByLevel(job.u32Foundation & 0xFFu, tv.get(), static_cast<uint32_t>(job.lFoundation));
  auto cell = portiva::Pooled<CellWeights[]>::MakeForOverwrite(job.hMem, static_cast<size_t>(c) * c);
  if (!cell) return kOutOfMemory;
  for (int32_t i = 0; i < c; ++i) {
    CellWeights* row = cell.get() + static_cast<intptr_t>(i) * c;
    for (int32_t j = 0; j < c; ++j) row[j] = {(c - i) * (c - j), (c - i) * j, i * (c - j), i * j};
  }
  const MaskWeights weights(*job.pMask, cell.get(), c);
  const Tint tint{tu.get(), tv.get(), job.lRuddy};

  // The band in whole mask cells, clipped to the image.
  const int32_t width = image.i32Width;
  const int32_t height = image.i32Height;
  const int32_t x0 = std::max(job.lX0, 0) / g;
  const int32_t y0 = std::max(job.lY0, 0) / g;
  const int32_t x1 = std::min(job.lX1, width) / g;
  const int32_t y1 = std::min(job.lY1, height) / g;
  if (packed) {
    for (int32_t y = g * y0; y < g * y1; ++y) {
      for (int32_t x = g * x0; x + 1 < g * x1; x += 2) {
        const int32_t ku = weights.At(x, y);
        const int32_t kv = weights.At(x + 1, y);
        if (ku != 0 || kv != 0) TintSite(sites.U(x / 2, y), sites.V(x / 2, y), ku, kv, tint);
      }
    }
    return kOk;
  }
  const int32_t chroma_width = width / 2;
  const int32_t chroma_height = height / 2;
  for (int32_t cy = c * y0; cy < std::min(c * y1, chroma_height); ++cy) {
    for (int32_t cx = c * x0; cx < std::min(c * x1, chroma_width); ++cx) {
      const int32_t k = weights.At(cx, cy);
      if (k != 0) TintSite(sites.U(cx, cy), sites.V(cx, cy), k, k, tint);
    }
  }
  return kOk;
}

}  // namespace

extern "C" PORTIVA_API int32_t MR31ReColorBandJob(void* pArg) {
  if (pArg == nullptr) return kOk;
  auto& job = *static_cast<MR31ReColorBandArg*>(pArg);
  job.lResult = Recolour(job);
  return job.lResult;
}
