#include "face_detect/tracking/frame_views.h"

#include <cstring>

#include "face_detect/tracking/frame_pixels.h"
#include "face_detect/tracking/local_redetection.h"
#include "face_detect/tracking/view_geometry.h"
#include "portiva/offscreen.h"

namespace portiva::face_detect {
namespace {

int32_t Max(int32_t a, int32_t b) { return a > b ? a : b; }
int32_t Min(int32_t a, int32_t b) { return a < b ? a : b; }

// Thresholds of the skin tests: the fine image mask, the chroma zooms, the grey 4:2:2 layout.
constexpr int32_t kFineSkin = 4225;
constexpr int32_t kZoomSkin = 0;
constexpr int32_t kMonoSkin = -8225;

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

constexpr int32_t Sample(int32_t i, int32_t step) { return (512 + i * step) >> 10; }
constexpr int32_t SampleChroma(int32_t i, int32_t chromaStep) { return (512 + i * chromaStep) >> 11; }

uint8_t* RowOf(const qfImage* image, int32_t y) { return image->data + static_cast<ptrdiff_t>(y) * image->widthStep; }

template <class Luma>
void SampleLuma(qfImage* dst, const uint8_t* src, int32_t pitch, const Region& r) {
  ZoomLumaPlane<Luma>(dst->data, dst->widthStep, src, pitch, r.ox, r.oy, r.step, dst->width, dst->height);
}

// Chroma of packed 4:2:2 frames, on odd view rows, one sample per pair of view pixels. A UYVY frame takes
// macro-pixel (512 + k step) >> 10 of the row, a YUYV frame the one holding pixel (512 + 2 k step) >> 10.
struct UyvyChroma {
  static constexpr int32_t kU = 0, kV = 2;
  static constexpr bool kInverted = false;
  static int32_t MacroPixel(int32_t ox, int32_t k, int32_t step) { return (ox >> 1) + Sample(k, step); }
};
struct InvertedUyvyChroma : UyvyChroma {
  static constexpr bool kInverted = true;
};
struct YuyvChroma {
  static constexpr int32_t kU = 1, kV = 3;
  static constexpr bool kInverted = false;
  static int32_t MacroPixel(int32_t ox, int32_t k, int32_t step) { return (ox + Sample(2 * k, step)) >> 1; }
};

template <class Chroma>
void SamplePackedChroma(const Planes& p, const uint8_t* src, int32_t pitch, const Region& r) {
  for (int32_t y = 1; y < p.y->height; y += 2) {
    const uint8_t* row = src + static_cast<ptrdiff_t>(r.oy + Sample(y, r.step)) * pitch;
    uint8_t* u = RowOf(p.u, y >> 1);
    uint8_t* v = RowOf(p.v, y >> 1);
    for (int32_t k = 0; k < p.u->width; ++k) {
      const uint8_t* m = row + 4 * static_cast<ptrdiff_t>(Chroma::MacroPixel(r.ox, k, r.step));
      u[k] = Chroma::kInverted ? static_cast<uint8_t>(255 - m[Chroma::kU]) : m[Chroma::kU];
      v[k] = Chroma::kInverted ? static_cast<uint8_t>(255 - m[Chroma::kV]) : m[Chroma::kV];
    }
  }
}

// Chroma of RGB frames on odd view rows (even rows for 16-bit pixels).
template <class Pixels>
void SampleRgbChroma(const Planes& p, const uint8_t* src, int32_t pitch, const Region& r, int32_t rowParity,
                     RgbChroma rule) {
  ZoomRgbChroma<Pixels>({p.u->data, p.v->data, p.u->widthStep, p.u->width, p.y->height, rowParity, rule}, src, pitch,
                        r.ox, r.oy, r.step);
}

// Chroma planes of planar and two-plane frames.
enum class ChromaPlanes { kInterleavedUV, kInterleavedVU, kSeparate };
enum class ChromaRows { k420, k422Interleaved, k422Planar };

struct ChromaSource {
  const uint8_t* first;   // U plane, or the interleaved plane
  const uint8_t* second;  // V plane
  int32_t pitch;
  int32_t pitch2;
  ChromaPlanes planes;
  ChromaRows rows;
};

// The planar chroma zoom at chroma step 2 step, with the skin test of the chroma zooms on mask bytes below 2 when a
// mask is given.
void SamplePlanarChroma(const Planes& p, const ChromaSource& c, int32_t step, qfImage* mask) {
  const int32_t sc = 2 * step;
  for (int32_t y = 0; y < p.u->height; ++y) {
    int32_t cy = SampleChroma(y, sc);
    if (c.rows == ChromaRows::k422Interleaved) cy = SampleChroma(2 * y, sc);
    if (c.rows == ChromaRows::k422Planar) cy = SampleChroma(2 * y + 1, sc);
    const uint8_t* first = c.first + static_cast<ptrdiff_t>(cy) * c.pitch;
    const uint8_t* second = c.second + static_cast<ptrdiff_t>(cy) * c.pitch2;
    uint8_t* u = RowOf(p.u, y);
    uint8_t* v = RowOf(p.v, y);
    uint8_t* m = mask != nullptr ? RowOf(mask, y) : nullptr;
    for (int32_t x = 0; x < p.u->width; ++x) {
      const int32_t cx = SampleChroma(x, sc);
      switch (c.planes) {
        case ChromaPlanes::kInterleavedUV:
          u[x] = first[2 * cx];
          v[x] = first[2 * cx + 1];
          break;
        case ChromaPlanes::kInterleavedVU:
          u[x] = first[2 * cx + 1];
          v[x] = first[2 * cx];
          break;
        default:
          u[x] = first[cx];
          v[x] = second[cx];
          break;
      }
      if (m != nullptr && m[x] < 2 && !SkinRange(u[x] - 128, v[x] - 128, kZoomSkin)) m[x] = 0;
    }
  }
}

bool IsPlanarFormat(int32_t format) {
  return format == QSVL_FMT_I420 || format == QSVL_FMT_I422H || format == QSVL_FMT_NV12 || format == QSVL_FMT_NV21 ||
         format == QSVL_FMT_LPI422H;
}

// Samples the view's luma and chroma of one frame format. mask: the search mask when the chroma zoom of a planar
// format is to test skin on it, else null.
class ViewSampler {
 public:
  ViewSampler(const FrameSource& source, const Planes& planes, const Region& region)
      : src_(source), p_(planes), r_(region), plane_{source.pixels, source.pitch} {
    if (IsPlanarFormat(static_cast<int32_t>(source.format))) {
      plane_ = {source.record->plane[0], static_cast<int32_t>(source.record->pitch[0])};
    }
  }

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
        SampleLuma<YuyvLuma>(p_.y, plane_.data, plane_.pitch, {r_.ox & ~1, r_.oy, r_.step});
        return true;
      case QSVL_FMT_UYVY:
      case QSVL_FMT_MONOUYV422:
        SampleLuma<UyvyLuma>(p_.y, plane_.data, plane_.pitch, {r_.ox & ~1, r_.oy, r_.step});
        return true;
      case QSVL_FMT_NEGUYV422:
        SampleLuma<InvertedUyvyLuma>(p_.y, plane_.data, plane_.pitch, {r_.ox & ~1, r_.oy, r_.step});
        return true;
      case QSVL_FMT_I420:
      case QSVL_FMT_I422H:
      case QSVL_FMT_NV12:
      case QSVL_FMT_NV21:
      case QSVL_FMT_LPI422H:
        SampleLuma<PlaneLuma>(p_.y, plane_.data, plane_.pitch, r_);
        return true;
      default:
        return false;
    }
  }

