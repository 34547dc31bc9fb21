// Mask recolour: a foundation colour pulls luma and chroma toward a target and a ruddy level lifts the luma along
// a fixed brightening curve, each pixel weighted by the skin mask; row bands run on the retouch workers.
#include <algorithm>
#include <array>
#include <cstring>

#include "core/saturate.h"
#include "platform/pooled.h"
#include "portiva/retouch.h"
#include "retouch/context/context.h"

using namespace portiva::retouch;

namespace {

constexpr int32_t kNoWorkers = -1;
constexpr uint32_t kJobPoolBytes = 0x100000;
// Also the size of the driver's job arrays, so the worker count has to be capped by it.
constexpr int32_t kMaxJobs = 4;

using Table = std::array<uint8_t, 256>;

uint32_t Byte(uint32_t packed, int32_t shift) { return (packed >> shift) & 0xFFu; }

// Lookups from an old sample to its fully recoloured value; the mask weight is applied later, per
// pixel.
struct Tables {
  Table luma;
  Table u;
  Table v;
};

// Colours are packed with luma in bits 16-23, U in 8-15 and V in 0-7; of the reference only the
// luma byte is used, as the knee of the offset curve.
int32_t BuildTables(const MR31ReColorArg& job, Tables* t) {
  Table offset{};
  QMR_GetOffsetTrans(Byte(job.u32Target, 16), static_cast<int32_t>(Byte(job.u32Reference, 16)), offset.data(),
                     static_cast<uint32_t>(job.lFoundation));
  // With foundation 0 both chroma tables are the identity, so a ruddy-only call leaves chroma as
  // it was. At weight 41, target 120 turns an old 100 into (215 * 100 + 41 * 120) >> 8 = 103.
  QMR_GetTransByLevel(Byte(job.u32Target, 8), t->u.data(), static_cast<uint32_t>(job.lFoundation));
  QMR_GetTransByLevel(Byte(job.u32Target, 0), t->v.data(), static_cast<uint32_t>(job.lFoundation));
  Table bright{};
  const int32_t code = GetBesier2_Curve(job.hMem, 0, 0, 100, 180, 250, 255, bright.data());
  if (code != kOk) return code;
  // Mixes the curve with the identity in 256ths: where the curve gives 150 for input 100, ruddy
  // 220 stores (150 * 220 + 100 * 36) >> 8 = 142.
  for (int32_t i = 0; i < 256; ++i) {
    const int64_t ruddy = job.lRuddy;
    bright[static_cast<size_t>(i)] =
        static_cast<uint8_t>((bright[static_cast<size_t>(i)] * ruddy + i * (256 - ruddy)) >> 8);
  }
  // The foundation offset comes first and its result is brightened; swapping the two lookups would
  // give other values.
  for (size_t i = 0; i < 256; ++i) t->luma[i] = bright[offset[i]];
  return kOk;
}

// The mask byte counts in 256ths, so even 255 keeps a trace of the old value: 100 toward 200 gives
// 199.
uint8_t Blend(uint8_t value, uint8_t target, int32_t a) {
  return static_cast<uint8_t>(((256 - a) * value + target * a) >> 8);
}

}  // namespace

