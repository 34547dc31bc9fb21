// The band scheduling of the still soften. A band of a skin region needs working memory for a pyramid of several
// planes and levels, so every region is cut into horizontal bands: into at most four bands of about equal skin for
// the context's workers, each band in a private pool sized for it, or band after band on the caller's thread,
// each grown row by row while its working memory stays within a fixed budget.
#include "retouch/still/band_schedule.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "platform/pooled.h"
#include "retouch/context/context.h"

namespace portiva::retouch {
namespace {

constexpr int32_t kNoWorkers = -1;
constexpr int64_t kSlackBytes = 16'384;
constexpr int32_t kFinestMargin = 8;
constexpr int32_t kBandRowAlign = 4;
constexpr int32_t kBandColumnAlign = 4;
constexpr int32_t kLevelsWithOwnFlags = 4;
constexpr uint32_t kChromaClassShift = 29;

// The set pixels of one mask row inside [left, right): how many, and the first and last column.
struct RowSpan {
  int32_t count = 0;
  int32_t first = std::numeric_limits<int32_t>::max();
  int32_t last = -1;

  void Widen(const RowSpan& o) {
    count += o.count;
    first = std::min(first, o.first);
    last = std::max(last, o.last);
  }
  bool Any() const { return last >= 0; }
};

RowSpan ScanRow(const MR31Mask& mask, int32_t y, int32_t left, int32_t right) {
  RowSpan s;
  const uint8_t* row = mask.pu8Data + static_cast<intptr_t>(y) * mask.i32Pitch;
  for (int32_t x = left; x < right; ++x) {
    if (row[x] == 0) continue;
    ++s.count;
    s.first = std::min(s.first, x);
    s.last = x;
  }
  return s;
}

// The set pixels of rows [from, to) of the region.
RowSpan ScanRows(const MR31Mask& mask, const MR31Rect& region, int32_t from, int32_t to) {
  RowSpan s;
  for (int32_t y = std::max(from, region.top); y < std::min(to, region.bottom); ++y) {
    s.Widen(ScanRow(mask, y, region.left, region.right));
  }
  return s;
}

// The region's valid rectangle, kept inside the mask.
MR31Rect RegionOf(const MR31Mask& mask) {
  const MR31Rect& v = mask.rcValid;
  return {std::max(v.left, 0), std::max(v.top, 0), std::min(v.right, mask.i32Width),
          std::min(v.bottom, mask.i32Height)};
}

void SetBand(MR31SkinCleanParam& p, const MR31Rect& band) {
  p.stNoMouth.rcValid = band;
  p.stPlain.rcValid = band;
  p.stNoMouthDetail.rcValid = band;
}

int32_t BandBytes(const MR31SkinCleanParam& p, uint32_t format, int32_t g, int32_t columns, int32_t rows) {
  const int32_t size[2] = {g * columns, g * rows};
  return MR31CalcBandMemSize(size, p.i32Levels, p.i32ChromaLevels, g, g, p.stClean.u32LumaFlags,
                             p.stClean.u32ChromaFlags, format);
}

bool Flagged(uint32_t flags, int32_t level) {
  return level < kLevelsWithOwnFlags && ((flags >> (8 * level)) & 0xFFu) != 0;
}

// ---- Four bands on the workers ----------------------------------------------------------------------------------

// The jobs of one region: their records, the band copies of the region's record and each band's working block
// with the private pool laid over it. Everything is given back when the jobs go.
class BandJobs {
 public:
  BandJobs(hMemMgr pool, int32_t capacity)
      : pool_(pool),
        args_(Pooled<void*[]>::Make(pool, static_cast<size_t>(capacity))),
        jobs_(Pooled<MR31SkinCleanJobArg[]>::Make(pool, static_cast<size_t>(capacity))),
        params_(Pooled<MR31SkinCleanParam[]>::Make(pool, static_cast<size_t>(capacity))) {}
  BandJobs(const BandJobs&) = delete;
  BandJobs& operator=(const BandJobs&) = delete;
  ~BandJobs() {
    for (int32_t i = 0; i < count_; ++i) {
      MR31SkinCleanJobArg& job = jobs_[static_cast<size_t>(i)];
      if (job.hPool != nullptr) MMemMgrDestroy(job.hPool);
      if (job.pBlock != nullptr) MR31JMemFree(pool_, job.pBlock);
    }
  }
  bool ok() const { return args_ && jobs_ && params_; }
  int32_t count() const { return count_; }
  void** args() const { return args_.get(); }
  const MR31SkinCleanJobArg& job(int32_t i) const { return jobs_[static_cast<size_t>(i)]; }