  // Packed and RGB formats: the chroma that comes with the luma. Planar formats: nothing here (PlanarChroma).
  void PackedChroma(RgbChroma rule565) {
    const Region even{r_.ox & ~1, r_.oy, r_.step};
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
      case QSVL_FMT_YUYV:
        SamplePackedChroma<YuyvChroma>(p_, plane_.data, plane_.pitch, even);
        break;
      case QSVL_FMT_UYVY:
      case QSVL_FMT_MONOUYV422:
        SamplePackedChroma<UyvyChroma>(p_, plane_.data, plane_.pitch, even);
        break;
      case QSVL_FMT_NEGUYV422:
        SamplePackedChroma<InvertedUyvyChroma>(p_, plane_.data, plane_.pitch, even);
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
    ChromaSource c{};
    switch (static_cast<int32_t>(src_.format)) {
      case QSVL_FMT_NV12:
      case QSVL_FMT_NV21: {
        const int32_t cy = src_.frameMode == kModeCrop ? (r_.oy + 1) >> 1 : r_.oy >> 1;
        c = {frame->plane[1] + static_cast<ptrdiff_t>(cy) * pitch1 + 2 * cx,
             nullptr,
             pitch1,
             0,
             src_.format == QSVL_FMT_NV12 ? ChromaPlanes::kInterleavedUV : ChromaPlanes::kInterleavedVU,
             ChromaRows::k420};
        break;
      }
      case QSVL_FMT_LPI422H:
        c = {frame->plane[1] + static_cast<ptrdiff_t>(r_.oy) * pitch1 + 2 * cx,
             nullptr,
             pitch1,
             0,
             ChromaPlanes::kInterleavedUV,
             ChromaRows::k422Interleaved};
        break;
      case QSVL_FMT_I420:
        c = {frame->plane[1] + static_cast<ptrdiff_t>(r_.oy >> 1) * pitch1 + cx,
             frame->plane[2] + static_cast<ptrdiff_t>(r_.oy >> 1) * pitch2 + cx,
             pitch1,
             pitch2,
             ChromaPlanes::kSeparate,
             ChromaRows::k420};
        break;
      case QSVL_FMT_I422H:
        c = {frame->plane[1] + static_cast<ptrdiff_t>(r_.oy) * pitch1 + cx,
             frame->plane[2] + static_cast<ptrdiff_t>(r_.oy) * pitch2 + cx,
             pitch1,
             pitch2,
             ChromaPlanes::kSeparate,
             ChromaRows::k422Planar};
        break;
      default:
        return;
    }
    SamplePlanarChroma(p_, c, r_.step, mask);
  }

