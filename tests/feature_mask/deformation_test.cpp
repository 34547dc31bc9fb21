// Image warps, point-driven deformation and the curved warps that create fresh masks.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "portiva/feature_mask.h"
#include "portiva/feature_mask_kernels.h"

namespace {

// The returned image borrows the vector's storage, so the vector must outlive it and must not be
// resized. The pitch equals the width, so rows lie packed; the remaining planes stay null.
QFM_IMAGE Gray(std::vector<uint8_t>& plane, int w, int h) {
  QFM_IMAGE image{};
  image.u32Format = QFM_INTERIOR_GRAY1;
  image.i32Width = w;
  image.i32Height = h;
  image.ppu8Plane[0] = plane.data();
  image.pi32Pitch[0] = w;
  return image;
}

TEST(FeatureMaskImageWarps, FormatsMustAgreeAndBgrWarpsLikeMasks) {
  std::vector<uint8_t> gray(16 * 16, 50), bgr(3 * 16 * 16, 0), out(3 * 16 * 16, 0);
  const QFM_IMAGE g = Gray(gray, 16, 16);
  QFM_IMAGE b{}, o{};
  b.u32Format = o.u32Format = QFM_INTERIOR_BGR;
  b.i32Width = b.i32Height = o.i32Width = o.i32Height = 16;
  b.ppu8Plane[0] = bgr.data();
  o.ppu8Plane[0] = out.data();
  b.pi32Pitch[0] = o.pi32Pitch[0] = 48;
  // The points (0,0), (1,0), (0,1) serve as both source and destination, so the warp is the
  // identity and a result pixel can be compared with the source pixel at its own place.
  const int32_t pts[6] = {0, 0, 1, 0, 0, 1};
  // A one-plane gray source against a B,G,R result is refused with -101.
  EXPECT_EQ(qfmDeformImgByThreePts(nullptr, &g, 0, 0, pts, pts, &o, 0, 0, nullptr, 0), -101);
  // The three channels get different values, so a result with blue and red swapped would show 30
  // where 10 is expected.
  for (size_t i = 0; i < bgr.size(); i += 3) bgr[i] = 10, bgr[i + 1] = 20, bgr[i + 2] = 30;
  ASSERT_EQ(qfmDeformImgByThreePts(nullptr, &b, 0, 0, pts, pts, &o, 0, 0, nullptr, 0), 0);
  // Pixel 17 of a 16-wide picture is column 1 of row 1, well inside the reached area.
  EXPECT_EQ(out[3 * 17], 10);
  EXPECT_EQ(out[3 * 17 + 2], 30);
  // Pixel 255 is column 15 of row 15.
  EXPECT_EQ(out[3 * 255], 0);  // the last column and row are not reached
}

TEST(FeatureMaskDeformation, ModesAndLimits) {
  std::vector<uint8_t> plane(20 * 20);
  // The value depends on the column alone, from 0 to 190 in steps of 10, so a sideways slip of one
  // pixel changes a sample by 10, far beyond the tolerance of 1 below.
  for (int i = 0; i < 400; ++i) plane[i] = static_cast<uint8_t>(i % 20 * 10);
  const QFM_IMAGE src = Gray(plane, 20, 20);
  QFM_IMAGE out{};
  int32_t origin[2] = {7, 7};
  const int32_t p[8] = {2, 2, 17, 2, 17, 17, 2, 17};
  // Mode 4 returns 0 yet leaves the plane null and the origin at 7, so a caller has to look at the
  // plane as well as at the return code.
  EXPECT_EQ(qfmDeformation(nullptr, &src, &out, origin, p, p, 4, 0, 4), 0);
  EXPECT_EQ(out.ppu8Plane[0], nullptr);
  EXPECT_EQ(origin[0], 7);

  for (const int mode : {0, 1, 2}) {
    ASSERT_EQ(qfmDeformation(nullptr, &src, &out, origin, p, p, 4, 0, mode), 0) << mode;
    // The identity pairs keep each pixel where it was, one pixel of margin round the source.
    EXPECT_EQ(origin[0], -1);
    const int x = 10, y = 9;
    // The result's top left corner stands at the origin in the coordinates of the points, so the
    // origin is subtracted first: with an origin of -1, x = 10 is read from column 11. The
    // expected value there is 100.
    EXPECT_NEAR(out.ppu8Plane[0][(y - origin[1]) * out.pi32Pitch[0] + (x - origin[0])], plane[y * 20 + x], 1) << mode;
    // Every successful call here hands over a new image, so it is released before the next mode
    // writes to the same struct.
    qfmImgRelease(nullptr, &out);
  }
  // 508 integers make 254 x,y pairs, and mode 3 answers that number with -4.
  std::vector<int32_t> many(2 * 254, 1);
  EXPECT_EQ(qfmDeformation(nullptr, &src, &out, origin, many.data(), many.data(), 254, 0, 3), -4);
  // The last point alone moves, from (2, 17) to (2, 19). The unmoved points span 15 rows and the
  // moved ones 17, so the height must exceed 15.
  const int32_t moved[8] = {2, 2, 17, 2, 17, 17, 2, 19};
  ASSERT_EQ(qfmDeformation(nullptr, &src, &out, origin, p, moved, 4, 0, 3), 0);
  EXPECT_GT(out.i32Height, 15);
  qfmImgRelease(nullptr, &out);
}

// The thin-plate spline finds each result pixel's source position in f64: the kernel weights and the affine part
// of the inverse system, solved through the component's own f32 matrix inverse, then summed without narrowing. A
// position narrowed to f32 lands a little off, which the bilinear sample shows on a busy picture.
TEST(FeatureMaskDeformation, ThinPlateInverseMapInDoublePrecision) {
  constexpr int kSide = 24;
  std::vector<uint8_t> plane(kSide * kSide);
  // Neighbours in a row differ by 73 and neighbours in a column by 36, modulo 251, so a small
  // error in position moves the interpolated value enough to change its integer part.
  for (int i = 0; i < kSide * kSide; ++i) plane[i] = static_cast<uint8_t>((i * 73 + i / kSide * 41) % 251);
  const QFM_IMAGE src = Gray(plane, kSide, kSide);
  constexpr int n = 5;
  const int32_t p[2 * n] = {3, 3, 20, 4, 19, 20, 4, 19, 12, 11};
  // The targets lie about 1000 and 2000 pixels from their sources, each a few pixels off a pure
  // shift. The terms of the inverse map are then large and must cancel down to positions below 24,
  // which is where lost precision shows.
  const int32_t q[2 * n] = {1003, 2002, 1023, 2001, 1024, 2026, 1001, 2023, 1013, 2014};
  QFM_IMAGE out{};
  int32_t origin[2] = {};
  ASSERT_EQ(qfmDeformation(nullptr, &src, &out, origin, p, q, n, 0, 3), 0);

  // The inverse system through q, with p on the right.
  constexpr int kOrder = n + 3;
  // The argument is a squared distance. Values 0 and 1 give 0 without asking qfmLLOG, and the
  // product is formed in f32 even where the result is later stored in a double.
  auto kernel = [](int32_t d) { return d < 2 ? 0.0f : static_cast<float>(d) * qfmLLOG(d); };
  // The order is 5 + 3 = 8. The zero fill matters: the lower right 3 x 3 block is not written
  // below and has to be 0.
  std::vector<float> l(kOrder * kOrder, 0.0f);
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      const int32_t dx = q[2 * i] - q[2 * j], dy = q[2 * i + 1] - q[2 * j + 1];
      l[i * kOrder + j] = i == j ? 0.0f : kernel(dx * dx + dy * dy);
    }
    // The border rows and columns hold 1, x and y of the targets. They are written in mirrored
    // pairs, which keeps the matrix symmetric.
    l[n * kOrder + i] = l[i * kOrder + n] = 1.0f;
    l[(n + 1) * kOrder + i] = l[i * kOrder + n + 1] = static_cast<float>(q[2 * i]);
    l[(n + 2) * kOrder + i] = l[i * kOrder + n + 2] = static_cast<float>(q[2 * i + 1]);
  }
  // Input and output are the same buffer, so from here on l holds the inverse.
  qfmMatrixInverse(l.data(), l.data(), kOrder);
  double kx[kOrder] = {}, ky[kOrder] = {};
  for (int i = 0; i < kOrder; ++i) {
    // The right side of the system is p followed by three zeros, so the last three columns of the
    // inverse contribute nothing and the sum stops at n. Entries 0 to 4 become the kernel weights,
    // entries 5 to 7 the constant and the factors of x and y.
    for (int j = 0; j < n; ++j) {
      kx[i] += static_cast<double>(l[i * kOrder + j]) * p[2 * j];
      ky[i] += static_cast<double>(l[i * kOrder + j]) * p[2 * j + 1];
    }
  }
  int resampled = 0;
  for (int row = 0; row < out.i32Height; ++row) {
    for (int col = 0; col < out.i32Width; ++col) {
      // The map runs from the result back to the source, so the pixel is first put into the
      // coordinates of q by adding the origin.
      const int32_t vx = col + origin[0], vy = row + origin[1];
      double x = kx[n] + kx[n + 1] * vx + kx[n + 2] * vy, y = ky[n] + ky[n + 1] * vx + ky[n + 2] * vy;
      for (int i = 0; i < n; ++i) {
        const int32_t dx = vx - q[2 * i], dy = vy - q[2 * i + 1];
        const double u = kernel(dx * dx + dy * dy);
        x += kx[i] * u;
        y += ky[i] * u;
      }
      const int ix = static_cast<int>(x), iy = static_cast<int>(y);
      int expected = 0;  // the fill value
      // The cast truncates toward zero, so a position of -0.5 becomes 0 and is rejected by the
      // strict lower bound. Accepted cells run from 1 to 22, which keeps the right and lower
      // neighbours inside the 24 pixels.
      if (0 < ix && ix + 1 < kSide && 0 < iy && iy + 1 < kSide) {
        const double fx = x - ix, fy = y - iy;
        const uint8_t* r0 = &plane[iy * kSide + ix];
        const uint8_t* r1 = r0 + kSide;
        // The four weights add up to 1 and the sum is truncated, not rounded: halfway between 10
        // and 13 the result is 11.
        expected = static_cast<int>((1 - fx) * (1 - fy) * r0[0] + fx * (1 - fy) * r0[1] + (1 - fx) * fy * r1[0] +
                                    fx * fy * r1[1]);
        ++resampled;
      }
      ASSERT_EQ(out.ppu8Plane[0][row * out.pi32Pitch[0] + col], expected) << col << "," << row;
    }
  }
  // Without this floor the comparison could pass on a result that held nothing but the fill value.
  EXPECT_GT(resampled, 300);
  qfmImgRelease(nullptr, &out);
}

