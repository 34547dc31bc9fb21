// The still call on a real portrait: skin on the cheeks, nothing outside the work region, and the same bytes
// whatever the layout's chroma order, the memory source or the order of the faces.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "portiva/skin_extract.h"
#include "portiva/skin_extract_segmentation.h"
#include "tools/common/image_io.h"

namespace {

constexpr const char* kPortrait = "/usr/share/matplotlib/mpl-data/sample_data/grace_hopper.jpg";

// The portrait in a two-plane 4:2:0 layout (48 V,U or 49 U,V).
struct Frame {
  // The planes in img point into these vectors, so a copied Frame would still point at the first
  // one's pixels; Load therefore fills a frame in place.
  std::vector<uint8_t> luma, chroma;
  Img img{};
};

bool Load(int format, Frame* frame) {
  portiva::tools::Picture rgb;
  std::string error;
  if (!portiva::tools::LoadPicture(kPortrait, 3, &rgb, &error)) return false;
  // Clearing the low bit drops an odd last column or row, since each chroma pair covers a 2x2
  // block: 601 rows would become 600.
  const int w = rgb.width & ~1, h = rgb.height & ~1;
  std::vector<uint8_t> bgr(static_cast<size_t>(3 * w) * h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // Reverses the channels, since the picture is read as R, G, B and the converters take B, G,
      // R: c = 0 reads offset 2.
      for (int c = 0; c < 3; ++c) bgr[(y * w + x) * 3 + c] = rgb.Row(y)[3 * x + 2 - c];
    }
  }
  frame->luma.resize(static_cast<size_t>(w) * h);
  // Half as many rows as luma, each w bytes long because the two chroma samples of a block sit
  // side by side.
  frame->chroma.resize(static_cast<size_t>(w) * h / 2);
  uint8_t* planes[3] = {frame->luma.data(), frame->chroma.data(), nullptr};
  int32_t pitches[3] = {w, w, 0};
  if (format == QSE_FMT_YUV420LP) {
    qfvideomskd_BGRIMG2YUV420LP(bgr.data(), 3 * w, planes, pitches, static_cast<uint32_t>(w), static_cast<uint32_t>(h));
  } else {
    qfvideomskd_BGRIMG2YUV420VU(bgr.data(), 3 * w, planes, pitches, static_cast<uint32_t>(w), static_cast<uint32_t>(h));
  }
  frame->img = Img{format, w, h, {planes[0], planes[1], nullptr, nullptr}, {w, w, 0, 0}};
  return true;
}

// Four points: the eyes, then the mouth corners.
int32_t kPoints[8] = {228, 195, 318, 192, 240, 282, 300, 281};
QSE_RECT kFace{165, 135, 365, 335};

// An empty result stands for a failed creation or call. Callers must check one result for
// emptiness before comparing others with it, or two failures would pass as equal masks.
std::vector<uint8_t> Extract(hMemMgr mem, const Img& img, Faceinfo faces, Msk* shape = nullptr) {
  QSE_HANDLE h = nullptr;
  if (QSE_Create(mem, &h) != 0) return {};
  // With no buffer given, the call supplies the pixels itself. They are copied out before the
  // handle is released, and callers use only the sizes left in shape.
  Msk mask{};
  const int32_t status = QSE_Image_SkinExtract(h, &img, &faces, &mask);
  std::vector<uint8_t> out;
  if (status == 0) out.assign(mask.pData, mask.pData + mask.lPitch * mask.lHeight);
  if (shape != nullptr) *shape = mask;
  QSE_Release(h);
  return out;
}

