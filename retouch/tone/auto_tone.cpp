// Auto skin tone: measures the skin of the largest face and moves the whole image toward a preferred skin tone by
// 256-entry tables, in the image's own Y, U, V (smoothed from call to call) or through a B, G, R working copy.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "core/saturate.h"
#include "platform/pooled.h"
#include "portiva/retouch.h"
#include "retouch/context/context.h"
#include "retouch/context/kit_owners.h"
#include "retouch/tone/face_sample.h"
#include "retouch/tone/yuv_sites.h"

using namespace portiva::retouch;

namespace {

constexpr int32_t kNoWorkers = -1;
constexpr int32_t kMaxStrips = 16;
constexpr int32_t kTableBytes = 256;
constexpr uint32_t kStateBytes = 3 * kTableBytes;  // Y, U and V tables as last applied

// Skin pixels that the YUV road measures: sure skin, neither black nor blown out.
constexpr int32_t kSureSkin = 150;
constexpr int32_t kMinLuma = 60;
constexpr int32_t kMaxLuma = 245;
constexpr int32_t kLumaTarget = 185;  // faces at or above this keep their luma

void Identity(uint8_t* table) {
  for (int32_t i = 0; i < kTableBytes; ++i) table[i] = static_cast<uint8_t>(i);
}

struct SkinMeans {
  int32_t y, u, v;
};

// The sums fit 32 bits for up to about 16.8 million samples of 255. The means are truncated. With
// no qualifying pixel it answers false before the division and leaves out unwritten, so the caller
// must not use the means then.
bool MeasureSkin(const FaceSample& sample, SkinMeans* out) {
  uint32_t count = 0;
  uint32_t sy = 0;
  uint32_t su = 0;
  uint32_t sv = 0;
  for (int32_t y = 0; y < sample.height(); ++y) {
    for (int32_t x = 0; x < sample.width(); ++x) {
      const uint8_t* p = sample.Pixel(x, y);
      if (sample.MaskAt(x, y) < kSureSkin || p[0] < kMinLuma || p[0] > kMaxLuma) continue;
      ++count;
      sy += p[0];
      su += p[1];
      sv += p[2];
    }
  }
  if (count == 0) return false;
  *out = {static_cast<int32_t>(sy / count), static_cast<int32_t>(su / count), static_cast<int32_t>(sv / count)};
  return true;
}

// The luma curve that brightens a face of mean luma mean_y, faded in by level 1 up to 50 and applied twice at 100.
// The levels of these tables are the host's, unclamped: their arithmetic is 64-bit, so a wild level gives a wild
// table but no overflow.
int32_t LumaTable(hMemMgr pool, int32_t mean_y, int64_t level1, uint8_t* table) {
  // A bright enough face leaves the table unwritten, so the caller has to fill it with the
  // identity beforehand.
  if (mean_y >= kLumaTarget) return kOk;
  const auto d = static_cast<float>(kLumaTarget - mean_y);
  // The curve's middle point moves left by a and up by b from (128, 128). A mean of 95 gives d =
  // 90, a = 45, b = 90 and the point (83, 218). MeasureSkin yields no mean below 60, so d stays at
  // 125 or less, which keeps the point inside the 0..255 square.
  const int32_t a = std::min(static_cast<int32_t>(d / 2.0f), 60);
  const auto b = static_cast<int32_t>(90.0f * MR31FPOW(d / 90.0f, 0.6f));
  std::array<uint32_t, kTableBytes> q{};
  const int32_t code = QMR_GetBesier2_Curve(pool, 0, 0, static_cast<uint32_t>(128 - a), static_cast<uint32_t>(128 + b),
                                            255, 255, q.data());
  if (code != kOk) return code;
  for (int32_t i = 0; i < kTableBytes; ++i) {
    const auto once = static_cast<int64_t>(q[static_cast<size_t>(i)]);
    // The curve is fed its own output to get the second application. The mask keeps the index
    // inside the table whatever value the curve holds.
    const auto twice = static_cast<int64_t>(q[static_cast<size_t>(once & 0xFF)]);
    // Level 0 gives the identity, 50 the curve once and 100 the curve twice, with straight blends
    // between. If entry 100 maps to 140 once and 170 twice, level 25 gives (140 * 25 + 100 * 25) /
    // 50 = 120 and level 75 gives (170 * 25 + 140 * 25) / 50 = 155.
    const int64_t v =
        level1 <= 50 ? (once * level1 + i * (50 - level1)) / 50 : (twice * (level1 - 50) + once * (100 - level1)) / 50;
    table[i] = static_cast<uint8_t>(v);
  }
  return kOk;
}

// Piecewise linear through (low, low), (mean, target) and (high + 1, high + 1); entries outside stay.
void Remap(int32_t low, int32_t high, int32_t mean, int32_t target, std::array<int32_t, kTableBytes>* out) {
  auto& r = *out;
  for (int32_t i = 0; i < kTableBytes; ++i) r[static_cast<size_t>(i)] = i;
  // A mean outside the range leaves the identity. The test also keeps both slopes defined, since
  // mean - low and end - mean are then at least 1.
  if (mean <= low || mean > high) return;
  const auto round = [](float v) { return static_cast<int32_t>(static_cast<double>(v) + 0.5); };
  const int32_t end = high + 1;
  // Lower segment. With low 60, mean 110 and target 116, entry 85 becomes 60 + 25 * 56 / 50 = 88.
  for (int32_t i = low; i < mean; ++i) {
    r[static_cast<size_t>(i)] =
        round(static_cast<float>(low) +
              static_cast<float>(i - low) * static_cast<float>(target - low) / static_cast<float>(mean - low));
  }
  // Upper segment, measured back from end so that it meets the identity just past high. With high
  // 144, mean 110 and target 116, entry 110 becomes 145 - 35 * 29 / 35 = 116, which joins the
  // lower segment without a step.
  for (int32_t i = mean; i <= high; ++i) {
    r[static_cast<size_t>(i)] =
        round(static_cast<float>(end) +
              static_cast<float>(i - end) * static_cast<float>(end - target) / static_cast<float>(end - mean));
  }
}

// Level 2 of the way from the identity to the remap pulled (50 - level 3) / 50 (or (level 3 - 50) / 50) of the way.
void ChromaTable(const std::array<int32_t, kTableBytes>& remap, int64_t level2, int64_t pull, int64_t keep,
                 uint8_t* table) {
  // Both callers pass pull and keep that add up to 50, hence the division by 50; the one by 100
  // belongs to level 2. With level 2 at 100, pull 25, keep 25 and a remap of 100 to 106, entry 100
  // becomes 100 * (25 * 106 + 25 * 100) / 50 / 100 = 103.
  for (int32_t i = 0; i < kTableBytes; ++i) {
    const auto kept = static_cast<float>((100 - level2) * i);
    // The product is exact in a double for every level up to 100, so it reaches single precision as the integer.
    const double product =
        static_cast<double>(level2) * static_cast<double>(pull * remap[static_cast<size_t>(i)] + keep * i);
    const float pulled = static_cast<float>(product) / 50.0f;
    table[i] = portiva::core::SaturateCast<uint8_t>(portiva::core::SaturateCast<int32_t>((kept + pulled) / 100.0f));
  }
}

// Borrowed pointers to three tables of 256 entries each; the caller owns the memory and keeps it
// alive while they are used.
struct Tables {
  uint8_t* y;
  uint8_t* u;
  uint8_t* v;
};

int32_t BuildYuvTables(hMemMgr pool, const MR31Img& image, const MR31Mask& mask, int32_t scale, const MR31Rect* faces,
                       int32_t count, const Tables& t, int64_t level1, int64_t level2, int64_t level3,
                       void** state_field) {
  auto* state = static_cast<uint8_t*>(*state_field);
  // Kept tables stand in for a measurement when no face is given. They are only read here, so a
  // run of calls without a face does not wear them down.
  if (state != nullptr && (faces == nullptr || count <= 0)) {
    // No face: the last tables again, the chroma change faded by level 2.
    const int64_t w = std::min<int64_t>(level2, 50);
    std::memcpy(t.y, state, kTableBytes);
    // From level 2 = 50 up the kept chroma tables are replayed unchanged. At 25, a kept value of
    // 130 for entry 120 becomes (130 * 25 + 120 * 25) / 50 = 125.
    for (int32_t i = 0; i < kTableBytes; ++i) {
      t.u[i] = static_cast<uint8_t>((state[kTableBytes + i] * w + i * (50 - w)) / 50);
      t.v[i] = static_cast<uint8_t>((state[2 * kTableBytes + i] * w + i * (50 - w)) / 50);
    }
    return kOk;
  }
  // All three start as the identity because later steps may leave some unwritten: a bright face
  // skips the luma curve, only one chroma table is remapped, and the early returns below hand the
  // tables back as they are.
  Identity(t.y);
  Identity(t.u);
  Identity(t.v);
  if (faces == nullptr || count <= 0) return kOk;
  FaceSample sample;
  int32_t code = sample.Take(pool, image, faces, count, mask, scale);
  // A sample that was not taken is no error by itself: the code is then kOk and the caller gets
  // identity tables, with any kept state untouched.
  if (code != kOk || !sample.taken()) return code;
  SkinMeans m{};
  if (!MeasureSkin(sample, &m)) return kOk;
  code = LumaTable(pool, m.y, level1, t.y);
  if (code != kOk) {
    Identity(t.y);
    return code;
  }
  std::array<int32_t, kTableBytes> remap{};
  // Level 3 chooses which chroma moves: U up to 50, V above it, the other staying the identity. At
  // exactly 50 the pull is 0, so neither changes. The target is a small step up from the mean,
  // held to a range: a U mean of 100 aims at 110, 112 at 118, and 130 is drawn back to 126.
  if (level3 <= 50) {
    Remap(60, 144, m.u, std::clamp(m.u + 6, 110, 126), &remap);
    ChromaTable(remap, level2, 50 - level3, level3, t.u);
  } else {
    Remap(110, 189, m.v, std::clamp(m.v + 8, 152, 165), &remap);
    ChromaTable(remap, level2, level3 - 50, 100 - level3, t.v);
  }
  // A quarter of the new table is mixed into the kept one, and the mix is both applied and stored,
  // so the tone drifts toward a new measurement over several calls. A kept 100 with a new 120
  // gives 105, and the next call with 120 again gives 108.
  if (state != nullptr) {
    for (int32_t k = 0; k < 3; ++k) {
      uint8_t* table = k == 0 ? t.y : k == 1 ? t.u : t.v;
      uint8_t* kept = state + k * kTableBytes;
      for (int32_t i = 0; i < kTableBytes; ++i) {
        table[i] = static_cast<uint8_t>((3 * kept[i] + table[i]) >> 2);
        kept[i] = table[i];
      }
    }
    return kOk;
  }
  // The first measured face has nothing to be smoothed against, so its tables are stored as they
  // are, in the order Y, U, V that the reads above rely on. The block goes to the caller through
  // state_field, which is set only once the block is filled.
  state = static_cast<uint8_t*>(MMemAlloc(pool, kStateBytes));
  if (state == nullptr) return kOutOfMemory;
  std::memcpy(state, t.y, kTableBytes);
  std::memcpy(state + kTableBytes, t.u, kTableBytes);
  std::memcpy(state + 2 * kTableBytes, t.v, kTableBytes);
  *state_field = state;
  return kOk;
}

// The weight m runs from 0 (keep v) to 256 (the table's value). With v = 100, a table value of 140
// and m = 128 the result is 120. An identity entry returns v exactly at every weight.
uint8_t Weighted(uint8_t v, const uint8_t* table, int32_t m) {
  return static_cast<uint8_t>(((256 - m) * v + m * table[v]) >> 8);
}

// Runs the jobs of the non-empty strips and answers the first nonzero result in strip order.
template <class Record>
int32_t RunStrips(MR31ThreadPool* pool, MR31JobProc job, Record* records, int32_t count) {
  // The arguments point into the caller's records, so these must outlive the run, and count must
  // not exceed kMaxStrips. Failures are read from each record's lResult, not from the jobs' return
  // values.
  std::array<void*, kMaxStrips> args{};
  for (int32_t i = 0; i < count; ++i) args[static_cast<size_t>(i)] = &records[i];
  if (count > 0) MR31DoWork_Parallel(pool, job, args.data(), count);
  for (int32_t i = 0; i < count; ++i) {
    if (records[i].lResult != kOk) return records[i].lResult;
  }
  return kOk;
}

// The upper limit matches the fixed record arrays of both roads and the argument array of
// RunStrips.
int32_t StripCount() { return std::clamp(MR31Thread_GetCounts(), 1, kMaxStrips); }

int32_t YuvRoad(hMemMgr pool, MR31ThreadPool* workers, const MR31Mask& mask, int32_t scale, const MR31Rect* faces,
                int32_t count, MR31Img& image, int32_t level1, int32_t level2, int32_t level3, int32_t mask_switch,
                void** state_field) {
  if (level1 < 1 && level2 < 1) return kOk;
  // Without kept tables and without a face the tables could only be the identity, so the work is
  // skipped.
  if (*state_field == nullptr && (faces == nullptr || count <= 0)) return kOk;
  auto block = portiva::Pooled<uint8_t[]>::MakeForOverwrite(pool, 3 * kTableBytes);
  if (!block) return kOutOfMemory;
  const Tables t{block.get(), block.get() + kTableBytes, block.get() + 2 * kTableBytes};
  int32_t code = BuildYuvTables(pool, image, mask, scale, faces, count, t, level1, level2, level3, state_field);
  if (code != kOk) return code;
  // The strips look up one weight per 2 x 2 block of image pixels, hence a mask of half the
  // image's size. Without the mask switch it stays uncreated, and the strips do not read it.
  OwnedMask half(pool);
  if (mask_switch != 0) {
    code = half.Create(image.i32Width / 2, image.i32Height / 2);
    if (code == kOk) code = MR31MaskResize_mcv(pool, &mask, &half.mask);
    if (code != kOk) return code;
  }
  const int32_t n = StripCount();
  const int32_t rows = image.i32Height & ~1;
  // Even strip heights keep two workers off the same 4:2:0 chroma row. With 100 rows and 4 strips,
  // 25 is cut to 24, and the last strip runs from 72 to 100 to take up the remainder.
  const int32_t strip = (rows / n) & ~1;
  std::array<MR31AutoToneYUVArg, kMaxStrips> records{};
  int32_t made = 0;
  for (int32_t i = 0; i < n; ++i) {
    const int32_t y0 = i * strip;
    const int32_t y1 = i == n - 1 ? rows : y0 + strip;
    if (y1 <= y0) continue;  // a short image leaves strips empty: they are not run
    records[static_cast<size_t>(made++)] = {&image, 0,   y0,          image.i32Width & ~1, y1, t.y,
                                            t.u,    t.v, mask_switch, &half.mask,          2,  kOk};
  }
  return RunStrips(workers, MR31AutoToneStripYUV, records.data(), made);
}

int32_t RgbRoad(hMemMgr pool, MR31ThreadPool* workers, const MR31Mask& mask, int32_t scale, const MR31Rect* faces,
                int32_t count, MR31Img& image, int32_t level1, int32_t level2, int32_t level3, int32_t mask_switch) {
  // This road keeps no tables between calls, so it has nothing to fall back on without faces,
  // unlike the YUV road.
  if (faces == nullptr) return kNullArgument;
  auto block = portiva::Pooled<uint8_t[]>::MakeForOverwrite(pool, 4 * kTableBytes);
  if (!block) return kOutOfMemory;
  uint8_t* r = block.get();
  uint8_t* g = r + kTableBytes;
  uint8_t* b = g + kTableBytes;
  uint8_t* tone = b + kTableBytes;
  int32_t code =
      MR31CalcAutoToneInfByRGB(pool, &image, faces, count, &mask, scale, r, g, b, tone, level1, level2, level3);
  if (code != kOk) return code;
  // Identity tables change nothing; the round trip through B, G, R would.
  bool identity = true;
  // The four tables lie back to back in one block, so the low byte of the running index is the
  // identity value for each of them.
  for (int32_t i = 0; i < 4 * kTableBytes && identity; ++i) identity = block[static_cast<size_t>(i)] == (i & 0xFF);
  if (identity) return kOk;
  OwnedMask full(pool);
  if (mask_switch != 0) {
    code = full.Create(image.i32Width, image.i32Height);
    if (code == kOk) code = MR31MaskResize_mcv(pool, &mask, &full.mask);
    if (code != kOk) return code;
  }
  OwnedImage work(pool);
  code = work.Create(MR31_FMT_BGR, image.i32Width, image.i32Height);
  if (code != kOk) return code;
  // The kit converts every YUV layout to B, G, R and back.
  code = MR31ImgFmtTrans(&image, &work.image);
  if (code != kOk) return code;

  const int32_t n = StripCount();
  std::array<MR31AutoToneRGBArg, kMaxStrips> records{};
  int32_t made = 0;
  int32_t row = 0;
  for (int32_t i = 0; i < n; ++i) {
    // The rows left are shared among the strips left, rounded down to even. A height of 102 over 4
    // strips gives 24, 26, 26 and 26. When a share rounds to 0 the strip is skipped without
    // advancing row, so those rows pass to later strips.
    const int32_t height = ((image.i32Height - row) / (n - i)) & ~1;
    if (height <= 0) continue;
    MR31AutoToneRGBArg& rec = records[static_cast<size_t>(made++)];
    // Each record gets its own copy of the image header, moved to the strip's first row; the
    // pixels remain those of the shared working copy.
    rec.image = work.image;
    MR31ImgOffset(&rec.image, 0, row);
    rec.image.i32Height = height;
    if (mask_switch != 0) {
      rec.mask = full.mask;
      rec.mask.pu8Data += static_cast<intptr_t>(row) * full.mask.i32Pitch;
      rec.mask.i32Height = height;
    }
    rec.lMaskSwitch = mask_switch;
    rec.pu8RTable = r;
    rec.pu8GTable = g;
    rec.pu8BTable = b;
    rec.pu8ToneTable = tone;
    row += height;
  }
  code = RunStrips(workers, MR31AutoToneStripRGB, records.data(), made);
  // The strips work on the copy, so a failed strip returns before any toned pixels are converted
  // back into the image.
  if (code != kOk) return code;
  return MR31ImgFmtTrans(&work.image, &image);
}

}  // namespace