TEST(FeatureMaskCurvedWarps, FreshMasksFromThreePoints) {
  qfmAreaMask src{};
  const qfmRect r{0, 0, 40, 30};
  ASSERT_EQ(qfmAreaMaskCreate(nullptr, &src, &r), 0);
  qfmAreaMaskSet(&src, 200);
  const int32_t from[6] = {0, 0, 20, 10, 39, 0};
  qfmAreaMask out{};
  // The source's columns 0 to 39 land on -100 to -61, wholly left of column 0. The call still
  // returns 0, but there is no mask and nothing to release.
  const int32_t left_of_image[6] = {-100, 0, -80, 10, -61, 0};
  ASSERT_EQ(qfmCreateMaskByThreePts(nullptr, &src, from, left_of_image, &out, 0, 9), 0);
  EXPECT_EQ(out.pData, nullptr);
  // A pure shift by (-10, 5). The left part falls below column 0 and is cut off, so the mask
  // starts at 0 and not at -10.
  const int32_t shifted[6] = {-10, 5, 10, 15, 29, 5};
  ASSERT_EQ(qfmCreateMaskByThreePts(nullptr, &src, from, shifted, &out, 0, 9), 0);
  EXPECT_EQ(out.lLeft, 0);
  // Point (5, 20) comes from (15, 15) of the source, which is filled with 200. The column needs no
  // subtraction because the left edge was just checked to be 0.
  EXPECT_EQ(out.pData[(20 - out.lTop) * out.lPitch + 5], 200);
  EXPECT_EQ(out.pData[(34 - out.lTop) * out.lPitch + 29], 9);  // the source's last row: the fill value
  qfmAreaMaskRelease(nullptr, &out);

  // The first and last source points share x = 10, so they span no width, and the call answers -2.
  const int32_t vertical[6] = {10, 5, 12, 20, 10, 40};
  EXPECT_EQ(qfmDeformMskByThreePts_BSplin(nullptr, &src, vertical, from, &out, 0, nullptr), -2);
  // The ends are still 39 apart, but the middle point hangs 6 below them instead of 10, so the
  // warp has to bend the mask as well as move it.
  const int32_t bent[6] = {50, 50, 70, 56, 89, 50};
  qfmRect box{};
  ASSERT_EQ(qfmDeformMskByThreePts_BSplin(nullptr, &src, from, bent, &out, 0, &box), 0);
  EXPECT_GT(box.right - box.left, 30);
  int lit = 0;
  for (int y = 0; y < out.lBottom - out.lTop; ++y) {
    for (int x = 0; x < out.lRight - out.lLeft; ++x) lit += out.pData[y * out.lPitch + x] > 100;
  }
  // The source has 40 x 30 = 1200 lit pixels; a third of them must survive the warp above half its
  // value.
  EXPECT_GT(lit, 400);
  qfmAreaMaskRelease(nullptr, &out);

  ASSERT_EQ(_DeformMaskByThreePts_TPS(nullptr, &src, from, bent, &out, 0), 0);
  EXPECT_NE(out.pData, nullptr);
  qfmAreaMaskRelease(nullptr, &out);
  qfmAreaMaskRelease(nullptr, &src);
}

