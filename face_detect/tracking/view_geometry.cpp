/*
 * Places each view of the frame in input pixels and converts positions and sizes between a view
 * and the input image. The view comes from the context's lFrameMode, and quadrants also depend on
 * bFullDetect and the two quadrant indices. Both transforms take the quadrant origin from the same
 * function, so they agree with each other. The context must therefore still describe the frame
 * that the coordinates belong to.
 */
#include "face_detect/tracking/view_geometry.h"

#include <algorithm>

#include "portiva/offscreen.h"

namespace portiva::face_detect {
namespace {

// These formats store two pixels as one unit, so a view has to start on an even pixel.
bool IsPacked422(int32_t format) {
  return format == QSVL_FMT_YUYV || format == QSVL_FMT_UYVY || format == QSVL_FMT_NEGUYV422 ||
         format == QSVL_FMT_MONOUYV422;
}

}  // namespace

ViewOrigin QuadrantOrigin(const QMFPQF_CTX& ctx, int32_t quadrant) {
  const int32_t w = InputWidth(ctx);
  const int32_t h = InputHeight(ctx);
  const int32_t dw = ctx.pDetImg->width;
  const int32_t dh = ctx.pDetImg->height;
  const bool right = (quadrant & 2) != 0;
  const bool lower = (quadrant & 1) != 0;
  ViewOrigin origin{0, 0};
  if (ctx.lFormat == QSVL_FMT_I420 && ctx.lCropStep == 1024) {
    // Small planar frames are copied, aligned to the frame's edges.
    origin = {right ? w - dw : 0, lower ? h - dh : 0};
  } else {
    if (right) {
      if (ctx.lFormat == QSVL_FMT_RGB565 || ctx.lFormat == QSVL_FMT_BGR565) {
        origin.x = w >> 1;
      } else if (IsPacked422(ctx.lFormat)) {
        origin.x = (w >> 1) & ~1;  // the even pixel at or left of the middle
      } else {
        origin.x = (w + 1) >> 1;
      }
    }
    if (lower) origin.y = (h + 1) >> 1;
  }
  // The last origin at which the view still fits. For a 500-wide RGB888 frame and a 320-wide view
  // at step 1024, lastX is 180, so the right origin moves from 250 to 180.
  const int32_t lastX = w - ViewExtent(dw, ctx.lCropStep);
  const int32_t lastY = h - ViewExtent(dh, ctx.lCropStep);
  if (origin.x > lastX) origin.x = IsPacked422(ctx.lFormat) ? (lastX & ~1) : lastX;
  if (origin.y > lastY) origin.y = lastY;
  // A view larger than the frame makes the last origin negative, and it then starts at 0.
  origin.x = std::max(origin.x, 0);
  origin.y = std::max(origin.y, 0);
  return origin;
}

int32_t CurrentQuadrant(const QMFPQF_CTX& ctx) {
  const int32_t q = ctx.bFullDetect != 0 ? ctx.lQuadFull : ctx.lQuadLocal;
  // A negative index means no quadrant has been chosen yet and reads as quadrant 0.
  return q < 0 ? 0 : (q & 3);
}

bool MidViewFits(const QMFPQF_CTX& ctx) {
  return ctx.lMidX0 >= 0 && ctx.lMidY0 >= 0 &&
         ctx.lMidX0 + ViewExtent(ctx.pDetImg->width, ctx.lMidStep) <= InputWidth(ctx) &&
         ctx.lMidY0 + ViewExtent(ctx.pDetImg->height, ctx.lMidStep) <= InputHeight(ctx);
}

}  // namespace portiva::face_detect

using portiva::face_detect::MulQ10;

// Scales by the view's Q10 step, then adds its origin; a size has no origin to add. At step 2048
// and origin 40, x = 100 becomes 240.
void TransformDetectionCoordinatestoImageCoordinates(int32_t x, int32_t y, int32_t size, const QMFPQF_CTX* ctx,
                                                     int32_t* outX, int32_t* outY, int32_t* outSize) {
  namespace fd = portiva::face_detect;
  int32_t step = ctx->lFullStep;
  fd::ViewOrigin origin{0, 0};
  switch (ctx->lFrameMode) {
    case fd::kModeMid:
      step = ctx->lMidStep;
      origin = {ctx->lMidX0, ctx->lMidY0};
      break;
    case fd::kModeCrop:
      step = ctx->lCropStep;
      origin = {ctx->lCropX0, ctx->lCropY0};
      break;
    case fd::kModeQuadrant:
      step = ctx->lCropStep;
      origin = fd::QuadrantOrigin(*ctx, fd::CurrentQuadrant(*ctx));
      break;
    default:
      break;
  }
  *outX = origin.x + MulQ10(step, x);
  *outY = origin.y + MulQ10(step, y);
  *outSize = MulQ10(step, size);
}

// The reverse order: the origin comes off before scaling by the stored inverse step. With an
// inverse of 512 and origin 40, x = 240 becomes 100.
void TransformImageCoordinatestoDetectionCoordinates(int32_t x, int32_t y, int32_t size, const QMFPQF_CTX* ctx,
                                                     int32_t* outX, int32_t* outY, int32_t* outSize) {
  namespace fd = portiva::face_detect;
  int32_t inverse = ctx->lFullStepInv;
  fd::ViewOrigin origin{0, 0};
  switch (ctx->lFrameMode) {
    case fd::kModeMid:
      inverse = ctx->lMidStepInv;
      origin = {ctx->lMidX0, ctx->lMidY0};
      break;
    case fd::kModeCrop:
      inverse = ctx->lCropStepInv;
      origin = {ctx->lCropX0, ctx->lCropY0};
      break;
    case fd::kModeQuadrant:
      inverse = ctx->lCropStepInv;
      origin = fd::QuadrantOrigin(*ctx, fd::CurrentQuadrant(*ctx));
      break;
    default:
      break;
  }
  *outX = MulQ10(inverse, x - origin.x);
  *outY = MulQ10(inverse, y - origin.y);
  *outSize = MulQ10(inverse, size);
}
