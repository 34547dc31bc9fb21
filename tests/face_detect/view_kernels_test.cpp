// The exported frame views and RGB converters give the engine's own bytes, and agree with the exported sampling
// kernels where both take the same samples.
#include "portiva/face_detect_views.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "face_detect/tracking/frame_views.h"
#include "face_detect/tracking/view_geometry.h"
#include "portiva/offscreen.h"
#include "tests/face_detect/tracking_fixture.h"

namespace portiva::face_detect {
namespace {

using testing::TrackingFixture;

constexpr int32_t kWidth = 64;
constexpr int32_t kHeight = 48;
constexpr int32_t kDetWidth = 32;
constexpr int32_t kDetHeight = 24;

std::vector<uint8_t> Noise(size_t n, uint32_t seed) {
  std::vector<uint8_t> bytes(n);
  for (uint8_t& b : bytes) {
    seed = seed * 1664525u + 1013904223u;
    b = static_cast<uint8_t>(seed >> 24);
  }
  return bytes;
}

// A frame of one format, as the engine binds it: the pixels of a packed frame, or the record of a planar one.
struct Frame {
  Frame(int32_t format, int32_t bytesPerPixel) {
    const bool planar = bytesPerPixel == 0;
    const int32_t pitch = planar ? kWidth : kWidth * bytesPerPixel;
    luma = Noise(static_cast<size_t>(pitch) * kHeight, static_cast<uint32_t>(format));
    if (!planar) return;
    const bool interleaved = format == QSVL_FMT_NV12 || format == QSVL_FMT_NV21 || format == QSVL_FMT_LPI422H;
    const bool fullHeight = format == QSVL_FMT_LPI422H || format == QSVL_FMT_I422H;
    const int32_t chromaPitch = interleaved ? kWidth : kWidth / 2;
    const int32_t chromaRows = fullHeight ? kHeight : kHeight / 2;
    first = Noise(static_cast<size_t>(chromaPitch) * chromaRows, 7u);
    second = Noise(static_cast<size_t>(chromaPitch) * chromaRows, 11u);
    record = {kWidth,
              kHeight,
              static_cast<uint32_t>(format),
              {kWidth, chromaPitch, chromaPitch, 0},
              {luma.data(), first.data(), interleaved ? nullptr : second.data(), nullptr}};
  }
  std::vector<uint8_t> luma, first, second;
  QMFPQF_IMAGE record{};
};

// An engine context bound to `frame` in `mode`, with one tracked face and a free face slot.
struct View : TrackingFixture {
  View(int32_t format, int32_t bytesPerPixel, Frame& frame, int32_t mode)
      : TrackingFixture(kWidth, kHeight, kDetWidth, kDetHeight) {
    ctx.lFormat = format;
    ctx.lFrameMode = mode;
    ctx.lFullStep = 2048;
    ctx.lFullStepInv = 512;
    ctx.lMidX0 = 6;
    ctx.lMidY0 = 4;
    ctx.lCropX0 = 11;
    ctx.lCropY0 = 7;
    ctx.lQuadFull = 3;
    ctx.lMaskPhase = 1;
    ctx.pInputImg->data =
        bytesPerPixel == 0 ? static_cast<uint8_t*>(static_cast<void*>(&frame.record)) : frame.luma.data();
    ctx.pInputImg->widthStep = bytesPerPixel == 0 ? kWidth : kWidth * bytesPerPixel;
    AddTrack(0, 20, 14, 35, 29);
  }
};

bool SamePlane(const qfImage* a, const qfImage* b) {
  for (int32_t y = 0; y < a->height; ++y) {
    if (std::memcmp(a->data + static_cast<ptrdiff_t>(y) * a->widthStep,
                    b->data + static_cast<ptrdiff_t>(y) * b->widthStep, static_cast<size_t>(a->width)) != 0) {
      return false;
    }
  }
  return true;
}

using Member = void (*)(QMFPQF_CTX*, const QMFPQF_TRACKS*);

TEST(ViewKernels, MembersGiveTheEngineViews) {
  struct Case {
    int32_t format;
    int32_t bytesPerPixel;  // 0: planar or two-plane
    Member members[4];      // modes 0..3
  };
  const Case cases[] = {
      {QSVL_FMT_NV12,
       0,
       {ZoomAndToGrayLPYIUV420, ZoomMideScaleImage_LPYIUV420, CropFineSearchingRegion_LPYIUV420,
        CropFineSearchingRegionEx_LPYIUV420}},
      {QSVL_FMT_I420,
       0,
       {ZoomAndToGrayYUV420, ZoomMideScaleImiageYUV420, CropFineSearchingRegion_YUV420, CropFineSearchingSidesRegion}},
      {QSVL_FMT_I422H,
       0,
       {ZoomAndToGrayYUV422H, ZoomMideScaleImage_YUV422H, CropFineSearchingRegion_YUV422H,
        CropFineSearchingRegionEx_YUV422H}},
      {QSVL_FMT_UYVY,
       2,
       {ZoomAndToGray_UYV422, ZoomMideScaleImiage_UYV422, CropFineSearchingRegion_UYV422,
        CropFineSearchingRegionEx_UYV422}},
      {QSVL_FMT_MONOUYV422,
       2,
       {ZoomAndToGray_MONOUYV422, ZoomMideScaleImiage_MONOUYV422, CropFineSearchingRegion_MONOUYV422,
        CropFineSearchingRegionEx_MONOUYV422}},
      {QSVL_FMT_RGB565,
       2,
       {ZoomAndToGray_RGB565, ZoomMideScaleImage_R5G6B5, CropFineSearchingRegion_R5G6B5,
        CropFineSearchingRegionEx_R5G6B5}},
      {QSVL_FMT_BGR565,
       2,
       {ZoomAndToGray_BGR565, ZoomMideScaleImage_B5G6R5, CropFineSearchingRegion_B5G6R5,
        CropFineSearchingRegionEx_B5G6R5}},
      {QSVL_FMT_BGRA8888,
       4,
       {ZoomAndToGray_B8G8R8A8, ZoomMideScaleImiage_B8G8R8A8, CropFineSearchingRegion_B8G8R8A8,
        CropFineSearchingRegionEx_B8G8R8A8}},
  };
  for (const Case& c : cases) {
    Frame frame(c.format, c.bytesPerPixel);
    for (int32_t mode = kModeFull; mode <= kModeQuadrant; ++mode) {
      View engine(c.format, c.bytesPerPixel, frame, mode);
      View exported(c.format, c.bytesPerPixel, frame, mode);
      ASSERT_TRUE(BuildFrameView(&engine.ctx, &engine.tracks));
      c.members[mode](&exported.ctx, &exported.tracks);
      EXPECT_TRUE(SamePlane(engine.ctx.pDetImg, exported.ctx.pDetImg)) << std::hex << c.format << " mode " << mode;
      EXPECT_TRUE(SamePlane(engine.ctx.pDetU, exported.ctx.pDetU)) << std::hex << c.format << " mode " << mode;
      EXPECT_TRUE(SamePlane(engine.ctx.pDetV, exported.ctx.pDetV)) << std::hex << c.format << " mode " << mode;
      EXPECT_TRUE(SamePlane(engine.ctx.pSearchMask, exported.ctx.pSearchMask))
          << std::hex << c.format << " mode " << mode;
      // The track is labelled in every view (the quadrant view shows only its lower right corner). The point opens
      // a group of four mask pixels, which the image-mask skin tests leave alone.
      const int32_t x = mode == kModeQuadrant ? 0 : 8;
      const int32_t y = mode == kModeQuadrant ? 1 : 5;
      EXPECT_EQ(TrackingFixture::At(exported.ctx.pSearchMask, x, y), 2) << std::hex << c.format << " mode " << mode;
    }
  }
}

// A member builds its own mode's view, track labels included, on a context in any other mode, and leaves the
// context in its mode; on a context of another format, or without one, it writes nothing.
TEST(ViewKernels, AMemberBuildsItsOwnModeOnAContextOfAnother) {
  struct Case {
    int32_t format;
    int32_t bytesPerPixel;
    Member member;
    int32_t memberMode;
    int32_t contextMode;
  };
  const Case cases[] = {
      {QSVL_FMT_UYVY, 2, ZoomAndToGray_UYV422, kModeFull, kModeCrop},
      {QSVL_FMT_UYVY, 2, CropFineSearchingRegion_UYV422, kModeCrop, kModeFull},
      {QSVL_FMT_NV12, 0, ZoomMideScaleImage_LPYIUV420, kModeMid, kModeQuadrant},
      {QSVL_FMT_I420, 0, CropFineSearchingSidesRegion, kModeQuadrant, kModeMid},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << c.format << std::dec << " mode " << c.memberMode);
    Frame frame(c.format, c.bytesPerPixel);
    View engine(c.format, c.bytesPerPixel, frame, c.memberMode);
    View other(c.format, c.bytesPerPixel, frame, c.contextMode);
    ASSERT_TRUE(BuildFrameView(&engine.ctx, &engine.tracks));
    c.member(&other.ctx, &other.tracks);
    EXPECT_EQ(other.ctx.lFrameMode, c.contextMode);
    EXPECT_TRUE(SamePlane(engine.ctx.pDetImg, other.ctx.pDetImg));
    EXPECT_TRUE(SamePlane(engine.ctx.pDetU, other.ctx.pDetU));
    EXPECT_TRUE(SamePlane(engine.ctx.pDetV, other.ctx.pDetV));
    EXPECT_TRUE(SamePlane(engine.ctx.pSearchMask, other.ctx.pSearchMask));
  }
  Frame frame(QSVL_FMT_UYVY, 2);
  View crop(QSVL_FMT_UYVY, 2, frame, kModeCrop);
  ZoomAndToGray_YUV422(&crop.ctx, &crop.tracks);  // another format
  ZoomAndToGray_UYV422(nullptr, &crop.tracks);
  for (int32_t y = 0; y < kDetHeight; ++y) {
    for (int32_t x = 0; x < kDetWidth; ++x) ASSERT_EQ(TrackingFixture::At(crop.ctx.pDetImg, x, y), 0);
  }
  EXPECT_EQ(TrackingFixture::At(crop.ctx.pSearchMask, 3, 3), 1);
}

// Where guarded bytes lie: their first byte right after the unreadable pages before them, so that any read before
// them faults, or their last right before the pages after them, so that any read past them does.
enum class Guarded { kStart, kEnd };

// Bytes between unreadable pages.
class GuardedBytes {
 public:
  GuardedBytes(size_t size, uint32_t seed, Guarded edge) {
    const auto page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    const size_t guard = kGuardPages * page;
    const size_t data = (size + page - 1) / page * page;
    length_ = data + 2 * guard;
    void* base = mmap(nullptr, length_, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED) return;
    base_ = static_cast<uint8_t*>(base);
    if (mprotect(base_ + guard, data, PROT_READ | PROT_WRITE) != 0) return;
    bytes_ = base_ + guard + (edge == Guarded::kEnd ? data - size : 0);
    const std::vector<uint8_t> noise = Noise(size, seed);
    std::memcpy(bytes_, noise.data(), size);
  }
  ~GuardedBytes() {
    if (base_ != nullptr) munmap(base_, length_);
  }
  GuardedBytes(const GuardedBytes&) = delete;
  GuardedBytes& operator=(const GuardedBytes&) = delete;

