// Slimmer face on the packed 4:2:2 and three-plane layouts, and the sharp-chin model every slim road shares.
// Pixels left and right of the region's centre line take their value from points further out, so the cheeks and
// the jaw move towards the centre line, more strongly on the chin side. The warp works in place: columns are
// visited from the centre outwards, and each source lies at or beyond the pixel being written.
#include <cstdint>

#include "portiva/reshape.h"
#include "reshape/geometry/q15.h"
#include "reshape/interface/offscreen_view.h"
#include "reshape/slim/slim_rows.h"

namespace portiva::reshape {
namespace {

using slim::Axes;
using slim::Chroma;
using slim::ProcessRow;
using slim::Profile;
using slim::Sampling;

constexpr int32_t kSlimModel = 1;
constexpr int32_t kScratchBytes = KLV_SCRATCH_BYTES;

void SharpChinMap(int32_t m, int32_t* x, int32_t* y, KLV_MODEL* model) { klvUpdateValueSharpChin(m, x, y, model); }

// The strength terms of the row kernels: A along the image's rows, B along its columns.
void StrengthTerms(const KLV_MODEL& m, int32_t orient, int32_t* A, int32_t* B) {
  // The row kernels multiply the main axis term by the inverse step themselves, A for orientations
  // 1 and 4 and B for 2 and 3, so that one is passed bare. The other term is used as it stands and
  // must carry the inverse step already; the shift leaves it a thirty-second of the strength.
  if (orient == 1 || orient == 4) {
    *A = m.lStrengthX;
    *B = Mul15(m.lStrengthY, m.lInvStepY) >> 5;
  } else {
    *A = Mul15(m.lStrengthX, m.lInvStepX) >> 5;
    *B = m.lStrengthY;
  }
}

// Walks the rows of the lower half from the centre down; each call also writes the mirror row.
template <class RowCall>
int32_t DriveRows(KLV_SLIM_ROW base, KLV_PROGRESS progress, void* param, int32_t range, RowCall call) {
  // Rows 0 and h - 1 are never visited: for h = 8, r runs over 4, 5, 6 and the mirror rows over 3,
  // 2, 1. A height of 2 or less leaves no row to move.
  const int32_t h = base.lHeight;
  if ((h >> 1) >= h - 1) return 0;
  // Progress is reported every h / 16 rows, so an image less than 16 rows high never calls back.
  int32_t countdown = h >> 4;
  // The range packs two signed 16-bit values, the start in the low half and the end in the high
  // half.
  const int32_t lo = static_cast<int16_t>(range & 0xFFFF);
  const int32_t hi = static_cast<int16_t>((range >> 16) & 0xFFFF);
  int32_t y = base.lStepY;
  // Rows must run outwards, because an in-place warp still needs the source pixels further out. y
  // starts one step from the centre, and the kernel takes that step off again when it forms the
  // row offset.
  for (int32_t r = h >> 1; r <= h - 2; ++r, y += base.lStepY) {
    base.lRow = r;
    base.lY = y;
    call(base);
    if (countdown > 0 && --countdown == 0) {
      countdown = h >> 4;
      // With a range of 0 to 100 and h = 160 the first report comes at r = 89 and is 100 * 18 /
      // 160 = 11. A nonzero answer ends the walk with 6, and the rows done so far stay written.
      if (progress != nullptr && progress(lo + ((hi - lo) * (2 * r - h)) / h, 0, param) != 0) return 6;
    }
  }
  return 0;
}

// Sets everything but the plane pointers and pitches, which stay null or zero until the caller
// fills them. The format must match the pixels, because the kernel takes the luma order from it.
KLV_SLIM_ROW RowBase(const KLV_MODEL& m, int32_t w, int32_t h, uint32_t format, int32_t orient) {
  KLV_SLIM_ROW row{};
  row.lWidth = w, row.lHeight = h, row.u32Format = format, row.lOrient = orient;
  row.lStepX = m.lStepX, row.lStepY = m.lStepY, row.lInvStepX = m.lInvStepX, row.lInvStepY = m.lInvStepY;
  StrengthTerms(m, orient, &row.lStrengthA, &row.lStrengthB);
  // Column j is paired with w - j, so for an even w the centre column is its own mirror. Stopping
  // before w - 1 leaves the luma of columns 0, 1 and w - 1 untouched.
  row.lFirstCol = w >> 1;
  row.lEndCol = w - 1;
  row.lFirstX = m.lStepX;
  return row;
}

}  // namespace
}  // namespace portiva::reshape

using namespace portiva;
using namespace portiva::reshape;

