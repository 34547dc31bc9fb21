#include "face_detect/tracking/frame_views.h"

#include <algorithm>
#include <cstring>

#include "face_detect/image/frame_pixels.h"
#include "face_detect/image/frame_zoom.h"
#include "face_detect/image/skin_range.h"
#include "face_detect/tracking/view_geometry.h"
#include "portiva/offscreen.h"

namespace portiva::face_detect {
namespace {

// Where a view samples the frame.
struct Region {
  int32_t ox, oy;  // input pixel of view pixel (0, 0)
  int32_t step;    // Q10 input pixels per view pixel
};

Region RegionOf(const QMFPQF_CTX& ctx) {
  switch (ctx.lFrameMode) {
    case kModeMid:
      return {ctx.lMidX0, ctx.lMidY0, ctx.lMidStep};
    case kModeCrop:
      return {ctx.lCropX0, ctx.lCropY0, ctx.lCropStep};
    case kModeQuadrant: {
      const ViewOrigin o = QuadrantOrigin(ctx, CurrentQuadrant(ctx));
      return {o.x, o.y, ctx.lCropStep};
    }
    default:
      return {0, 0, ctx.lFullStep};
  }
}

struct Planes {
  qfImage* y;
  qfImage* u;
  qfImage* v;
};

uint8_t* RowOf(const qfImage* image, int32_t y) { return image->data + static_cast<ptrdiff_t>(y) * image->widthStep; }

template <class Luma>
void SampleLuma(qfImage* dst, const uint8_t* src, int32_t pitch, const Region& r) {
  ZoomLumaPlane<Luma>(dst->data, dst->widthStep, src, pitch, r.ox, r.oy, r.step, dst->width, dst->height);
}

// Chroma of RGB frames on odd view rows (even rows for 16-bit pixels).
template <class Pixels>
void SampleRgbChroma(const Planes& p, const uint8_t* src, int32_t pitch, const Region& r, int32_t rowParity,
                     RgbChroma rule) {
  ZoomRgbChroma<Pixels>({p.u->data, p.v->data, p.u->widthStep, p.u->width, p.y->height, rowParity, rule}, src, pitch,
                        r.ox, r.oy, r.step);
}

// The chroma zoom of three-plane frames, with the skin test of the chroma zooms on mask bytes below 2 when a mask is
// given. Unlike the exported ZoomYUV420UV and ZoomYUV422HUV, which read both planes with one pitch, it reads each
// plane with its own: a frame whose V plane has a pitch of its own (or a shorter one) is read with that pitch.
void SampleChromaPlanes(const Planes& p, const ChromaSource& c, int32_t step, qfImage* mask) {
  ZoomChroma(c,
             {p.u->data, p.v->data, p.u->widthStep, p.u->width, p.u->height, mask != nullptr ? mask->data : nullptr,
              mask != nullptr ? mask->widthStep : 0},
             2 * step);
}

// The exported chroma zooms of an interleaved plane, plain and with the skin test.
using InterleavedZoom = void (*)(uint8_t*, uint8_t*, int32_t, int32_t, const uint8_t*, int32_t, int32_t, int32_t);
using InterleavedSkinZoom = void (*)(uint8_t*, uint8_t*, int32_t, uint8_t*, const uint8_t*, int32_t, int32_t, int32_t,
                                     int32_t, int32_t);

// Samples the view's luma and chroma of one frame format. mask: the search mask when the chroma zoom of a planar
// format is to test skin on it, else null.
class ViewSampler {
 public:
  ViewSampler(const FrameSource& source, const Planes& planes, const Region& region)
      : src_(source), p_(planes), r_(region), plane_(FramePlane0(source)) {}