  uint8_t* data() const { return bytes_; }

 private:
  static constexpr size_t kGuardPages = 16;  // more than the rows above a frame that a view may start at
  uint8_t* base_ = nullptr;
  uint8_t* bytes_ = nullptr;
  size_t length_ = 0;
};

// A frame of one format and size, each plane between unreadable pages, in the record a host hands the engine.
struct GuardedFrame {
  GuardedFrame(int32_t format, int32_t bytesPerPixel, int32_t width, int32_t height, Guarded edge)
      : pitch(bytesPerPixel == 0 ? width : width * bytesPerPixel),
        interleaved(format == QSVL_FMT_NV12 || format == QSVL_FMT_NV21),
        luma(static_cast<size_t>(pitch) * height, 3u, edge),
        first(static_cast<size_t>(width) * height / (interleaved ? 2 : 4), 7u, edge),
        second(static_cast<size_t>(width) * height / 4, 11u, edge) {
    record = {width, height, static_cast<uint32_t>(format), {pitch, reinterpret_cast<intptr_t>(luma.data()), 0, 0}, {}};
    if (bytesPerPixel != 0) return;
    record.pitch[1] = interleaved ? width : width / 2;
    record.pitch[2] = interleaved ? 0 : width / 2;
    record.plane[0] = luma.data();
    record.plane[1] = first.data();
    record.plane[2] = interleaved ? nullptr : second.data();
  }
  int32_t pitch;
  bool interleaved;
  GuardedBytes luma, first, second;
  QMFPQF_IMAGE record{};
};

// An engine made as the framework makes one (orientation mode 7, here at scale 12) for a guarded frame.
struct GuardedEngine {
  GuardedEngine(int32_t format, int32_t bytesPerPixel, int32_t width, int32_t height, Guarded edge)
      : frame(format, bytesPerPixel, width, height, edge) {
    const QMFPQF_IMAGEINFO info{width, height, static_cast<uint32_t>(format), frame.pitch};
    made = frame.luma.data() != nullptr && QMFPQF_InitialFaceEngine(nullptr, &info, &res, &handle, 7, 12, 4) == 0;
  }
  ~GuardedEngine() { QMFPQF_UninitialFaceEngine(nullptr, &handle, &res); }
  GuardedEngine(const GuardedEngine&) = delete;
  GuardedEngine& operator=(const GuardedEngine&) = delete;