extern "C" {

// Handles one band. The outcome is also stored in lResult, which is where the driver reads it.
PORTIVA_API int32_t MR31ReColorJob(void* pArg) {
  auto& job = *static_cast<MR31ReColorArg*>(pArg);
  job.lResult = kOk;
  if (job.lRuddy <= 0 && job.lFoundation <= 0) return kOk;
  const uint32_t format = job.pImage->u32Format;
  if (format != MR31_FMT_YUV420LP && format != MR31_FMT_YUV420VU) {
    job.lResult = kUnknownFormat;
    return job.lResult;
  }
  // Past this check the shift is at least 1, which the chroma loop needs for its shift - 1.
  const int32_t shift = MaskShiftFor(job.lScale);
  if (shift == 0) {
    job.lResult = kNullArgument;
    return job.lResult;
  }
  Tables tables;
  job.lResult = BuildTables(job, &tables);
  if (job.lResult != kOk) return job.lResult;
  const MR31Mask& mask = *job.pMask;
  const auto mask_at = [&](int32_t x, int32_t y) {
    return static_cast<int32_t>(mask.pu8Data[static_cast<intptr_t>(y) * mask.i32Pitch + x]);
  };
  const auto& planes = job.pImage->u.planes;
  for (int32_t y = job.lY0; y < job.lY1; ++y) {
    uint8_t* luma = planes.apu8Plane[0] + static_cast<intptr_t>(y) * planes.ai32Pitch[0];
    for (int32_t x = job.lX0; x < job.lX1; ++x) {
      const int32_t a = mask_at(x >> shift, y >> shift);
      if (a != 0) luma[x] = static_cast<uint8_t>((tables.luma[luma[x]] * a + (256 - a) * luma[x]) >> 8);
    }
  }
  const int32_t u_at = format == MR31_FMT_YUV420LP ? 0 : 1;
  for (int32_t cy = job.lY0 / 2; cy < job.lY1 / 2; ++cy) {
    uint8_t* chroma = planes.apu8Plane[1] + static_cast<intptr_t>(cy) * planes.ai32Pitch[1];
    for (int32_t cx = job.lX0 / 2; cx < job.lX1 / 2; ++cx) {
      // A chroma site stands for luma column 2 * cx, hence one shift less: with shift 2, cx 5 and
      // luma column 10 both reach mask column 2.
      const int32_t a = mask_at(cx >> (shift - 1), cy >> (shift - 1));
      if (a == 0) continue;
      uint8_t* pair = chroma + 2 * cx;
      pair[u_at] = Blend(pair[u_at], tables.u[pair[u_at]], a);
      pair[1 - u_at] = Blend(pair[1 - u_at], tables.v[pair[1 - u_at]], a);
    }
  }
  return kOk;
}

PORTIVA_API int32_t SkinReColorByMask(hMemMgr hMem, MR31ThreadPool* pPool, MR31Img* pImage, const MR31Mask* pMask,
                                      int32_t lScale, uint32_t u32Target, uint32_t u32Reference,
                                      int32_t lFoundationLevel, int32_t lRuddyLevel) {
  if (lScale < 2 || (lScale & 1) != 0 || pImage == nullptr || pMask == nullptr || pMask->pu8Data == nullptr) {
    return kNullArgument;
  }
  // Tested before the pool, so a call with nothing to apply succeeds without workers.
  if (lFoundationLevel <= 0 && lRuddyLevel <= 0) return kOk;
  if (pPool == nullptr) return kNoWorkers;
  const int32_t shift = MaskShiftFor(lScale);
  if ((pImage->i32Width >> shift) > pMask->i32Width || (pImage->i32Height >> shift) > pMask->i32Height) {
    return kSizeMismatch;
  }
  // A negative level next to a positive one takes no part; a level past 100 is taken as it is, in arithmetic wide
  // enough for any.
  const int32_t foundation =
      lFoundationLevel > 0
          ? portiva::core::SaturateCast<int32_t>(static_cast<double>(lFoundationLevel) * 255 * 0.13 / 100 + 8)
          : 0;
  // Level 100 becomes ruddy 220 and foundation 41; a positive foundation level starts from a base
  // of 8.
  const int32_t ruddy = lRuddyLevel > 0 ? portiva::core::SaturateCast<int32_t>(int64_t{lRuddyLevel} * 220 / 100) : 0;

  MR31Mask work{};
  // The size check rounds down, so an image 1083 wide passes with a 270-wide mask at shift 2, yet
  // its columns 1080 to 1082 read mask column 270. The extra column and row, kept at zero, make
  // those reads valid and leave such pixels unchanged.
  int32_t code = MR31MaskCreate(hMem, &work, pMask->i32Width + 1, pMask->i32Height + 1);
  if (code != kOk) {
    MR31MaskRelease(hMem, &work);
    return code;
  }
  MR31MaskSet(&work, 0);
  for (int32_t y = 0; y < pMask->i32Height; ++y) {
    std::memcpy(work.pu8Data + static_cast<intptr_t>(y) * work.i32Pitch,
                pMask->pu8Data + static_cast<intptr_t>(y) * pMask->i32Pitch, static_cast<size_t>(pMask->i32Width));
  }
  const int32_t n = std::min(MR31Thread_GetCounts(), kMaxJobs);
  auto block = portiva::Pooled<uint8_t[]>::MakeForOverwrite(hMem, static_cast<size_t>(n) * kJobPoolBytes);
  // From here on failures are carried in code instead of returned, so that the clean-up at the end
  // still runs.
  if (!block) code = kOutOfMemory;
  MR31Img planar = *pImage;
  // Converts a copy of the image struct, leaving the caller's own struct as it was.
  if (code == kOk) code = MR31ImgChunky2Plannar(&planar);
  std::array<MR31ReColorArg, kMaxJobs> jobs{};
  std::array<void*, kMaxJobs> args{};
  int32_t count = 0;
  int32_t row = 0;
  for (int32_t j = 0; code == kOk && j < n; ++j) {
    // Even band heights keep a chroma row from being shared by two jobs. Height 1082 over four
    // jobs gives 270, 270, 270 and 272; an odd last row falls in no band.
    const int32_t rows = ((pImage->i32Height - row) / (n - j)) & ~1;
    if (rows <= 0) continue;  // an empty band has nothing to do
    // Filled by count, not j, so skipped bands leave no gaps: height 4 with four workers yields
    // just two jobs. Each job has its own slice of the block as its memory manager.
    jobs[static_cast<size_t>(count)] =
        MR31ReColorArg{MR31JMemMgrCreate(block.get() + static_cast<size_t>(j) * kJobPoolBytes, kJobPoolBytes),
                       &planar,
                       0,
                       row,
                       pImage->i32Width,
                       row + rows,
                       &work,
                       lScale,
                       foundation,
                       ruddy,
                       u32Reference,
                       u32Target,
                       kOk};
    args[static_cast<size_t>(count)] = &jobs[static_cast<size_t>(count)];
    ++count;
    row += rows;
  }
  if (code == kOk && count > 0) {
    // The jobs point at locals of this function, so they must be finished when this call returns.
    // The first failure in band order becomes the result; other bands may already be recoloured.
    MR31DoWork_Parallel(pPool, MR31ReColorJob, args.data(), count);
    for (int32_t j = 0; j < count && code == kOk; ++j) code = jobs[static_cast<size_t>(j)].lResult;
  }
  // The managers live inside block, so they are destroyed before it goes out of scope.
  for (int32_t j = 0; j < count; ++j) MR31JMemMgrDestroy(jobs[static_cast<size_t>(j)].hMem);
  MR31MaskRelease(hMem, &work);
  return code;
}

}  // extern "C"