  // Luma of every format; packed 4:2:2 frames give their chroma with it.
  bool Luma() {
    switch (static_cast<int32_t>(src_.format)) {
      case QSVL_FMT_RGB565:
        SampleLuma<RgbLuma<R5G6B5Pixels>>(p_.y, plane_.data, plane_.pitch, r_);
        return true;
      case QSVL_FMT_BGR565:
        SampleLuma<RgbLuma<B5G6R5Pixels>>(p_.y, plane_.data, plane_.pitch, r_);
        return true;
      case QSVL_FMT_BGR888:
        SampleLuma<RgbLuma<B8G8R8Pixels>>(p_.y, plane_.data, plane_.pitch, r_);
        return true;
      case QSVL_FMT_RGB888:
        SampleLuma<RgbLuma<R8G8B8Pixels>>(p_.y, plane_.data, plane_.pitch, r_);
        return true;
      case QSVL_FMT_BGRA8888:
        SampleLuma<RgbLuma<B8G8R8A8Pixels>>(p_.y, plane_.data, plane_.pitch, r_);
        return true;
      case QSVL_FMT_YUYV:
        PackedZoom(ZoomYUV_YUV422);
        return true;
      case QSVL_FMT_UYVY:
        PackedZoom(ZoomYUV_UYV422);
        return true;
      case QSVL_FMT_MONOUYV422:
        PackedZoom(ZoomYUV_MONOUYV422);
        return true;
      case QSVL_FMT_NEGUYV422:
        PackedZoom(ZoomYUV_NEGUYV422);
        return true;
      case QSVL_FMT_I420:
      case QSVL_FMT_I422H:
      case QSVL_FMT_NV12:
      case QSVL_FMT_NV21:
      case QSVL_FMT_LPI422H:
        ZoomYUV420Y(p_.y->data, plane_.pitch, r_.step, p_.y->widthStep,
                    plane_.data + static_cast<ptrdiff_t>(r_.oy) * plane_.pitch + r_.ox, p_.y->width, p_.y->height);
        return true;
      default:
        return false;
    }
  }

  // RGB formats: the chroma that comes with the luma. Packed 4:2:2 formats took it with the luma; planar formats
  // take it in PlanarChroma.
  void PackedChroma(RgbChroma rule565) {
    switch (static_cast<int32_t>(src_.format)) {
      case QSVL_FMT_RGB565:
        SampleRgbChroma<R5G6B5Pixels>(p_, plane_.data, plane_.pitch, r_, 0, RgbChroma::kFromLuma);
        break;
      case QSVL_FMT_BGR565:
        SampleRgbChroma<B5G6R5Pixels>(p_, plane_.data, plane_.pitch, r_, 0, rule565);
        break;
      case QSVL_FMT_BGR888:
        SampleRgbChroma<B8G8R8Pixels>(p_, plane_.data, plane_.pitch, r_, 1, RgbChroma::kFromLuma);
        break;
      case QSVL_FMT_RGB888:
        SampleRgbChroma<R8G8B8Pixels>(p_, plane_.data, plane_.pitch, r_, 1, RgbChroma::kFromLuma);
        break;
      case QSVL_FMT_BGRA8888:
        SampleRgbChroma<B8G8R8A8Pixels>(p_, plane_.data, plane_.pitch, r_, 1, RgbChroma::kFromLuma);
        break;
      default:
        break;
    }
  }

  void PlanarChroma(qfImage* mask) {
    const QMFPQF_IMAGE* frame = src_.record;
    const auto pitch1 = static_cast<int32_t>(frame->pitch[1]);
    const auto pitch2 = static_cast<int32_t>(frame->pitch[2]);
    const int32_t cx = r_.ox >> 1;
    switch (static_cast<int32_t>(src_.format)) {
      case QSVL_FMT_NV12:
        Interleaved(ZoomLPYIUV420UV, ZoomLPYIUV420UV_WithSkin, TwoPlaneRow420(), mask);
        break;
      case QSVL_FMT_NV21:
        Interleaved(ZoomLPYUV420UV, ZoomLPYUV420UV_WithSkin, TwoPlaneRow420(), mask);
        break;
      case QSVL_FMT_LPI422H:
        Interleaved(ZoomLPYIUV422UV, ZoomLPYIUV422UV_WithSkin, r_.oy, mask);
        break;
      case QSVL_FMT_I420:
        SampleChromaPlanes(p_,
                           {frame->plane[1] + static_cast<ptrdiff_t>(r_.oy >> 1) * pitch1 + cx,
                            frame->plane[2] + static_cast<ptrdiff_t>(r_.oy >> 1) * pitch2 + cx, pitch1, pitch2, true,
                            ChromaRows::k420},
                           r_.step, mask);
        break;
      case QSVL_FMT_I422H:
        SampleChromaPlanes(p_,
                           {frame->plane[1] + static_cast<ptrdiff_t>(r_.oy) * pitch1 + cx,
                            frame->plane[2] + static_cast<ptrdiff_t>(r_.oy) * pitch2 + cx, pitch1, pitch2, true,
                            ChromaRows::kPlanar422},
                           r_.step, mask);
        break;
      default:
        break;
    }
  }