  int32_t Detect() {
    return QMFPQF_FaceFeatureDetect(nullptr, handle, &frame.record, &res, 7, nullptr, nullptr, nullptr, nullptr);
  }

  GuardedFrame frame;
  QFT_FACERES res{};
  QFT_HANDLE handle = nullptr;
  bool made = false;
};

// The detection image, chroma images and search mask of a context, row by row.
std::vector<uint8_t> ViewBytes(const QMFPQF_CTX& ctx) {
  std::vector<uint8_t> bytes;
  for (const qfImage* image : {ctx.pDetImg, ctx.pDetU, ctx.pDetV, ctx.pSearchMask}) {
    for (int32_t y = 0; y < image->height; ++y) {
      const uint8_t* row = image->data + static_cast<ptrdiff_t>(y) * image->widthStep;
      bytes.insert(bytes.end(), row, row + image->width);
    }
  }
  return bytes;
}

// Where the frame's long side is at most 320 and less than 1.5 times the detection image's, the mid view would start
// left of and above the frame and reach past its far edges; the engine never takes it there, and a mid member, of any
// format, writes nothing. Where it fits, the member gives the engine's view, reading inside the frame.
TEST(ViewKernels, AMidMemberReadsOnlyInsideTheFrame) {
  struct Case {
    int32_t format;
    int32_t bytesPerPixel;  // 0: planar or two-plane
    Member mid;
    int32_t width, height;
    bool fits;
  };
  const Case cases[] = {
      {QSVL_FMT_NV21, 0, ZoomMideScaleImage_LPYUV420, 176, 144, false},
      {QSVL_FMT_I420, 0, ZoomMideScaleImiageYUV420, 176, 144, false},
      {QSVL_FMT_UYVY, 2, ZoomMideScaleImiage_UYV422, 176, 144, false},
      {QSVL_FMT_RGB888, 3, ZoomMideScaleImiage_R8G8B8, 176, 144, false},
      {QSVL_FMT_BGR565, 2, ZoomMideScaleImage_B5G6R5, 176, 144, false},
      {QSVL_FMT_NV21, 0, ZoomMideScaleImage_LPYUV420, 320, 240, true},
      {QSVL_FMT_UYVY, 2, ZoomMideScaleImiage_UYV422, 320, 240, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << c.format << std::dec << " " << c.width << " x " << c.height);
    GuardedEngine engine(c.format, c.bytesPerPixel, c.width, c.height, Guarded::kStart);
    ASSERT_TRUE(engine.made);
    ASSERT_EQ(engine.Detect(), 0);
    QMFPQF_CTX* ctx = engine.handle->ctx;
    const QMFPQF_TRACKS* tracks = engine.handle->tracks;
    EXPECT_EQ(ctx->bMidFits, c.fits ? 1 : 0);
    if (!c.fits) {
      EXPECT_LT(ctx->lMidX0, 0);
    }
    ctx->bFullDetect = 1;
    for (qfImage* image : {ctx->pDetImg, ctx->pDetU, ctx->pDetV, ctx->pSearchMask}) TrackingFixture::Fill(image, 77);
    const std::vector<uint8_t> before = ViewBytes(*ctx);
    const int32_t mode = ctx->lFrameMode;
    c.mid(ctx, tracks);
    const std::vector<uint8_t> member = ViewBytes(*ctx);
    EXPECT_EQ(ctx->lFrameMode, mode);
    if (c.fits) {
      ctx->lFrameMode = kModeMid;
      ASSERT_TRUE(BuildFrameView(ctx, tracks));
      ctx->lFrameMode = mode;
      EXPECT_NE(member, before);
      EXPECT_EQ(member, ViewBytes(*ctx));
    } else {
      EXPECT_EQ(member, before);
    }
  }
}

// Where the detection size of a side and the full step both round up, the step is lowered so that the whole-frame view,
// which the engine samples on every frame, ends inside the frame, whose planes end where unreadable pages start.
TEST(ViewKernels, TheWholeFrameViewEndsInsideTheFrame) {
  struct Case {
    int32_t format;
    int32_t bytesPerPixel;  // 0: planar or two-plane
    int32_t width, height;
  };
  const Case cases[] = {
      {QSVL_FMT_NV21, 0, 164, 102}, {QSVL_FMT_NV21, 0, 102, 164},   {QSVL_FMT_I420, 0, 120, 148},
      {QSVL_FMT_UYVY, 2, 148, 120}, {QSVL_FMT_RGB888, 3, 164, 102}, {QSVL_FMT_NV21, 0, 176, 144},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << c.format << std::dec << " " << c.width << " x " << c.height);
    GuardedEngine engine(c.format, c.bytesPerPixel, c.width, c.height, Guarded::kEnd);
    ASSERT_TRUE(engine.made);
    const QMFPQF_CTX& ctx = *engine.handle->ctx;
    EXPECT_LE(ViewExtent(ctx.pDetImg->width, ctx.lFullStep), c.width);
    EXPECT_LE(ViewExtent(ctx.pDetImg->height, ctx.lFullStep), c.height);
    EXPECT_EQ(engine.Detect(), 0);
  }
}

