// The skin soften entry: checks the two images against each other and the skin mask, makes sure the mask exists,
// runs auto skin tone when its levels ask for it, and then the soften road of the context's mode.
#include "platform/pooled.h"
#include "portiva/retouch.h"
#include "retouch/context/context.h"
#include "retouch/soften/video_soften.h"

namespace portiva::retouch {
namespace {

constexpr int32_t kNoWorkers = -1;
constexpr int32_t kNothingToDo = -1001;

// A level of zero or below counts as off. The third auto tone value is not looked at, so it cannot
// start any work by itself.
bool AnyLevel(const QMR_CONTEXT& c) {
  return c.white > 0 || c.ruddy > 0 || c.soften > 0 || c.black > 0 || c.foundation > 0 || c.contrast > 0 ||
         c.auto_tone[0] > 0 || c.auto_tone[1] > 0;
}

// Turns kNothingToDo into success for the caller; other codes pass through unchanged.
int32_t Reported(int32_t code) { return code == kNothingToDo ? kOk : code; }

// Divides with truncation, as BuildSkinMask does when it sizes the mask: at a scale of 4, a width
// of 642 needs a mask 160 wide. The scale must already be set, or this divides by zero.
bool FitsMask(const QMR_CONTEXT& c, const MR31Img& image) {
  return image.i32Width / c.mask_scale == c.mask.i32Width && image.i32Height / c.mask_scale == c.mask.i32Height;
}

}  // namespace
}  // namespace portiva::retouch

using namespace portiva::retouch;

extern "C" PORTIVA_API int32_t QMR_SkinSoften(QMR_HANDLE hHandle, const QMR_IMAGE* pSrc, QMR_IMAGE* pDst) {
  if (hHandle == nullptr || pSrc == nullptr || pDst == nullptr) return kNullArgument;
  QMR_CONTEXT& context = *hHandle;
  MR31Img source;
  MR31Img destination;
  QMR_TransToInteriorImgFmt(&source, pSrc);
  QMR_TransToInteriorImgFmt(&destination, pDst);
  // Compared before the rounding to even below, so widths of 641 and 640 are refused although both
  // would become 640.
  if (source.i32Width != destination.i32Width || source.i32Height != destination.i32Height) return kSizeMismatch;
  if (source.u32Format != destination.u32Format) return kUnknownFormat;
  // With every level off the call succeeds without writing the destination, and without needing
  // workers.
  if (!AnyLevel(context)) return kOk;
  if (context.workers == nullptr) return kNoWorkers;
  source.i32Width &= ~1;
  source.i32Height &= ~1;
  destination.i32Width &= ~1;
  destination.i32Height &= ~1;
  // With no image passed, a missing mask is built from the context's own image, not from pSrc; an
  // existing one is kept. This has to precede FitsMask, since building sets mask_scale.
  const int32_t mask_code = QMR_SkinMaskDetect(hHandle, nullptr, nullptr, nullptr);
  if (mask_code != kOk) return Reported(mask_code);
  if (!FitsMask(context, destination)) return kSizeMismatch;
  int32_t code = MR31ImgChunky2Plannar(&source);
  if (code == kOk) code = MR31ImgChunky2Plannar(&destination);
  if (code != kOk) return code;
  // Tone runs on the destination ahead of the soften step, and any code but kOk ends the call
  // here.
  if (context.auto_tone[0] > 0 || context.auto_tone[1] > 0) {
    code = MR31AutoSkinTone(context.pool, context.workers, &context.mask, context.mask_scale, context.rects,
                            context.face_count, &destination, context.auto_tone[0], context.auto_tone[1],
                            context.auto_tone[2], 0, context.auto_tone_mask, context.auto_tone_path,
                            &context.auto_tone_state);
    if (code != kOk) return Reported(code);
  }
  if ((context.mode & kModeVideo) != 0) return Reported(CleanSimpleByMask(context, source, destination));
  return Reported(MR31CleanByMask(hHandle, &source, &destination));
}