// The built-in lip template (kind 10), read in place from the blob.
qfmTemplate LipTemplate() {
  // Within the record the six points take bytes 8 to 55 and the 128 x 112 image starts at byte 76.
  // The offset is a multiple of 4, so the points are aligned for int32 whenever the blob itself
  // is.
  constexpr size_t kRecord = 434100;
  const uint8_t* r = QFM_BUILTIN_MODEL + kRecord;
  qfmTemplate t{};
  t.stImage.u32Format = QFM_INTERIOR_GRAY1;
  t.stImage.i32Width = 128;
  t.stImage.i32Height = 112;
  // The casts drop const because the struct's pointers are mutable; the template still points into
  // the blob and is for reading, with nothing to release.
  t.stImage.ppu8Plane[0] = const_cast<uint8_t*>(r + 76);
  t.stImage.pi32Pitch[0] = 128;
  t.pKeyPts = static_cast<int32_t*>(static_cast<void*>(const_cast<uint8_t*>(r + 8)));
  t.lKeyPtNum = 6;
  return t;
}

TEST(FeatureMaskCurvedWarps, PointDrivenLipMaskKeepsTheOpening) {
  // The four outer points come first, then the top and bottom of the opening at y = 316 and 334.
  int32_t pts[12] = {150, 320, 190, 300, 230, 320, 190, 350, 190, 316, 190, 334};
  qfmAreaMask out{};
  EXPECT_EQ(qfmCreateLipMaskNew(nullptr, pts, &out, nullptr), -1504);
  const qfmTemplate tpl = LipTemplate();
  ASSERT_EQ(qfmCreateLipMaskNew(nullptr, pts, &out, &tpl), 0);
  // The lambda holds out by reference and checks no bounds, so it may be called once the mask
  // exists and for points inside its rectangle.
  auto at = [&out](int x, int y) { return out.pData[(y - out.lTop) * out.lPitch + (x - out.lLeft)]; };
  // At x = 190 the upper lip runs from 300 to 316, the lower from 334 to 350; the probes sit near
  // the middle of each lip and of the opening.
  EXPECT_GT(at(190, 307), 200);
  EXPECT_GT(at(190, 342), 200);
  EXPECT_LT(at(190, 325), 64);
  qfmAreaMaskRelease(nullptr, &out);
}