  // One more band of the region: 0, or -201 when its working block or pool cannot be had.
  int32_t Add(const MR31SkinCleanParam& region, const MR31Rect& band, const MR31Img* src, MR31Img* dst, int32_t g) {
    const auto i = static_cast<size_t>(count_);
    MR31SkinCleanParam& copy = params_[i];
    copy = region;
    SetBand(copy, band);
    MR31SkinCleanJobArg& job = jobs_[i];
    args_[i] = &job;
    ++count_;
    const int32_t bytes = BandBytes(copy, src->u32Format, g, band.right - band.left, band.bottom - band.top);
    job.pBlock = MR31JMemAlloc(pool_, static_cast<uint32_t>(bytes));
    if (job.pBlock == nullptr) return kOutOfMemory;
    job.hPool = MMemMgrCreate(job.pBlock, static_cast<uint32_t>(bytes));
    if (job.hPool == nullptr) return kOutOfMemory;
    job.pSrc = src;
    job.pDst = dst;
    job.i32Scale = g;
    job.pParam = &copy;
    return kOk;
  }

  // Runs one stage over every band; the first failing band in band order gives the result.
  int32_t Run(MR31ThreadPool* workers, MR31JobProc stage) const {
    MR31DoWork_Parallel(workers, stage, args_.get(), count_);
    for (int32_t i = 0; i < count_; ++i) {
      if (jobs_[static_cast<size_t>(i)].i32Result != kOk) return jobs_[static_cast<size_t>(i)].i32Result;
    }
    return kOk;
  }

 private:
  hMemMgr pool_;
  Pooled<void*[]> args_;
  Pooled<MR31SkinCleanJobArg[]> jobs_;
  Pooled<MR31SkinCleanParam[]> params_;
  int32_t count_ = 0;
};

// Cuts the region into at most `k` bands holding about equal numbers of set pixels. Bands start on rows that are
// multiples of 4 and end on one (or on the mask's last row); their left edges are multiples of 4.
int32_t CutBands(const MR31SkinCleanParam& p, const MR31Img* src, MR31Img* dst, int32_t g, int32_t k, BandJobs& jobs) {
  const MR31Mask& mask = p.stNoMouth;
  const MR31Rect region = RegionOf(mask);
  if (region.left >= region.right || region.top >= region.bottom) return kOk;
  const int32_t total = ScanRows(mask, region, region.top, region.bottom).count;
  const int32_t quota = (total + k - 1) / k;
  int32_t y = region.top / kBandRowAlign * kBandRowAlign;
  while (y < region.bottom && jobs.count() < k) {
    RowSpan span;
    int32_t end = y;
    for (; end < region.bottom && span.count < quota; ++end) span.Widen(ScanRows(mask, region, end, end + 1));
    if (!span.Any()) break;
    const int32_t scanned = end;
    if (end <= y + 1 || end + 1 >= region.bottom) end = region.bottom;
    end = (end + kBandRowAlign - 1) / kBandRowAlign * kBandRowAlign;
    // Rows the band took beyond its scan may hold skin further out: they widen its columns too.
    span.Widen(ScanRows(mask, region, scanned, end));
    end = std::min(end, mask.i32Height);
    if (end - y < 2) break;
    const MR31Rect band{span.first / kBandColumnAlign * kBandColumnAlign, y, span.last + 1, end};
    if (const int32_t code = jobs.Add(p, band, src, dst, g); code != kOk) return code;
    y = end;
  }
  return kOk;
}

// ---- Band after band on the caller's thread ---------------------------------------------------------------------

// The next band from row y: rows are taken while the band's working memory stays within the budget. The span is
// empty when no row from y holds skin.
struct GrownBand {
  int32_t first_row = 0;
  int32_t last_row = -1;
  RowSpan span;
};

GrownBand GrowBand(const MR31SkinCleanParam& p, const MR31Rect& region, int32_t y, uint32_t format, int32_t g) {
  const MR31Mask& mask = p.stNoMouth;
  GrownBand band;
  for (; y < region.bottom; ++y) {
    const RowSpan row = ScanRow(mask, y, region.left, region.right);
    if (!row.Any()) continue;
    if (!band.span.Any()) {
      band.first_row = band.last_row = y;
      band.span = row;
      if (BandBytes(p, format, g, row.last - row.first + 1, 1) > kLineByLineBandBudget) break;
      continue;
    }
    RowSpan wider = band.span;
    wider.Widen(row);
    if (BandBytes(p, format, g, wider.last - wider.first + 1, y - band.first_row + 1) > kLineByLineBandBudget) break;
    band.span = wider;
    band.last_row = y;
  }
  return band;
}

}  // namespace
}  // namespace portiva::retouch

using namespace portiva::retouch;