 private:
  // Packed 4:2:2 frames start at the even pixel at or left of the origin.
  void PackedZoom(void (*zoom)(uint8_t*, uint8_t*, uint8_t*, int32_t, int32_t, int32_t, const uint8_t*, int32_t,
                               int32_t, int32_t)) {
    const uint8_t* origin =
        plane_.data + static_cast<ptrdiff_t>(r_.oy) * plane_.pitch + 2 * static_cast<ptrdiff_t>(r_.ox & ~1);
    zoom(p_.y->data, p_.u->data, p_.v->data, plane_.pitch, r_.step, p_.y->widthStep, origin, p_.y->width, p_.y->height,
         p_.u->widthStep);
  }

  // The chroma row of a two-plane 4:2:0 view's origin: the crop view rounds up.
  int32_t TwoPlaneRow420() const { return src_.frameMode == kModeCrop ? (r_.oy + 1) >> 1 : r_.oy >> 1; }

  void Interleaved(InterleavedZoom plain, InterleavedSkinZoom withSkin, int32_t row, qfImage* mask) {
    const QMFPQF_IMAGE* frame = src_.record;
    const auto pitch = static_cast<int32_t>(frame->pitch[1]);
    const uint8_t* origin =
        frame->plane[1] + static_cast<ptrdiff_t>(row) * pitch + 2 * static_cast<ptrdiff_t>(r_.ox >> 1);
    if (mask == nullptr) {
      plain(p_.u->data, p_.v->data, 2 * r_.step, p_.u->widthStep, origin, p_.u->width, p_.u->height, pitch);
    } else {
      withSkin(p_.u->data, p_.v->data, 2 * r_.step, mask->data, origin, p_.u->width, p_.u->height, pitch,
               p_.u->widthStep, mask->widthStep);
    }
  }