TEST(StillExtraction, CheeksAreSkinAndTheRestIsNot) {
  Frame nv21;
  ASSERT_TRUE(Load(QSE_FMT_YUV420VU, &nv21));
  QSE_POINTS set{kPoints, 4};
  Msk shape{};
  const auto mask = Extract(nullptr, nv21.img, {&kFace, nullptr, &set, 1}, &shape);
  ASSERT_FALSE(mask.empty());
  // The widest face is 200 pixels: the mask is the image over 200 / 70.
  EXPECT_EQ(shape.lWidth, static_cast<int32_t>(512 / (200.0f / 70.0f)));
  const float f = 512.0f / static_cast<float>(shape.lWidth);
  // Scales image coordinates down to the mask and truncates. With a mask 179 wide, f is about
  // 2.86, so (215, 250) reads column 75 of row 87.
  auto at = [&](int x, int y) { return mask[static_cast<int>(y / f) * shape.lPitch + static_cast<int>(x / f)]; };
  EXPECT_EQ(at(215, 250), 255);  // first cheek
  EXPECT_EQ(at(320, 250), 255);  // second cheek
  EXPECT_EQ(at(40, 500), 0);     // flag, far outside the work region
  EXPECT_EQ(at(480, 60), 0);
}

TEST(StillExtraction, SameBytesForEitherChromaOrderPoolsAndRepeats) {
  Frame nv21, nv12;
  ASSERT_TRUE(Load(QSE_FMT_YUV420VU, &nv21));
  ASSERT_TRUE(Load(QSE_FMT_YUV420LP, &nv12));
  QSE_POINTS set{kPoints, 4};
  const Faceinfo faces{&kFace, nullptr, &set, 1};
  const auto heap = Extract(nullptr, nv21.img, faces);
  ASSERT_FALSE(heap.empty());
  EXPECT_EQ(Extract(nullptr, nv12.img, faces), heap);
  EXPECT_EQ(Extract(nullptr, nv21.img, faces), heap);
  // 64-bit words keep the pool's memory aligned to 8 bytes, and adding 7 rounds the count up so
  // the words cover every byte.
  std::vector<uint64_t> buffer((12582912 + 7) / 8);
  hMemMgr pool = MMemMgrCreate(buffer.data(), 12582912);
  EXPECT_EQ(Extract(pool, nv21.img, faces), heap);
}

TEST(StillExtraction, TwoFacesGiveTheMaximumInEitherOrder) {
  Frame nv21;
  ASSERT_TRUE(Load(QSE_FMT_YUV420VU, &nv21));
  // The second rectangle is 180 wide against 200 and overlaps the first in rows 300 to 335, so the
  // maximum is also tested where both faces may contribute.
  QSE_RECT both[2] = {kFace, {150, 300, 330, 480}};
  QSE_RECT swapped[2] = {both[1], both[0]};
  // The mask size follows the widest face; give it so the single-face masks match.
  std::vector<uint8_t> a(512 / 2 * 600 / 2), b(a.size()), ab(a.size()), ba(a.size());
  // The ASSERT macros return without a value, so the lambda must be void and hands its mask back
  // through out.
  auto run = [&](QSE_RECT* rects, int n, std::vector<uint8_t>* out) {
    QSE_HANDLE h = nullptr;
    ASSERT_EQ(QSE_Create(nullptr, &h), 0);
    // Pitch, width and height of the caller's own buffer: 256 x 300 is half the 512 x 600 portrait
    // and fills the 76800 bytes exactly.
    Msk mask{out->data(), 256, 256, 300};
    Faceinfo faces{rects, nullptr, nullptr, n};
    ASSERT_EQ(QSE_Image_SkinExtract(h, &nv21.img, &faces, &mask), 0);
    QSE_Release(h);
  };
  run(&both[0], 1, &a);
  run(&both[1], 1, &b);
  run(both, 2, &ab);
  run(swapped, 2, &ba);
  EXPECT_EQ(ab, ba);
  for (size_t i = 0; i < a.size(); ++i) ASSERT_EQ(ab[i], std::max(a[i], b[i])) << i;
}

}  // namespace