// The whole-frame view of an RGB frame at step s holds what the plane converter writes at s.
TEST(ViewKernels, ConvertersGiveTheWholeFrameView) {
  struct Case {
    int32_t format;
    int32_t bytesPerPixel;
  };
  const Case cases[] = {{QSVL_FMT_BGR888, 3}, {QSVL_FMT_BGRA8888, 4}, {QSVL_FMT_BGR565, 2}};
  for (const Case& c : cases) {
    Frame frame(c.format, c.bytesPerPixel);
    View engine(c.format, c.bytesPerPixel, frame, kModeFull);
    engine.ctx.bFullDetect = 0;
    ASSERT_TRUE(BuildFrameView(&engine.ctx, &engine.tracks));
    View out(c.format, c.bytesPerPixel, frame, kModeFull);
    qfImage* y = out.ctx.pDetImg;
    qfImage* u = out.ctx.pDetU;
    qfImage* v = out.ctx.pDetV;
    const uint8_t* src = frame.luma.data();
    const int32_t pitch = kWidth * c.bytesPerPixel;
    switch (c.format) {
      case QSVL_FMT_BGR888:
        ZoomYUV_B8G8R8(y->data, u, v, pitch, 2048, y->widthStep, src, kDetWidth, kDetHeight);
        break;
      case QSVL_FMT_BGRA8888:
        ZoomYUV_B8G8R8A8(y->data, u, v, pitch, 2048, y->widthStep, src, kDetWidth, kDetHeight);
        break;
      default:
        ZoomB5G6R5_YUV(y->data, pitch, 2048, y->widthStep, u->widthStep, src, kDetWidth, kDetHeight, u->data, v->data);
        break;
    }
    EXPECT_TRUE(SamePlane(engine.ctx.pDetImg, y)) << std::hex << c.format;
    EXPECT_TRUE(SamePlane(engine.ctx.pDetU, u)) << std::hex << c.format;
    EXPECT_TRUE(SamePlane(engine.ctx.pDetV, v)) << std::hex << c.format;
  }
}