// Level 100 gives 3276800 / 125 = 26214, halved to 13107, which is 0.4 in Q15. Both axes get the
// same strength.
void klvInitSharpChin(int32_t level, KLV_MODEL* model) {
  if (model == nullptr) return;
  // Shifting as unsigned avoids a left shift of a negative signed value, which C++ before C++20
  // leaves undefined.
  model->lStrengthX = model->lStrengthY = (static_cast<int32_t>(static_cast<uint32_t>(level) << 15) / 125) >> 1;
}

// Either pointer may be null; the other value is still written.
void klvGetCenterSharpChin(int32_t* x, int32_t* y) {
  if (x != nullptr) *x = 0;
  if (y != nullptr) *y = 6554;  // the slim region starts a tenth of the frame's height below its top
}

// Here v plays the part of the squared radius in the row kernels. The pull (1 - v)(0.6 + y / 2)
// fades to nothing at v = 1, where x and y come back unchanged, so the warp meets the still image
// without a step. At v = 0, y = 0 and strength 0.4, x = 0.5 becomes 0.5 + 0.6 * 0.5 * 0.4 = 0.62.
// None of the three pointers may be null.
void klvUpdateValueSharpChin(int32_t v, int32_t* x, int32_t* y, KLV_MODEL* model) {
  const int32_t s0 = model->lStrengthX, s1 = model->lStrengthY;
  const int32_t y0 = *y, x0 = *x;
  const int32_t g = Mul15(kOne - v, 19661 + (y0 >> 1));
  const int32_t y1 = Mul15(y0, kOne + ((s1 - Mul15(s1, v)) >> 5));
  const int32_t x1 = x0 + Mul15(Mul15(g + kOne, x0) - x0, s0);
  *x = x1;
  *y = y1;
}

int32_t KLV_DoSlimmerFace(KLV_HANDLE* handle, QSVL_OFFSCREEN* src, QSVL_OFFSCREEN* dst, int32_t* rect) {
  if (handle == nullptr || src == nullptr) return 2;
  const int32_t level = handle->lLevelA;
  // A level of zero or less, or an image one pixel wide or high, counts as success with nothing
  // done.
  if (level <= 0 || src->i32Width <= 1 || src->i32Height <= 1) return 0;
  const uint32_t format = src->u32Format;
  // Strength and map go into the model first, because the table build below is given only the
  // handle and the orientation.
  klvInitSharpChin(level, handle->pModel);
  handle->pModel->fnUpdateValue = SharpChinMap;
  // The table is built only in video mode and for the formats IsNv accepts; a failed build ends
  // the call with its own code.
  if (handle->lMode == KLV_MODE_VIDEO && IsNv(format)) {
    const int32_t built = KLV_CreateDistortDataBuf(handle, handle->pModel->lOrient);
    if (built != 0) return built;
  }
  const KLV_DISTORT_TABLE& t = handle->stSlimTable;
  return klvCallForModel(handle->hMemMgr, handle->pModel, rect, src, dst, LumaStep(format), kSlimModel, handle->lMode,
                         level, format, t.pi16Table, t.pi16Start, t.pi16End, t.lCols, t.lRows, handle->hParallel,
                         handle->pDstBuffer, kScratchBytes);
}

// lScratchSize goes in as the size of the scratch buffer and comes out as the result code, so a
// record must have its size set again before it is run a second time.
int32_t thread_slimmer_face(void* record) {
  auto* t = static_cast<KLV_SLIMMER_FACE_TASK*>(record);
  if (t->lLevel < 1) {
    t->lScratchSize = 0;
    return 0;
  }
  t->lScratchSize = klvCallForModel(t->hMemMgr, t->pModel, t->pRect, t->pSrc, t->pDst, t->lStep, t->lModelNumber,
                                    t->lMode, t->lLevel, t->u32Format, t->pTable, t->pStarts, t->pEnds, t->lCols,
                                    t->lRows, t->pEngine, t->pScratch, t->lScratchSize);
  return t->lScratchSize;
}