namespace {

std::vector<uint8_t> VideoFrame(QSE_HANDLE h, const Img& img, const Faceinfo& faces, Msk* shape) {
  Msk mask{};
  if (QSE_Video_SkinExtract(h, &img, &faces, &mask) != 0) return {};
  *shape = mask;
  return std::vector<uint8_t>(mask.pData, mask.pData + mask.lPitch * mask.lHeight);
}

TEST(VideoExtraction, TracksTheFaceAndRestartsAfterAnEmptyFrame) {
  Frame nv21;
  ASSERT_TRUE(Load(QSE_FMT_YUV420VU, &nv21));
  const Faceinfo faces{&kFace, nullptr, nullptr, 1};
  // One handle gives the reference for a first frame; the other carries its state from frame to
  // frame.
  QSE_HANDLE fresh = nullptr, h = nullptr;
  ASSERT_EQ(QSE_Create(nullptr, &fresh), 0);
  ASSERT_EQ(QSE_Create(nullptr, &h), 0);
  Msk shape{};
  const auto first = VideoFrame(fresh, nv21.img, faces, &shape);
  ASSERT_FALSE(first.empty());
  // 200 of 512 pixels wide is 140 in the 360-wide frame: the mask is 360 / 2.
  EXPECT_EQ(shape.lWidth, 180);
  const float f = 512.0f / 180.0f;
  EXPECT_GE(first[static_cast<int>(250 / f) * shape.lPitch + static_cast<int>(215 / f)], 128);
  EXPECT_EQ(first[static_cast<int>(60 / f) * shape.lPitch + static_cast<int>(480 / f)], 0);
  std::vector<uint8_t> tracked;
  for (int frame = 0; frame < 4; ++frame) {
    tracked = VideoFrame(h, nv21.img, faces, &shape);
    ASSERT_FALSE(tracked.empty()) << frame;
  }
  // Later frames are matted from the tracked face's band and stay on the skin.
  EXPECT_GE(tracked[static_cast<int>(250 / f) * shape.lPitch + static_cast<int>(215 / f)], 128);
  EXPECT_GE(tracked[static_cast<int>(250 / f) * shape.lPitch + static_cast<int>(320 / f)], 128);
  EXPECT_EQ(tracked[static_cast<int>(60 / f) * shape.lPitch + static_cast<int>(480 / f)], 0);
  // The rectangle pointer stays valid and only the count is 0, so the code answers the count and
  // not a missing pointer.
  const Faceinfo none{&kFace, nullptr, nullptr, 0};
  Msk mask{};
  EXPECT_EQ(QSE_Video_SkinExtract(h, &nv21.img, &none, &mask), -4005);
  // Equality with the fresh handle's first mask shows that the empty frame dropped all tracking
  // state that would change the result.
  EXPECT_EQ(VideoFrame(h, nv21.img, faces, &shape), first);
  // Every entry is the same valid face, so only the number of faces can be what is refused.
  std::vector<QSE_RECT> many(21, kFace);
  const Faceinfo crowd{many.data(), nullptr, nullptr, 21};
  EXPECT_EQ(QSE_Video_SkinExtract(h, &nv21.img, &crowd, &mask), -4008);
  QSE_Release(fresh);
  QSE_Release(h);
}

}  // namespace

namespace {

TEST(FaceMaskFromOutline, SolidInsideSoftAroundEmptyFarAway) {
  Frame nv21;
  ASSERT_TRUE(Load(QSE_FMT_YUV420VU, &nv21));
  int32_t outline[22] = {170, 190, 180, 260, 215, 315, 265, 335, 315, 315, 350,
                         260, 360, 190, 330, 160, 290, 150, 240, 150, 200, 160};
  FaceItem face{kFace.left, kFace.top, kFace.right, kFace.bottom, 0, 11, outline};
  Mask mask{};
  // The mask has the image's full size, so the lookups below need no scaling.
  ASSERT_EQ(qfvideomskd_MaskCreate(nullptr, &mask, nv21.img.lWidth, nv21.img.lHeight), 0);
  ASSERT_EQ(FaceMaskFromFaceRect(nullptr, &nv21.img, &face, &mask), 0);
  auto at = [&](int x, int y) { return mask.pData[y * mask.lPitch + x]; };
  EXPECT_EQ(at(215, 250), 255);
  EXPECT_EQ(at(320, 250), 255);
  EXPECT_EQ(at(480, 60), 0);
  EXPECT_EQ(at(40, 560), 0);
  // The array still holds 11 points, so the smaller count stays within it and only the count is at
  // odds.
  face.lPtNum = 6;
  EXPECT_EQ(FaceMaskFromFaceRect(nullptr, &nv21.img, &face, &mask), -4002);
  qfvideomskd_MaskRelease(nullptr, &mask);
}

}  // namespace