// B, G, R frames give what the R, G, B sampling kernels give on the same colours, raw planes and images alike.
TEST(ViewKernels, ByteOrdersAgreeWithTheRgbSampler) {
  Frame bgr(QSVL_FMT_BGR888, 3);
  std::vector<uint8_t> rgb(bgr.luma);
  std::vector<uint8_t> bgra(static_cast<size_t>(kWidth) * 4 * kHeight, 255);
  for (size_t p = 0; p < rgb.size() / 3; ++p) {
    rgb[3 * p] = bgr.luma[3 * p + 2];
    rgb[3 * p + 2] = bgr.luma[3 * p];
    std::memcpy(&bgra[4 * p], &bgr.luma[3 * p], 3);
  }
  constexpr int32_t kStep = 1536;
  constexpr int32_t kW = 38;  // not a multiple of four
  constexpr int32_t kH = 27;  // odd: the last row has no chroma
  constexpr int32_t kChroma = kW / 2;
  const size_t lumaBytes = static_cast<size_t>(kW) * kH;
  const size_t chromaBytes = static_cast<size_t>(kChroma) * (kH / 2);
  std::vector<uint8_t> want(lumaBytes + 2 * chromaBytes, 0);
  ZoomYUV_R8G8B8_still(want.data(), want.data() + lumaBytes, want.data() + lumaBytes + chromaBytes, kChroma, kWidth * 3,
                       kStep, kW, rgb.data(), kW, kH);
  std::vector<uint8_t> got3(want.size(), 0);
  ZoomYUV_B8G8R8_still(got3.data(), got3.data() + lumaBytes, got3.data() + lumaBytes + chromaBytes, kChroma, kWidth * 3,
                       kStep, kW, bgr.luma.data(), kW, kH);
  std::vector<uint8_t> got4(want.size(), 0);
  ZoomYUV_B8G8R8A8_still(got4.data(), got4.data() + lumaBytes, got4.data() + lumaBytes + chromaBytes, kChroma,
                         kWidth * 4, kStep, kW, bgra.data(), kW, kH);
  EXPECT_EQ(got3, want);
  EXPECT_EQ(got4, want);
}