TEST(FeatureMaskCurvedWarps, LipLineKeepsTheOpeningAndGlossHighlightsBrightLips) {
  const qfmTemplate tpl = LipTemplate();
  int32_t pts[12] = {150, 320, 190, 300, 230, 320, 190, 350, 190, 316, 190, 334};
  // This wraps the same template pixels without copying them.
  const qfmMask plane{tpl.stImage.ppu8Plane[0], 128, 128, 112};
  qfmAreaMask line{};
  EXPECT_EQ(_CreateLipLineMask(nullptr, pts, &line, nullptr, tpl.pKeyPts), -1504);
  ASSERT_EQ(_CreateLipLineMask(nullptr, pts, &line, &plane, tpl.pKeyPts), 0);
  auto at = [](const qfmAreaMask& m, int x, int y) { return m.pData[(y - m.lTop) * m.lPitch + (x - m.lLeft)]; };
  EXPECT_GT(at(line, 190, 307), 200);
  EXPECT_LT(at(line, 190, 325), 64);

  // A face of mid luma whose lower lip carries a highlight that brightens toward its middle.
  const int w = 320, h = 400;
  std::vector<uint8_t> luma(w * h, 120);
  // The patch is brightest at (190, 340) with 250 and darkest at (170, 334) with 250 - 60 - 12 =
  // 178, so it fits a byte and stays above the 120 around it.
  for (int y = 334; y < 346; ++y) {
    for (int x = 170; x < 210; ++x)
      luma[y * w + x] = static_cast<uint8_t>(250 - 3 * std::abs(x - 190) - 2 * std::abs(y - 340));
  }
  QFM_IMAGE image{};
  image.u32Format = QFM_INTERIOR_GRAY1;
  image.i32Width = w;
  image.i32Height = h;
  image.ppu8Plane[0] = luma.data();
  image.pi32Pitch[0] = w;
  qfmAreaMask gloss{};
  // The copy shares the template's pixels and points and changes just the count; four points
  // instead of six give -1202.
  qfmTemplate four = tpl;
  four.lKeyPtNum = 4;
  EXPECT_EQ(qfmCreateLipGlossMask(nullptr, &image, pts, &line, 50, &four, &gloss), -1202);
  // The lip line mask built above is an input here, so it is released after this call.
  ASSERT_EQ(qfmCreateLipGlossMask(nullptr, &image, pts, &line, 50, &tpl, &gloss), 0);
  // Both probes lie on the lips, but (165, 310) has the flat luma of 120 and (190, 340) is the
  // peak of the highlight.
  EXPECT_GT(at(gloss, 190, 340), at(gloss, 165, 310));
  qfmAreaMaskRelease(nullptr, &gloss);
  qfmAreaMaskRelease(nullptr, &line);
}

}  // namespace
