// KLV_Transform's argument checks and face walk, seen from the caller: what is refused, what is skipped, and that
// nothing is written when a call gives up.
#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "portiva/reshape.h"
#include "tests/reshape/face_layout.h"
#include "tests/reshape/test_image.h"

namespace portiva::reshape::testing {
namespace {

// Neighbouring pixels differ, so a moved pixel shows up in a byte comparison. Luma wraps at 256,
// and chroma stays within 96 to 159: at (10, 20) luma is 50 + 60 = 110, and channel 1 gets 96 +
// (70 & 63) = 102.
TestImage Ramp(uint32_t format, int32_t w, int32_t h) {
  TestImage image(format, w, h);
  image.Fill([](int x, int y) { return static_cast<uint8_t>((x * 5 + y * 3) & 255); },
             [](int x, int y, int c) { return static_cast<uint8_t>(96 + ((x + y + 40 * c) & 63)); });
  return image;
}

// Owns one handle for the length of a scope. Copying is deleted because two destructors would
// release the same handle.
struct Handle {
  KLV_HANDLE* h = nullptr;
  explicit Handle(int32_t effect) { EXPECT_EQ(KLV_Init(nullptr, effect, 2, &h), 0); }
  ~Handle() { KLV_UnInit(h); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
};

TEST(ReshapeTransformArguments, AnUnknownEffectIsMadeButItsFirstFaceIsRefused) {
  Handle odd(7);
  // Init has already returned 0 for effect 7 inside Handle, so the refusal comes only from the
  // transform, with code 3 instead of the 2 given for bad arguments.
  EXPECT_EQ(odd.h->hParallel, nullptr);
  TestImage image = Ramp(QSVL_FMT_NV21, 640, 480);
  const std::vector<uint8_t> before = image.bytes;
  std::vector<int32_t> points = Flat(UprightFace95());
  int32_t rect[4] = {200, 150, 440, 400}, orient = 1;
  KLV_FACES faces{rect, &orient, 1, points.data(), 95};
  // A null destination means the picture is warped in place, which is why the source bytes are
  // compared afterwards.
  EXPECT_EQ(KLV_Transform(odd.h, &image.view, &faces, nullptr), 3);
  EXPECT_EQ(image.bytes, before);
}

// Every face gets lPointNum / lFaceNum points: 190 over 2 faces is 95 each, 100 over 3 is 33, which no layout has.
TEST(ReshapeTransformArguments, PointsAreSharedEvenlyBetweenFaces) {
  Handle slim(1);
  TestImage image = Ramp(QSVL_FMT_NV21, 640, 480);
  std::vector<int32_t> two = Flat(UprightFace95());
  two.insert(two.end(), two.begin(), two.end());
  int32_t rects[12] = {200, 150, 440, 400, 200, 150, 440, 400, 200, 150, 440, 400};
  int32_t orients[3] = {1, 1, 1};
  KLV_FACES pair{rects, orients, 2, two.data(), 190};
  EXPECT_EQ(KLV_Transform(slim.h, &image.view, &pair, nullptr), 0);
  // 200 values make 100 x, y pairs, all at (300, 300); the call is refused for the count of 33 per
  // face.
  std::vector<int32_t> hundred(200, 300);
  KLV_FACES three{rects, orients, 3, hundred.data(), 100};
  EXPECT_EQ(KLV_Transform(slim.h, &image.view, &three, nullptr), 3);
}

TEST(ReshapeTransformArguments, BadCallsAreRefusedAndSkippedFacesLeaveThePictureAlone) {
  std::vector<int32_t> points = Flat(UprightFace95());
  int32_t rect[4] = {200, 150, 440, 400};
  for (int32_t effect = 0; effect <= 5; ++effect) {
    SCOPED_TRACE(effect);
    Handle handle(effect);
    TestImage image = Ramp(QSVL_FMT_NV21, 640, 480);
    const std::vector<uint8_t> before = image.bytes;
    int32_t orient = 1;
    // The record keeps a pointer to orient, so assigning orient further down changes this face
    // without rebuilding it.
    KLV_FACES faces{rect, &orient, 1, points.data(), 95};
    KLV_FACES no_orient{rect, nullptr, 1, points.data(), 95};
    EXPECT_EQ(KLV_Transform(nullptr, &image.view, &faces, nullptr), 2);
    EXPECT_EQ(KLV_Transform(handle.h, nullptr, &faces, nullptr), 2);
    EXPECT_EQ(KLV_Transform(handle.h, &image.view, nullptr, nullptr), 2);
    EXPECT_EQ(KLV_Transform(handle.h, &image.view, &no_orient, nullptr), 2);
    TestImage narrow = Ramp(QSVL_FMT_NV21, 30, 480);
    EXPECT_EQ(KLV_Transform(handle.h, &narrow.view, &faces, nullptr), 2);
    // Each tuple departs from the source in one property only: width, height or format.
    for (const auto& [w, h, format] : {std::tuple{642, 480, QSVL_FMT_NV21}, std::tuple{640, 482, QSVL_FMT_NV21},
                                       std::tuple{640, 480, QSVL_FMT_NV12}}) {
      TestImage other(format, w, h);
      const std::vector<uint8_t> untouched = other.bytes;
      EXPECT_EQ(KLV_Transform(handle.h, &image.view, &faces, &other.view), 2);
      EXPECT_EQ(other.bytes, untouched);
    }
    // An orientation code that is not known is no error: the face is skipped and the call still
    // returns 0.
    for (int32_t code : {0, 13, -1}) {
      orient = code;
      EXPECT_EQ(KLV_Transform(handle.h, &image.view, &faces, nullptr), 0);
    }
    // A valid code must be back before the zero-level check below, or that call would skip the
    // face for its orientation and prove nothing about the levels.
    orient = 1;
    KLV_FACES none{rect, &orient, 0, points.data(), 0};
    EXPECT_EQ(KLV_Transform(handle.h, &image.view, &none, nullptr), 0);
    // One comparison covers every call above, since all of them read or would have written this
    // image.
    EXPECT_EQ(image.bytes, before);
    // Both levels 0: nothing is done, not even the copy into a separate destination.
    KLV_INTENSITY off{0, 0};
    // Set last because the levels stay with the handle; the earlier calls need the ones it was
    // made with.
    KLV_SetIntensity(handle.h, &off);
    TestImage dst(QSVL_FMT_NV21, 640, 480);
    const std::vector<uint8_t> blank = dst.bytes;
    EXPECT_EQ(KLV_Transform(handle.h, &image.view, &faces, &dst.view), 0);
    EXPECT_EQ(dst.bytes, blank);
    EXPECT_EQ(image.bytes, before);
  }
}

}  // namespace
}  // namespace portiva::reshape::testing