  FrameSource src_;
  Planes p_;
  Region r_;
  FramePlane plane_;
};

void FillMask(qfImage* mask, uint8_t value) {
  std::memset(mask->data, value, static_cast<size_t>(mask->height) * static_cast<size_t>(mask->widthStep));
}

// Marks each track's area with its label k + 2.
void LabelTracks(const QMFPQF_CTX& ctx, const QMFPQF_TRACKS& tracks) {
  qfImage* mask = ctx.pSearchMask;
  for (int32_t k = 0; k < tracks.lTrackCount; ++k) {
    const int32_t* r = tracks.prcRect[k];
    const int32_t w = r[2] - r[0] + 1;
    int32_t cx = 0, cy = 0, s = 0;
    TransformImageCoordinatestoDetectionCoordinates(r[0] + (w >> 1), r[1] + (w >> 1), w, &ctx, &cx, &cy, &s);
    const int32_t h = s >> 1;
    const int32_t x0 = std::max((cx - h) >> 1, 0);
    const int32_t x1 = std::min((cx + h) >> 1, mask->width - 1);
    const int32_t y0 = std::max((cy - h) >> 1, 0);
    const int32_t y1 = std::min((cy + h) >> 1, mask->height - 1);
    if (x0 > x1) continue;
    for (int32_t y = y0; y <= y1; ++y) {
      std::memset(RowOf(mask, y) + x0, (k + 2) & 255, static_cast<size_t>(x1) - static_cast<size_t>(x0) + 1);
    }
  }
}

// The image-mask skin tests: per group of four mask pixels whose first is not a track label, the pixels whose chroma
// fails are cleared; the last width mod 4 pixels of a row are cleared.
template <class Test>
void ImageMask(const qfImage* u, const qfImage* v, qfImage* mask, Test passes) {
  const int32_t groups = mask->width & ~3;
  for (int32_t y = 0; y < mask->height; ++y) {
    const uint8_t* cu = RowOf(u, y);
    const uint8_t* cv = RowOf(v, y);
    uint8_t* m = RowOf(mask, y);
    for (int32_t x = 0; x < groups; x += 4) {
      if (m[x] > 1) continue;
      for (int32_t k = x; k < x + 4; ++k) {
        if (!passes(cu[k], cv[k])) m[k] = 0;
      }
    }
    for (int32_t x = groups; x < mask->width; ++x) m[x] = 0;
  }
}

}  // namespace

FrameSource SourceOf(const QMFPQF_CTX& ctx) {
  const auto format = static_cast<uint32_t>(ctx.lFormat);
  const bool planar = IsPlanarFormat(format);
  return {format, planar ? static_cast<const QMFPQF_IMAGE*>(static_cast<const void*>(ctx.pInputImg->data)) : nullptr,
          planar ? nullptr : ctx.pInputImg->data, ctx.pInputImg->widthStep, ctx.lFrameMode};
}

FramePlane FramePlane0(const FrameSource& source) {
  if (IsPlanarFormat(source.format)) return {source.record->plane[0], static_cast<int32_t>(source.record->pitch[0])};
  return {source.pixels, source.pitch};
}

bool BuildFrameView(QMFPQF_CTX* ctx, const QMFPQF_TRACKS* tracks) {
  const Region region = RegionOf(*ctx);
  const Planes planes{ctx->pDetImg, ctx->pDetU, ctx->pDetV};
  ViewSampler sampler(SourceOf(*ctx), planes, region);
  const int32_t format = ctx->lFormat;
  const bool planar = IsPlanarFormat(static_cast<uint32_t>(format));
  const bool fullFrameMode = ctx->lFrameMode == kModeFull;
  if (!sampler.Luma()) return false;
  if (!planar) sampler.PackedChroma(fullFrameMode ? RgbChroma::kDirect : RgbChroma::kFromLuma);
  if (ctx->bFullDetect == 0) {
    if (planar && fullFrameMode) sampler.PlanarChroma(nullptr);
    return true;
  }
  qfImage* mask = ctx->pSearchMask;
  const bool full = tracks->lTrackCount == ctx->lMaxFace && (ctx->bKeepFaces != 0 || ctx->lOutPriority == 0);
  FillMask(mask, full ? 0 : 1);
  LabelTracks(*ctx, *tracks);
  if (full) {
    if (planar && fullFrameMode) sampler.PlanarChroma(nullptr);
    return true;
  }
  // Small I420 frames in the crop and quadrant views take the image-mask tests, like the packed formats.
  const bool planarZoomTest = planar && !(format == QSVL_FMT_I420 && ctx->lFrameMode >= kModeCrop);
  if (planarZoomTest) {
    sampler.PlanarChroma(mask);
  } else {
    if (planar) sampler.PlanarChroma(nullptr);
    if (format == QSVL_FMT_MONOUYV422) {
      CreateImageMask_MONOUYV422(&ctx->pDetU->widthStep, ctx->pDetU->data, &ctx->pDetV->widthStep, ctx->pDetV->data,
                                 mask);
    } else if (ctx->lMaskPhase != 0) {
      fpqf_CreateImagefineMask(ctx->pDetU, ctx->pDetV, mask);
    } else {
      fpqf_CreateImageMask(ctx->pDetU, ctx->pDetV, mask);
    }
  }
  return true;
}

bool BuildFullViewCopy(QMFPQF_CTX* ctx) {
  FrameSource source = SourceOf(*ctx);
  source.frameMode = kModeFull;
  return SampleWholeFrame(source, ctx->lFullStep, ctx->pFullY, ctx->pFullU, ctx->pFullV);
}

bool SampleWholeFrame(const FrameSource& source, int32_t step, qfImage* y, qfImage* u, qfImage* v) {
  ViewSampler sampler(source, {y, u, v}, {0, 0, step});
  if (!sampler.Luma()) return false;
  if (IsPlanarFormat(source.format)) {
    sampler.PlanarChroma(nullptr);
  } else {
    sampler.PackedChroma(RgbChroma::kDirect);
  }
  return true;
}

}  // namespace portiva::face_detect

namespace fd = portiva::face_detect;

void fpqf_CreateImagefineMask(const qfImage* u, const qfImage* v, qfImage* mask) {
  fd::ImageMask(u, v, mask,
                [](uint8_t cu, uint8_t cv) { return fd::SkinRange(cu - 128, cv - 128, fd::kFineMaskSkinThreshold); });
}

void fpqf_CreateImageMask(const qfImage* u, const qfImage* v, qfImage* mask) {
  fd::ImageMask(u, v, mask, [](uint8_t cu, uint8_t cv) { return 40 * cv - 48 * cu >= -480; });
}