extern "C" {

PORTIVA_API int32_t MR31FltOneBlockJob(void* pArg) {
  if (pArg == nullptr) return kNullArgument;
  auto& job = *static_cast<MR31SkinCleanJobArg*>(pArg);
  job.i32Result = MR31Flt_OneBlock(job.hPool, job.pDst, job.pSrc, job.i32Scale, 0, job.pParam);
  return job.i32Result;
}

PORTIVA_API int32_t MR31CalcBandMemSize(const int32_t* plSize, int32_t lLumaLevels, int32_t lChromaLevels,
                                        int32_t lScaleX, int32_t lScaleY, uint32_t u32LumaFlags,
                                        uint32_t u32ChromaFlags, uint32_t u32Format) {
  if (plSize == nullptr) return 0;
  const int64_t w = plSize[0];
  const int64_t h = plSize[1];
  const int32_t deepest = std::clamp(std::max(lLumaLevels, lChromaLevels), 0, 16);
  const int64_t e = int64_t{kFinestMargin} << deepest;
  const int64_t wm = w + e;
  const int64_t hm = h + e;
  if (lLumaLevels < 1 && lChromaLevels < 1) {
    return static_cast<int32_t>(std::min<int64_t>(wm * hm + kSlackBytes, std::numeric_limits<int32_t>::max()));
  }
  // Chroma planes against one luma plane, in halves: two full planes, two half-width ones, or two quarter ones.
  const uint32_t chroma_class = u32Format >> kChromaClassShift;
  const int64_t chroma_halves = chroma_class == 0 ? 4 : chroma_class == 1 ? 2 : 1;
  int64_t bytes = 0;
  for (int32_t i = 0; i < std::min(lLumaLevels, deepest); ++i) bytes += (hm >> i) * (wm >> i);
  for (int32_t i = 0; i < std::min(lChromaLevels, deepest); ++i) bytes += chroma_halves * ((hm >> i) * (wm >> i)) / 2;
  bytes += wm * hm;
  const int64_t strength = static_cast<int64_t>(MR31JMemLength(static_cast<uint32_t>(w / std::max(lScaleX, 1) + 8))) *
                           (h / std::max(lScaleY, 1) + 8);
  for (int32_t i = 0; i < std::min(lLumaLevels, deepest); ++i) {
    if (Flagged(u32LumaFlags, i)) bytes += strength;
  }
  for (int32_t i = 0; i < std::min(lChromaLevels, deepest); ++i) {
    if (Flagged(u32ChromaFlags, i)) bytes += chroma_halves * strength / 2;
  }
  bytes += kSlackBytes;
  return static_cast<int32_t>(std::min<int64_t>(bytes, std::numeric_limits<int32_t>::max()));
}

PORTIVA_API int32_t MR31SkinClean_Parallel(hMemMgr hMem, const MR31Img* pSrc, int32_t lScale,
                                           MR31SkinCleanParam* pParam, MR31Img* pDst) {
  if (pSrc == nullptr || pParam == nullptr || pDst == nullptr || pParam->stNoMouth.pu8Data == nullptr || lScale < 1)
    return kNullArgument;
  const int32_t k = MR31Thread_GetCounts();
  // A pool that runs no job would report every band as done.
  if (k < 1 || pParam->pPool == nullptr) return kNoWorkers;
  BandJobs jobs(hMem, k);
  if (!jobs.ok()) return kOutOfMemory;
  if (const int32_t code = CutBands(*pParam, pSrc, pDst, lScale, k, jobs); code != kOk) return code;
  if (jobs.count() == 0) return kOk;
  // Neighbouring bands load each other's rows as margins, so every band is loaded before any band is stored;
  // a lone band may run in one stage.
  if (jobs.count() == 1 && pParam->i32White == 0) return jobs.Run(pParam->pPool, MR31FltOneBlockJob);
  const int32_t code = jobs.Run(pParam->pPool, MR31SkinCleanBuildJob);
  if (code != kOk) return code;
  return jobs.Run(pParam->pPool, MR31SkinCleanFilterJob);
}

PORTIVA_API int32_t MR31SkinClean_LineByLine(hMemMgr hMem, const MR31Img* pSrc, int32_t lScale,
                                             MR31SkinCleanParam* pParam, MR31Img* pDst) {
  if (pSrc == nullptr || pParam == nullptr || pDst == nullptr || pParam->stNoMouth.pu8Data == nullptr || lScale < 1)
    return kNullArgument;
  const MR31Rect region = RegionOf(pParam->stNoMouth);
  const MR31SkinCleanParam whole = *pParam;
  for (int32_t y = region.top; y < region.bottom;) {
    GrownBand grown = GrowBand(whole, region, y, pSrc->u32Format, lScale);
    if (!grown.span.Any()) break;
    int32_t bottom = grown.last_row + 1;
    if (grown.last_row == grown.first_row || bottom + 1 >= region.bottom) {
      // The band runs to the region's end; the rows it takes on may hold skin further out.
      grown.span.Widen(ScanRows(whole.stNoMouth, region, bottom, region.bottom));
      bottom = region.bottom;
    }
    int32_t right = grown.span.last + 1;
    if (grown.span.first == grown.span.last || right + 1 >= region.right) right = region.right;
    const MR31Rect band{grown.span.first, grown.first_row, right, bottom};
    SetBand(*pParam, band);
    if (band.left < band.right && band.top < band.bottom) {
      const int32_t code = MR31Flt_OneBlock(hMem, pDst, pSrc, lScale, 0, pParam);
      if (code != kOk) return code;
    }
    y = bottom;
  }
  return kOk;
}

}  // extern "C"