// Packed 4:2:2: odd rows move luma only (First), even rows also copy chroma (Second). 0x501 moves luma along one
// axis; 0x506 along both.
void klvProcessOneRow_YUYV_SlimfaceFirst(const KLV_SLIM_ROW* r) {
  // One kernel serves both row parities: it tests the row number itself and carries chroma on even
  // rows only. First and Second therefore differ by the rows they are called for, not by what they
  // run.
  ProcessRow<Profile::kPlain, Axes::kHorizontal, Sampling::kLinear, Chroma::kPacked>(*r);
}
void klvProcessOneRow_YUYV_SlimfaceSecond(const KLV_SLIM_ROW* r) {
  ProcessRow<Profile::kPlain, Axes::kHorizontal, Sampling::kLinear, Chroma::kPacked>(*r);
}
void klvProcessOneRow_YUYV_SlimfaceFirst_90(const KLV_SLIM_ROW* r) {
  ProcessRow<Profile::kPlain, Axes::kVertical, Sampling::kLinear, Chroma::kPacked>(*r);
}
void klvProcessOneRow_YUYV_SlimfaceSecond_90(const KLV_SLIM_ROW* r) { klvProcessOneRow_YUYV_SlimfaceFirst_90(r); }
// The opposite turn needs no kernel of its own, since ProcessRow reads lOrient from the row and
// exchanges the two column factors for orientation 3.
void klvProcessOneRow_YUYV_SlimfaceFirst_270(const KLV_SLIM_ROW* r) { klvProcessOneRow_YUYV_SlimfaceFirst_90(r); }
void klvProcessOneRow_YUYV_SlimfaceSecond_270(const KLV_SLIM_ROW* r) { klvProcessOneRow_YUYV_SlimfaceFirst_90(r); }
void klvProcessOneRow_YVYU_SlimfaceFirst(const KLV_SLIM_ROW* r) {
  // The floored profile counts no squared radius as less than 0.6, so its falloff is at most 0.4,
  // where the plain one reaches 1 at the centre.
  ProcessRow<Profile::kFloored, Axes::kBoth, Sampling::kBilinear, Chroma::kPacked>(*r);
}
void klvProcessOneRow_YVYU_SlimfaceSecond(const KLV_SLIM_ROW* r) { klvProcessOneRow_YVYU_SlimfaceFirst(r); }
// The 90 and 270 degree kernels use the plain profile on both row parities, so odd and even rows do not comb.
void klvProcessOneRow_YVYU_SlimfaceFirst_90(const KLV_SLIM_ROW* r) {
  ProcessRow<Profile::kPlain, Axes::kBoth, Sampling::kBilinear, Chroma::kPacked>(*r);
}
void klvProcessOneRow_YVYU_SlimfaceSecond_90(const KLV_SLIM_ROW* r) { klvProcessOneRow_YVYU_SlimfaceFirst_90(r); }
void klvProcessOneRow_YVYU_SlimfaceFirst_270(const KLV_SLIM_ROW* r) { klvProcessOneRow_YVYU_SlimfaceFirst_90(r); }
void klvProcessOneRow_YVYU_SlimfaceSecond_270(const KLV_SLIM_ROW* r) { klvProcessOneRow_YVYU_SlimfaceFirst_90(r); }

// byteOrder only picks the kernel, while the kernel takes the luma order from u32Format, so the
// two must agree: 1 goes with QSVL_FMT_Y1VY0U. An orientation outside 1 to 4 leaves the rows
// unwritten.
void klvProcessOneRow_YUVChunky_Slimface(const KLV_SLIM_ROW* r, int32_t byteOrder) {
  const bool odd = (r->lRow & 1) != 0;
  switch (r->lOrient) {
    case 1:
    case 4:
      if (byteOrder == 1) {
        odd ? klvProcessOneRow_YVYU_SlimfaceFirst(r) : klvProcessOneRow_YVYU_SlimfaceSecond(r);
      } else {
        odd ? klvProcessOneRow_YUYV_SlimfaceFirst(r) : klvProcessOneRow_YUYV_SlimfaceSecond(r);
      }
      break;
    case 2:
      if (byteOrder == 1) {
        odd ? klvProcessOneRow_YVYU_SlimfaceFirst_90(r) : klvProcessOneRow_YVYU_SlimfaceSecond_90(r);
      } else {
        odd ? klvProcessOneRow_YUYV_SlimfaceFirst_90(r) : klvProcessOneRow_YUYV_SlimfaceSecond_90(r);
      }
      break;
    case 3:
      if (byteOrder == 1) {
        odd ? klvProcessOneRow_YVYU_SlimfaceFirst_270(r) : klvProcessOneRow_YVYU_SlimfaceSecond_270(r);
      } else {
        odd ? klvProcessOneRow_YUYV_SlimfaceFirst_270(r) : klvProcessOneRow_YUYV_SlimfaceSecond_270(r);
      }
      break;
    default:
      break;
  }
}