 private:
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
    const int32_t x0 = Max((cx - h) >> 1, 0);
    const int32_t x1 = Min((cx + h) >> 1, mask->width - 1);
    const int32_t y0 = Max((cy - h) >> 1, 0);
    const int32_t y1 = Min((cy + h) >> 1, mask->height - 1);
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

void MonoMask(const qfImage* u, const qfImage* v, qfImage* mask) {
  const int32_t groups = mask->width & ~3;
  for (int32_t y = 0; y < mask->height; ++y) {
    const uint8_t* cu = RowOf(u, y);
    const uint8_t* cv = RowOf(v, y);
    uint8_t* m = RowOf(mask, y);
    for (int32_t x = 0; x < groups; ++x) {
      if (m[x] < 2 && !SkinRange(cu[x] - 128, cv[x] - 128, kMonoSkin)) m[x] = 0;
    }
    for (int32_t x = groups; x < mask->width; ++x) m[x] = 0;
  }
}

}  // namespace

FrameSource SourceOf(const QMFPQF_CTX& ctx) {
  const auto format = static_cast<uint32_t>(ctx.lFormat);
  const bool planar = IsPlanarFormat(ctx.lFormat);
  return {format, planar ? static_cast<const QMFPQF_IMAGE*>(static_cast<const void*>(ctx.pInputImg->data)) : nullptr,
          planar ? nullptr : ctx.pInputImg->data, ctx.pInputImg->widthStep, ctx.lFrameMode};
}

bool BuildFrameView(QMFPQF_CTX* ctx, const QMFPQF_TRACKS* tracks) {
  const Region region = RegionOf(*ctx);
  const Planes planes{ctx->pDetImg, ctx->pDetU, ctx->pDetV};
  ViewSampler sampler(SourceOf(*ctx), planes, region);
  const int32_t format = ctx->lFormat;
  const bool planar = IsPlanarFormat(format);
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
      MonoMask(ctx->pDetU, ctx->pDetV, mask);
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
  if (IsPlanarFormat(static_cast<int32_t>(source.format))) {
    sampler.PlanarChroma(nullptr);
  } else {
    sampler.PackedChroma(RgbChroma::kDirect);
  }
  return true;
}

}  // namespace portiva::face_detect

namespace fd = portiva::face_detect;

void fpqf_CreateImagefineMask(const qfImage* u, const qfImage* v, qfImage* mask) {
  fd::ImageMask(u, v, mask, [](uint8_t cu, uint8_t cv) { return fd::SkinRange(cu - 128, cv - 128, fd::kFineSkin); });
}

void fpqf_CreateImageMask(const qfImage* u, const qfImage* v, qfImage* mask) {
  fd::ImageMask(u, v, mask, [](uint8_t cu, uint8_t cv) { return 40 * cv - 48 * cu >= -480; });
}