extern "C" {

PORTIVA_API int32_t MR31CalcAutoToneInfByYUV(hMemMgr hMem, const MR31Img* pImage, const MR31Mask* pMask, int32_t lScale,
                                             const MR31Rect* pFaces, int32_t lFaceNum, uint8_t* pu8YTable,
                                             uint8_t* pu8UTable, uint8_t* pu8VTable, int32_t lLevel1, int32_t lLevel2,
                                             int32_t lLevel3, void** ppState) {
  // The faces are not checked because the table builder accepts their absence. ppState itself must
  // be valid, but it may point to null, which means that no tables have been kept yet.
  if (pImage == nullptr || pMask == nullptr || pMask->pu8Data == nullptr || lScale < 1 || pu8YTable == nullptr ||
      pu8UTable == nullptr || pu8VTable == nullptr || ppState == nullptr) {
    return kNullArgument;
  }
  return BuildYuvTables(hMem, *pImage, *pMask, lScale, pFaces, lFaceNum, {pu8YTable, pu8UTable, pu8VTable}, lLevel1,
                        lLevel2, lLevel3, ppState);
}

PORTIVA_API int32_t MR31AutoToneStripYUV(void* pArg) {
  if (pArg == nullptr) return kNullArgument;
  // Each outcome is both stored in lResult and returned, since the strip runner looks only at the
  // record.
  auto& job = *static_cast<MR31AutoToneYUVArg*>(pArg);
  YuvSites s{};
  const bool masked = job.lMaskSwitch != 0;
  if (job.lX1 <= job.lX0 || job.lY1 <= job.lY0 || job.pImage == nullptr || job.pu8YTable == nullptr ||
      job.pu8UTable == nullptr || job.pu8VTable == nullptr ||
      (masked && (job.pMask == nullptr || job.pMask->pu8Data == nullptr))) {
    job.lResult = kNullArgument;
    return job.lResult;
  }
  if (!YuvSitesOf(*job.pImage, &s)) {
    job.lResult = kUnknownFormat;
    return job.lResult;
  }
  const uint8_t* ty = job.pu8YTable;
  const uint8_t* tu = job.pu8UTable;
  const uint8_t* tv = job.pu8VTable;
  // Chroma sites (x, y) at even image positions; a 4:2:0 site covers a 2 x 2 block, a packed one a pair of a row.
  const int32_t row_step = s.half_height ? 2 : 1;
  const MR31Mask* mask = job.pMask;
  // Only whole sites are processed: a block that would cross lY1 or lX1 is left alone. The mask
  // row is y / 2 for packed layouts too, so two image rows share one row of weights there, and the
  // index is held to the mask's last row.
  for (int32_t y = job.lY0 & ~1; y + row_step <= job.lY1; y += row_step) {
    const int32_t r = s.half_height ? y / 2 : y;
    const uint8_t* weights =
        masked ? mask->pu8Data + static_cast<intptr_t>(std::min(y / 2, mask->i32Height - 1)) * mask->i32Pitch : nullptr;
    for (int32_t x = job.lX0 & ~1; x + 2 <= job.lX1; x += 2) {
      // Unmasked pixels get 256 rather than 255, because only 256 makes Weighted return the
      // table's value in full.
      const int32_t m = masked ? weights[std::min(x / 2, mask->i32Width - 1)] : 256;
      if (m == 0) continue;
      const int32_t j = x / 2;
      // Luma is mapped for every pixel of the site, but chroma once after the loop; inside it, a
      // 4:2:0 site would go through its table twice.
      for (int32_t dy = 0; dy < row_step; ++dy) {
        s.Y(x, y + dy) = Weighted(s.Y(x, y + dy), ty, m);
        s.Y(x + 1, y + dy) = Weighted(s.Y(x + 1, y + dy), ty, m);
      }
      s.U(j, r) = Weighted(s.U(j, r), tu, m);
      s.V(j, r) = Weighted(s.V(j, r), tv, m);
    }
  }
  job.lResult = kOk;
  return kOk;
}

PORTIVA_API int32_t MR31AutoSkinTone(hMemMgr hMem, MR31ThreadPool* pPool, const MR31Mask* pMask, int32_t lScale,
                                     const MR31Rect* pFaces, int32_t lFaceNum, MR31Img* pImage, int32_t lLevel1,
                                     int32_t lLevel2, int32_t lLevel3, int32_t lEqualiseLevel, int32_t lMaskSwitch,
                                     int32_t lPathSwitch, void** ppState) {
  if (pMask == nullptr || pMask->pu8Data == nullptr || ppState == nullptr || pImage == nullptr) return kNullArgument;
  if (lEqualiseLevel < 1 && lLevel1 < 1 && lLevel2 < 1) return kOk;
  if (pPool == nullptr) return kNoWorkers;
  if (lScale < 1) return kNullArgument;
  // Equalisation works on the image first, so the skin is measured on the equalised pixels that
  // the tables will be applied to.
  const int32_t code = MR31CLAHistoEqua(hMem, pPool, pImage, lEqualiseLevel);
  if (code != kOk) return code;
  if (lPathSwitch != 0) {
    // A call that asks only for equalisation ends here; going on would fail when no faces are
    // given.
    if (lLevel1 < 1 && lLevel2 < 1) return kOk;
    return RgbRoad(hMem, pPool, *pMask, lScale, pFaces, lFaceNum, *pImage, lLevel1, lLevel2, lLevel3, lMaskSwitch);
  }
  return YuvRoad(hMem, pPool, *pMask, lScale, pFaces, lFaceNum, *pImage, lLevel1, lLevel2, lLevel3, lMaskSwitch,
                 ppState);
}

}  // extern "C"