// Every format other than QSVL_FMT_I422H is handled as 4:2:0. There a chroma row serves two luma
// rows, so the kernel writes chroma only when the mirror row is odd: with h = 8, r = 4 and 6 fill
// chroma rows 2 and 3 and, through mirrors 3 and 1, rows 1 and 0.
void klvProcessOneRow_YUVPlanar_Slimface_0(const KLV_SLIM_ROW* r) {
  if (r->u32Format == QSVL_FMT_I422H) {
    ProcessRow<Profile::kFloored, Axes::kBoth, Sampling::kBilinear, Chroma::kPlanar422>(*r);
  } else {
    ProcessRow<Profile::kFloored, Axes::kBoth, Sampling::kBilinear, Chroma::kPlanar420>(*r);
  }
}
// Differs from the upright kernel only in the falloff, which here rises to its full value at the
// centre.
void klvProcessOneRow_YUVPlanar_Slimface_90(const KLV_SLIM_ROW* r) {
  if (r->u32Format == QSVL_FMT_I422H) {
    ProcessRow<Profile::kPlain, Axes::kBoth, Sampling::kBilinear, Chroma::kPlanar422>(*r);
  } else {
    ProcessRow<Profile::kPlain, Axes::kBoth, Sampling::kBilinear, Chroma::kPlanar420>(*r);
  }
}
void klvProcessOneRow_YUVPlanar_Slimface_270(const KLV_SLIM_ROW* r) { klvProcessOneRow_YUVPlanar_Slimface_90(r); }

// Orientation 4 shares the kernel of orientation 1, which exchanges its two row factors on reading
// lOrient.
void klvProcessOneRow_YUVPlanar_Slimface(const KLV_SLIM_ROW* r) {
  switch (r->lOrient) {
    case 1:
    case 4:
      klvProcessOneRow_YUVPlanar_Slimface_0(r);
      break;
    case 2:
      klvProcessOneRow_YUVPlanar_Slimface_90(r);
      break;
    case 3:
      klvProcessOneRow_YUVPlanar_Slimface_270(r);
      break;
    default:
      break;
  }
}

// A null model or source returns 0 with nothing done, and a null dst makes the kernel write back
// into src. Any other dst must already hold the image, because the border and the pixels outside
// the warp's unit radius are not written to it.
int32_t klvDistortSlimface_YUVChunky(hMemMgr pool, KLV_MODEL* model, uint8_t* src, int32_t w, int32_t h,
                                     int32_t srcPitch, uint8_t* dst, int32_t dstPitch, int32_t orient,
                                     int32_t byteOrder, KLV_PROGRESS progress, void* param, int32_t range) {
  (void)pool;
  if (model == nullptr || src == nullptr) return 0;
  KLV_SLIM_ROW base = RowBase(*model, w, h, byteOrder == 1 ? QSVL_FMT_Y1VY0U : QSVL_FMT_YUYV, orient);
  base.pSrcY = src, base.lSrcPitchY = srcPitch;
  base.pDstY = dst, base.lDstPitchY = dstPitch;
  return DriveRows(base, progress, param, range,
                   [byteOrder](const KLV_SLIM_ROW& row) { klvProcessOneRow_YUVChunky_Slimface(&row, byteOrder); });
}

int32_t klvDistortSlimface_YUVPlanar(hMemMgr pool, KLV_MODEL* model, uint8_t* srcY, int32_t pitchY, uint8_t* srcU,
                                     uint8_t* srcV, int32_t pitchUV, int32_t w, int32_t h, uint32_t format,
                                     uint8_t* dstY, int32_t dstPitchY, uint8_t* dstU, uint8_t* dstV, int32_t dstPitchUV,
                                     int32_t orient, KLV_PROGRESS progress, void* param, int32_t range) {
  (void)pool;
  if (model == nullptr || srcY == nullptr || srcU == nullptr || srcV == nullptr) return 0;
  KLV_SLIM_ROW base = RowBase(*model, w, h, format, orient);
  base.pSrcY = srcY, base.lSrcPitchY = pitchY, base.pSrcUV = srcU, base.pSrcV = srcV, base.lSrcPitchUV = pitchUV;
  // The luma pointer alone decides. When it is null the destination chroma is ignored and the warp
  // runs in place; when it is set, dstU and dstV must be valid too, since the kernel then writes
  // all three planes there.
  if (dstY != nullptr) {
    base.pDstY = dstY, base.lDstPitchY = dstPitchY, base.pDstUV = dstU, base.pDstV = dstV;
    base.lDstPitchUV = dstPitchUV;
  }
  return DriveRows(base, progress, param, range,
                   [](const KLV_SLIM_ROW& row) { klvProcessOneRow_YUVPlanar_Slimface(&row); });
}