// The views of packed and planar frames take the samples of the exported sampling kernels: the crop view of a UYVY
// frame is the colour zoom of its region, and the crop view of an NV12 frame the luma zoom and the skin-tested
// chroma zoom of its region.
TEST(ViewKernels, ViewsAgreeWithTheSamplingKernels) {
  Frame uyvy(QSVL_FMT_UYVY, 2);
  View packed(QSVL_FMT_UYVY, 2, uyvy, kModeCrop);
  packed.ctx.bFullDetect = 0;
  CropFineSearchingRegion_UYV422(&packed.ctx, &packed.tracks);
  View direct(QSVL_FMT_UYVY, 2, uyvy, kModeCrop);
  const uint8_t* region = uyvy.luma.data() + 7 * kWidth * 2 + ((2 * 11) & ~3);
  ZoomYUV_UYV422(direct.ctx.pDetImg->data, direct.ctx.pDetU->data, direct.ctx.pDetV->data, kWidth * 2, 1024,
                 direct.ctx.pDetImg->widthStep, region, kDetWidth, kDetHeight, direct.ctx.pDetU->widthStep);
  EXPECT_TRUE(SamePlane(packed.ctx.pDetImg, direct.ctx.pDetImg));
  EXPECT_TRUE(SamePlane(packed.ctx.pDetU, direct.ctx.pDetU));
  EXPECT_TRUE(SamePlane(packed.ctx.pDetV, direct.ctx.pDetV));

  Frame nv12(QSVL_FMT_NV12, 0);
  View planar(QSVL_FMT_NV12, 0, nv12, kModeCrop);
  planar.tracks.lTrackCount = 0;
  CropFineSearchingRegion_LPYIUV420(&planar.ctx, &planar.tracks);
  View zoomed(QSVL_FMT_NV12, 0, nv12, kModeCrop);
  ZoomLPYIUV420Y(zoomed.ctx.pDetImg->data, kWidth, 1024, zoomed.ctx.pDetImg->widthStep,
                 nv12.luma.data() + 7 * kWidth + 11, kDetWidth, kDetHeight);
  qfImage* mask = zoomed.ctx.pSearchMask;
  ZoomLPYIUV420UV_WithSkin(zoomed.ctx.pDetU->data, zoomed.ctx.pDetV->data, 2048, mask->data,
                           nv12.first.data() + ((7 + 1) >> 1) * kWidth + (11 & ~1), mask->width, mask->height, kWidth,
                           zoomed.ctx.pDetU->widthStep, mask->widthStep);
  EXPECT_TRUE(SamePlane(planar.ctx.pDetImg, zoomed.ctx.pDetImg));
  EXPECT_TRUE(SamePlane(planar.ctx.pDetU, zoomed.ctx.pDetU));
  EXPECT_TRUE(SamePlane(planar.ctx.pSearchMask, mask));
}

}  // namespace
}  // namespace portiva::face_detect
