// The first guess of a face's skin in a crop: a half-ellipse from the outer eye corners to the chin (or a jaw shape
// under a parabola from the rectangle), trimmed to the pixels near the region's mean colour and grown by colour
// into a band on the head side and one on the chin side.
#include <algorithm>
#include <cstring>

#include "skin_extract/image/codes.h"
#include "skin_extract/image/records.h"

namespace portiva::skin {
namespace {

// Right and bottom are exclusive, so the default of four zeros is an empty box that every loop
// over it skips.
struct Box {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
};

// Widens before multiplying, so the square of any 32-bit difference fits.
int64_t Sq(int32_t v) { return int64_t{v} * v; }

// The half-ellipse of the landmark layouts; false for a count without one.
bool LandmarkEllipse(const FaceItem& face, int32_t e[6]) {
  // Points are stored as x, y pairs, so point i sits at p[2 * i] and p[2 * i + 1].
  const int32_t* p = face.pPoints;
  // Moves both ends outward by a twelfth of their distance. With ax = 100 and bx = 220, e[0]
  // becomes 90 and e[4] becomes 230. The ends go to e[0..1] and e[4..5], leaving e[2..3] for the
  // chin.
  auto pushed_apart = [e](int32_t ax, int32_t ay, int32_t bx, int32_t by) {
    e[0] = ax + (ax - bx) / 12, e[1] = ay + (ay - by) / 12;
    e[4] = bx + (bx - ax) / 12, e[5] = by + (by - ay) / 12;
  };
  switch (face.lPtNum) {
    case 16:
      pushed_apart(p[0], p[1], p[14], p[15]);
      e[2] = p[28], e[3] = p[29];
      return true;
    case 95:
      pushed_apart(p[78], p[79], p[114], p[115]);
      e[2] = p[18], e[3] = p[19];
      return true;
    // No chin point is read in this layout, so it is extrapolated: the step from the first pair's
    // midpoint to the second's is carried on by two fifths. Midpoints at rows 100 and 150 put the
    // chin at row 170.
    case 4: {
      pushed_apart(p[0], p[1], p[2], p[3]);
      const int32_t m01x = (p[0] + p[2]) / 2, m01y = (p[1] + p[3]) / 2;
      const int32_t m23x = (p[4] + p[6]) / 2, m23y = (p[5] + p[7]) / 2;
      e[2] = m23x + (2 * (m23x - m01x)) / 5, e[3] = m23y + (2 * (m23y - m01y)) / 5;
      return true;
    }
    default:
      return false;
  }
}

// The jaw-shaped region under a parabola, in 12-bit fixed point. `across` is true when the long axis runs down
// the rows (chin down or up); `inward` when the chin lies at the far end of the long axis.
Box JawRegion(const FaceItem& f, MyImg* mask) {
  const int32_t w_img = mask->lWidth;
  const int32_t h_img = mask->lHeight;
  auto clamp_a = [](int32_t v, int32_t size) { return Clamp(v, 0, size - 1); };
  auto clamp_b = [](int32_t v, int32_t size) { return Clamp(v, 0, size); };
  const int32_t l = f.lLeft, t = f.lTop, r = f.lRight, b = f.lBottom;
  const int32_t w = r - l, h = b - t;
  const int32_t roll = f.lRoll;
  // These ranges must agree with the branches on roll further down, because they decide which
  // image axis near and far are measured on.
  const bool rows_long = roll < 46 || roll >= 316 || (roll >= 135 && roll <= 224);
  int32_t s1 = 0, s2 = 0;
  if (rows_long) {
    s1 = l + w / 6, s2 = r - w / 6;
  } else {
    s1 = t + h / 6, s2 = b - h / 6;
  }
  const int32_t lo = std::min(s1, s2), hi = std::max(s1, s2);
  const int32_t c = (s1 + s2) / 2;
  // The sign of a does not matter: it is only compared with zero and squared.
  const int32_t a = rows_long ? (hi - lo) / 2 : s1 - c;
  Box box;
  // A rectangle too thin to have a half-width would divide by zero below, so the mask stays as it
  // was and the box stays empty.
  if (a == 0) return box;
  const int32_t cross_size = rows_long ? w_img : h_img;
  const int32_t long_size = rows_long ? h_img : w_img;
  // The drawn strip is narrower than the parabola's base by a sixth on each side. For l = 0 and w
  // = 180 the base is 30..150 and the strip is 50..130.
  const int32_t cross0 = clamp_a(lo + (hi - lo) / 6, cross_size);
  const int32_t cross1 = clamp_b(hi - (hi - lo) / 6, cross_size);
  int32_t near = 0, far = 0, span = 0, anchor = 0;
  bool chin_far = true;  // the fill test: 4096 v < k d^2 + 4096 anchor, else k d^2 + 4096 anchor < 4096 v
  if (roll < 46 || roll >= 316) {
    near = clamp_a(static_cast<int32_t>(t + 0.25 * h), long_size);
    const auto end = static_cast<int32_t>(b - 0.05 * h);
    far = clamp_b(end, long_size);
    // The span is negative here, so the curve peaks at the anchor in the centre column and falls
    // back to near at distance a. Both use the clamped far, so a chin below the image moves the
    // tip to the image edge.
    span = near - far, anchor = far;
  } else if (roll <= 134) {
    near = clamp_a(static_cast<int32_t>(l + 0.25 * w), long_size);
    const auto end = static_cast<int32_t>(r - 0.05 * w);
    far = clamp_b(end, long_size);
    // Here the curve hangs on the unclamped end, so a chin beyond the image keeps its tip outside
    // and only the fill is cut off.
    span = near - end, anchor = end;
  } else if (roll <= 224) {
    near = clamp_a(static_cast<int32_t>(t + 0.05 * h), long_size);
    far = clamp_b(static_cast<int32_t>(b - 0.25 * h), long_size);
    // The chin is at the near end, so the span turns positive and the filled side of the curve is
    // reversed.
    span = far - near, anchor = near, chin_far = false;
  } else {
    const auto chin = static_cast<int32_t>(l + 0.05 * w);
    const auto end = static_cast<int32_t>(r - 0.25 * w);
    near = clamp_a(chin, long_size);
    far = clamp_b(end, long_size);
    span = end - near, anchor = chin, chin_far = false;
  }
  // Scaled so that k times the squared distance is in 1/4096 pixel. With near = 50, far = 190 and
  // a = 60, the span is -140 and k truncates to -159.
  const auto k = static_cast<int32_t>(4096.0f * static_cast<float>(span) / static_cast<float>(a * a));
  for (int32_t v = near; v < far; ++v) {
    for (int32_t u = cross0; u < cross1; ++u) {
      // 64-bit terms keep the scaled products from overflowing. Continuing the example at distance
      // 40: -159 * 1600 + 4096 * 190 = 523840, or about row 127.9, so that column is filled
      // through row 127.
      const int64_t curve = int64_t{k} * Sq(u - c) + int64_t{4096} * anchor;
      const int64_t pos = int64_t{4096} * v;
      if (chin_far ? pos < curve : curve < pos) {
        // Turns the long and cross axes back into image x and y.
        const int32_t x = rows_long ? u : v;
        const int32_t y = rows_long ? v : u;
        ByteRow(*mask, y)[x] = 255;
      }
    }
  }
  // The same swap for the box. It bounds the loops, not the curved shape inside them.
  box = rows_long ? Box{cross0, near, cross1, far} : Box{near, cross0, far, cross1};
  return box;
}

// Removes region pixels whose colour lies far from the region's mean.
void TrimByColour(const Img& image, const int32_t g[6], const Box& box, MyImg* mask) {
  // The first three entries of g serve as channel means and the last three as squared spreads, so
  // squared differences are compared without a root. Any format other than the three tested below
  // leaves the mask unchanged.
  const int32_t format = image.lPixelArrayFormat;
  const int32_t bottom = std::min(box.bottom, std::min(image.lHeight, mask->lHeight));
  const int32_t right = std::min(box.right, std::min(image.lWidth, mask->lWidth));
  for (int32_t y = std::max(box.top, 0); y < bottom; ++y) {
    const uint8_t* row = PlaneRow(image, 0, y);
    uint8_t* m = ByteRow(*mask, y);
    if (format == kFmtBgr || format == kFmtYuv) {
      // The first channel gets a wider limit in YUV than in BGR. With g[3] = 100 the limit is 400
      // against 300, so differences up to 19 pass instead of 17.
      const int64_t first = (format == kFmtYuv ? 4 : 3) * int64_t{g[3]};
      for (int32_t x = std::max(box.left, 0); x < right; ++x) {
        if (m[x] != 255) continue;
        const uint8_t* p = row + 3 * x;
        const bool keep =
            Sq(p[0] - g[0]) < first && Sq(p[1] - g[1]) < 3 * int64_t{g[4]} && Sq(p[2] - g[2]) < 3 * int64_t{g[5]};
        if (!keep) m[x] = 0;
      }
    } else if (format == kFmtYuyv) {
      // Two neighbouring pixels share their chroma bytes, so the walk must begin on an even
      // column. A left edge of 7 starts at 6.
      const int32_t start = (std::max(box.left, 0) / 2) * 2;
      // Whole pairs only: with start 6 and right 11 the columns 6 to 9 are visited, and column 10
      // keeps its mask value.
      for (int32_t k = 0; k < (right - start) / 2; ++k) {
        const int32_t x = start + 2 * k;
        const uint8_t* p = row + 2 * x;
        // Bytes 1 and 3 of the four-byte group are the chroma of both pixels, while bytes 0 and 2
        // are their separate lumas. One chroma result therefore decides for the pair.
        const bool chroma = Sq(p[1] - g[1]) < 3 * int64_t{g[4]} && Sq(p[3] - g[2]) < 3 * int64_t{g[5]};
        for (int i = 0; i < 2; ++i) {
          if (m[x + i] != 255) continue;
          const int32_t luma = p[2 * i];
          // Luma below 15 is dropped however close it is to the mean.
          if (!(chroma && Sq(luma - g[0]) < 6 * int64_t{g[3]} && luma >= 15)) m[x + i] = 0;
        }
      }
    }
  }
}

// The two growth boxes by roll: head side, then chin side.
void GrowthBoxes(const Box& c, const FaceItem& f, int32_t roll, QSE_RECT out[2]) {
  // Face size sets how far the chin box reaches, while the region's own box sets its width and
  // starting edge.
  const int32_t w = f.lRight - f.lLeft;
  const int32_t h = f.lBottom - f.lTop;
  if (roll < 46 || roll >= 316) {
    // The head box overlaps the region's first fifth, the chin box starts where the region ends.
    // With a face of rows 0..200 and a region of rows 50..190, they cover rows 0..78 and 190..310.
    // The caller clamps what falls outside the image.
    out[0] = {c.left, f.lTop, c.right, c.top + (c.bottom - c.top) / 5};
    out[1] = {c.left, c.bottom, c.right, c.bottom + (3 * h) / 5};
  } else if (roll <= 135) {
    out[0] = {f.lLeft, c.top, c.left + (c.right - c.left) / 5, c.bottom};
    out[1] = {c.right, c.top, c.right + (3 * w) / 5, c.bottom};
  } else if (roll <= 225) {
    // Upside down, the head is at the bottom and the chin box runs upward from the region's top,
    // so its top may be negative until clamped.
    out[0] = {c.left, c.bottom - (c.bottom - c.top) / 5, c.right, f.lBottom};
    out[1] = {c.left, c.top - (3 * h) / 5, c.right, c.top};
  } else {
    out[0] = {c.right - (c.right - c.left) / 5, c.top, f.lRight, c.bottom};
    out[1] = {c.left - (3 * w) / 5, c.top, c.left, c.bottom};
  }
}

// The part of a box that lies in both the image and the mask.
QSE_RECT Clipped(const QSE_RECT& box, const Img& image, const MyImg& mask) {
  const int32_t w = std::min(image.lWidth, mask.lWidth);
  const int32_t h = std::min(image.lHeight, mask.lHeight);
  // Right and bottom may equal the size because they are exclusive. A box wholly outside collapses
  // to equal edges and its loops do nothing.
  return {Clamp(box.left, 0, w), Clamp(box.top, 0, h), Clamp(box.right, 0, w), Clamp(box.bottom, 0, h)};
}

// Covers pointers and pixel data only; sizes and formats are left to the callers.
bool Usable(const Img* image, const MyImg* mask) {
  return image != nullptr && mask != nullptr && image->ppu8Plane[0] != nullptr && mask->pData != nullptr;
}

}  // namespace
}  // namespace portiva::skin

using namespace portiva::skin;  // NOLINT(google-build-using-namespace): the exported names live at global scope

// The six test values are three means and three squared limits, with the multipliers already
// applied by the caller. Pixels are only ever raised to 255, so calls on overlapping boxes add up.
int32_t qfvideomskd_Init_Rgn_ByGauss_3Chnls(const Img* image, const QSE_RECT* box, const int32_t test[6], MyImg* mask) {
  if (!Usable(image, mask) || box == nullptr || test == nullptr) return kMissing;
  if (image->lPixelArrayFormat != kFmtBgr && image->lPixelArrayFormat != kFmtYuv) return kBadFormat;
  const QSE_RECT b = Clipped(*box, *image, *mask);
  for (int32_t y = b.top; y < b.bottom; ++y) {
    const uint8_t* row = PlaneRow(*image, 0, y);
    uint8_t* m = ByteRow(*mask, y);
    for (int32_t x = b.left; x < b.right; ++x) {
      if (m[x] >= 255) continue;
      const uint8_t* p = row + 3 * x;
      // The comparison is strict, so a limit of zero rejects even a pixel equal to the mean.
      if (Sq(p[0] - test[0]) < test[3] && Sq(p[1] - test[1]) < test[4] && Sq(p[2] - test[2]) < test[5]) m[x] = 255;
    }
  }
  return kOk;
}

// The counterpart for shared chroma. Its limits are inclusive, unlike the three-channel test, and
// luma must also exceed 15.
int32_t qfvideomskd_Init_Rgn_ByGauss_YUYV(const Img* image, const QSE_RECT* box, const int32_t test[6], MyImg* mask) {
  if (!Usable(image, mask) || box == nullptr || test == nullptr) return kMissing;
  if (image->lPixelArrayFormat != kFmtYuyv) return kBadFormat;
  const QSE_RECT b = Clipped(*box, *image, *mask);
  const int32_t start = (b.left / 2) * 2;
  for (int32_t y = b.top; y < b.bottom; ++y) {
    const uint8_t* row = PlaneRow(*image, 0, y);
    uint8_t* m = ByteRow(*mask, y);
    for (int32_t k = 0; k < (b.right - start) / 2; ++k) {
      const int32_t x = start + 2 * k;
      // A pair is skipped only when both halves are set; otherwise each half is checked again
      // below. The loop bound keeps x + 1 left of b.right.
      if (m[x] >= 255 && m[x + 1] >= 255) continue;
      const uint8_t* p = row + 2 * x;
      const bool chroma = Sq(p[1] - test[1]) <= test[4] && Sq(p[3] - test[2]) <= test[5];
      for (int i = 0; i < 2; ++i) {
        const int32_t luma = p[2 * i];
        if (m[x + i] < 255 && chroma && Sq(luma - test[0]) <= test[3] && luma > 15) m[x + i] = 255;
      }
    }
  }
  return kOk;
}

int32_t qfvideomskd_Init_Face_Rgn(hMemMgr /*mem*/, const Img* image, const FaceItem* face, MyImg* mask) {
  if (!Usable(image, mask) || face == nullptr) return kMissing;
  // Must come before drawing, because the jaw fill writes only 255 and old pixels would otherwise
  // enter the statistics.
  std::memset(mask->pData, 0, static_cast<size_t>(mask->lSize));
  const int32_t w = mask->lWidth;
  const int32_t h = mask->lHeight;
  const int32_t roll = NormaliseRoll(face->lRoll);
  FaceItem f = *face;
  // The branches on roll expect the normalised angle, so the working copy carries it rather than
  // the caller's record, which stays unchanged.
  f.lRoll = roll;
  Box box;
  int32_t e[6];
  // Missing points or an unsupported count lead to the jaw shape. The array e is read only after
  // LandmarkEllipse has returned true and filled it.
  if (face->pPoints != nullptr && LandmarkEllipse(*face, e)) {
    qfvideomskd_FillEllipseHalf(mask, e, 255);
    box = {std::min({e[0], e[2], e[4]}), std::min({e[1], e[3], e[5]}), std::max({e[0], e[2], e[4]}),
           std::max({e[1], e[3], e[5]})};
  } else {
    box = JawRegion(f, mask);
  }
  box = {Clamp(box.left, 0, w - 1), Clamp(box.top, 0, h - 1), Clamp(box.right, 0, w), Clamp(box.bottom, 0, h)};

  int32_t g[6] = {};
  // The order matters: the drawn shape supplies the first statistics, these trim it, and the
  // trimmed region supplies the statistics for growth. A failure returns at once with the mask as
  // it stands.
  int32_t status = qfvideomskd_Regn_Gauss(image, mask, g);
  if (status != kOk) return status;
  TrimByColour(*image, g, box, mask);

  // The record is measured afresh: an emptied region must grow from zeros, not from the first statistics.
  std::memset(g, 0, sizeof(g));
  // If g stays zero, nothing can grow: the three-channel test is strict, and the YUYV test would
  // need a luma of 0 that also exceeds 15.
  status = qfvideomskd_Regn_Gauss(image, mask, g);
  if (status != kOk) return status;
  QSE_RECT grow[2];
  // Uses the box of the shape before trimming, so removed pixels do not shift the growth bands.
  GrowthBoxes(box, f, roll, grow);
  for (QSE_RECT& b : grow) {
    b = {Clamp(b.left, 0, image->lWidth - 1), Clamp(b.top, 0, image->lHeight - 1), Clamp(b.right, 0, image->lWidth - 1),
         Clamp(b.bottom, 0, image->lHeight - 1)};
  }
  const int32_t format = image->lPixelArrayFormat;
  const int32_t two_u = 2 * g[4];
  const int32_t two_v = 2 * g[5];
  if (format == kFmtBgr) {
    const int32_t test[6] = {g[0], g[1], g[2], 2 * g[3], two_u, two_v};
    status = qfvideomskd_Init_Rgn_ByGauss_3Chnls(image, &grow[0], test, mask);
    if (status == kOk) status = qfvideomskd_Init_Rgn_ByGauss_3Chnls(image, &grow[1], test, mask);
  } else if (format == kFmtYuv || format == kFmtYuyv) {
    // Only the first channel differs between the bands. With g[3] = 41 the head limit is 102,
    // truncated from 102.5, and the chin limit is 123.
    const int32_t head[6] = {g[0], g[1], g[2], static_cast<int32_t>(2.5 * g[3]), two_u, two_v};
    const int32_t chin[6] = {g[0], g[1], g[2], 3 * g[3], two_u, two_v};
    auto grow_box = format == kFmtYuv ? qfvideomskd_Init_Rgn_ByGauss_3Chnls : qfvideomskd_Init_Rgn_ByGauss_YUYV;
    // Both bands use statistics taken before either one grew, so pixels added on the head side do
    // not influence the chin side.
    status = grow_box(image, &grow[0], head, mask);
    if (status == kOk) status = grow_box(image, &grow[1], chin, mask);
  }
  return status;
}

void qfvideomskd_Parabola(int32_t top, int32_t bottom, int32_t left, int32_t right, MyImg* output, QSE_RECT* box) {
  if (output == nullptr || output->pData == nullptr) return;
  std::memset(output->pData, 0, static_cast<size_t>(output->lSize));
  // The shift rounds down: 10 and 21 give centre 15 and a = -5. Only the square of a is used.
  const int32_t c = (left + right) >> 1;
  const int32_t a = left - c;
  const QSE_RECT written{left + (right - left) / 6, top, right - (right - left) / 6, bottom};
  // Reported before clipping and even when nothing is drawn, so the box may reach outside the
  // output.
  if (box != nullptr) *box = written;
  if (a == 0) return;  // no half-width: nothing is drawn
  const float k = static_cast<float>(top - bottom) / static_cast<float>(a * a);
  // A 16-bit fixed-point slope, negative when top is above bottom. For rows 80..170 and columns
  // 30..150, k is -0.025 and k16 truncates to -1638.
  const auto k16 = static_cast<int64_t>(k * 65536.0f);
  // The top fifth is filled across the whole strip, whatever the curve says; for rows 80..170 that
  // is up to row 97.
  const int32_t split = top + (bottom - top) / 5;
  // Columns are inclusive at both ends, while the bottom row is exclusive.
  const int32_t x0 = std::max(written.left, 0), x1 = std::min(written.right, output->lWidth - 1);
  const int32_t y0 = std::max(top, 0), y1 = std::min(bottom, output->lHeight);
  for (int32_t y = y0; y < y1; ++y) {
    uint8_t* row = ByteRow(*output, y);
    for (int32_t x = x0; x <= x1; ++x) {
      // Continuing the example at column 50, 40 from the centre: -1638 * 1600 is just under 40
      // rows, so the column is filled down to row 130.
      if (y < split || k16 * Sq(x - c) >= int64_t{y - bottom} * 65536) row[x] = 255;
    }
  }
}

int32_t qfvideomskd_Generate_Prior_Map5(const QSE_RECT* face, MyImg* output, QSE_RECT* box) {
  if (face == nullptr || output == nullptr || box == nullptr) return kMissing;
  const double w = face->right - face->left;
  const double h = face->bottom - face->top;
  // Spans 40 to 85 percent of the height and one sixth to 85 percent of the width. A face at left
  // 10 with width 120 gives columns 30 and 112.
  qfvideomskd_Parabola(static_cast<int32_t>(face->top + 0.4 * h), static_cast<int32_t>(face->top + 0.85 * h),
                       face->left + static_cast<int32_t>(w) / 6, static_cast<int32_t>(face->left + 0.85 * w), output,
                       box);
  return kOk;
}

int32_t qfvideomskd_Extend_InitRegion(const MyImg* image, MyImg* mask, const QSE_RECT* face, const QSE_RECT* box,
                                      int32_t count, const int32_t* points) {
  if (image == nullptr || mask == nullptr || face == nullptr || box == nullptr || image->pData == nullptr ||
      mask->pData == nullptr) {
    return kMissing;
  }
  int32_t g[6] = {};
  const int32_t status = qfvideomskd_Region_Gaussian_BGR(image, mask, 255, g);
  if (status != kOk) return status;  // an empty region has no statistics to grow from
  const int32_t w = std::min(image->lWidth, mask->lWidth);
  const int32_t hh = std::min(image->lHeight, mask->lHeight);
  // A channel count that is zero or negative is taken as three interleaved bytes.
  const int32_t stride = image->lChannels > 0 ? image->lChannels : 3;
  const int32_t fh = face->bottom - face->top;
  // Sets pixels near the mean inside a rectangle with exclusive right and bottom, clipped to both
  // planes. The first channel's factor is fixed at 6; t1 and t2 loosen or tighten the other two.
  auto grow = [&](int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t t1, int32_t t2) {
    for (int32_t y = std::max(y0, 0); y < std::min(y1, hh); ++y) {
      const uint8_t* row = ByteRow(*image, y);
      uint8_t* m = ByteRow(*mask, y);
      for (int32_t x = std::max(x0, 0); x < std::min(x1, w); ++x) {
        const uint8_t* p = row + x * stride;
        if (Sq(p[0] - g[0]) < 6 * int64_t{g[3]} && Sq(p[1] - g[1]) < t1 * int64_t{g[4]} &&
            Sq(p[2] - g[2]) < t2 * int64_t{g[5]}) {
          m[x] = 255;
        }
      }
    }
  };
  // The chin side reaches one face height below the box at most and runs for every count, with
  // looser factors than the head side.
  grow(box->left, box->bottom, box->right, std::min(box->bottom + fh, image->lHeight - 1), 3, 3);
  // These only capture the pointer; it is read solely in branches that have checked it for null.
  auto px = [points](int32_t i) { return points[2 * i]; };
  auto py = [points](int32_t i) { return points[2 * i + 1]; };
  if (count == 0) {
    grow(box->left, std::max(face->top - fh / 5, 0), box->right, box->top, 2, 2);
  } else if (count == 16 && points != nullptr) {
    // The top lies one and a half times the row gap between points 2 and 3 above point 2: rows 100
    // and 120 give 70.
    grow((px(1) + px(2)) / 2, std::max(static_cast<int32_t>(py(2) - 1.5 * (py(3) - py(2))), 0), (px(5) + px(6)) / 2,
         py(3), 2, 2);
  } else if (count == 95 && points != nullptr) {
    // The top mirrors point 45 across point 21: rows 100 and 80 give 60.
    grow(px(20), std::max(2 * py(21) - py(45), 0), px(33), py(64), 2, 2);
  }
  return kOk;
}

namespace portiva::skin {
namespace {

// Pixels of a strip (columns c0..c1, rows r0..r1, inclusive and limited to the image) that `test` selects.
template <class Test>
int64_t CountStrip(const MyImg& m, int32_t c0, int32_t c1, int32_t r0, int32_t r1, Test test) {
  int64_t n = 0;
  // Clipping shortens strips at the border, so they count fewer pixels than the nominal three
  // lines.
  for (int32_t y = std::max(r0, 0); y <= std::min(r1, m.lHeight - 1); ++y) {
    const uint8_t* row = ByteRow(m, y);
    for (int32_t x = std::max(c0, 0); x <= std::min(c1, m.lWidth - 1); ++x) n += test(row[x]) ? 1 : 0;
  }
  return n;
}

bool Block255(const MyImg& m, int32_t cx, int32_t cy) {
  // A centre on the border has no full 3 by 3 block, so the count of 9 could not be reached.
  if (cx < 1 || cy < 1 || cx >= m.lWidth - 1 || cy >= m.lHeight - 1) return false;
  return CountStrip(m, cx - 1, cx + 1, cy - 1, cy + 1, [](uint8_t v) { return v == 255; }) == 9;
}

}  // namespace
}  // namespace portiva::skin

void qfvideomskd_Generate_Prior_Map4(const int32_t origin[2], const MyImg* source, MyImg* output, QSE_RECT* box) {
  if (origin == nullptr || source == nullptr || output == nullptr || source->pData == nullptr) return;
  const MyImg& s = *source;
  const int32_t w = s.lWidth, h = s.lHeight;
  if (w < 1 || h < 1) return;
  auto below = [](uint8_t v) { return v < 255; };
  auto full = [](uint8_t v) { return v == 255; };
  // Reciprocal of a three-column strip's pixel count, scaled by 65536 so that q * count
  // approximates a share. For h = 100, q is 218 and a strip passes the column test with at most
  // 240 of 300 pixels below 255.
  const int64_t q = 65536 / (3 * int64_t{h});
  int32_t l = 0;
  if (w / 4 >= 2) {
    // Without a hit the innermost candidate stands, and the limits below then pull it back.
    l = w / 4 - 1;
    for (int32_t c = 1; c <= w / 4 - 1; ++c) {
      if (q * CountStrip(s, c - 1, c + 1, 0, h - 1, below) < 52428) {
        l = c;
        break;
      }
    }
  }
  // Held between an eighth and a sixth of the width: for w = 240, between 30 and 40.
  l = std::min(std::max(l, w / 8), w / 6);
  int32_t r = w - 1;
  if (3 * w / 4 < w - 2) {
    int32_t c = w - 2;
    for (; c - 1 > 3 * w / 4; --c) {
      if (q * CountStrip(s, c - 1, c + 1, 0, h - 1, below) < 52428) break;
    }
    r = c;
  }
  r = std::max(std::min(r, 7 * w / 8), 5 * w / 6);
  // The inner test keeps the divisor above zero. With l = 40 and r = 200 there are 483 pixels, q2
  // is 135, and a row strip needs 437 full pixels.
  const int64_t q2 = 65536 / (3 * int64_t{r - l + 1 > 0 ? r - l + 1 : 1});
  int32_t t = 0;
  if (h / 2 > 1) {
    t = h / 2 - 1;
    for (int32_t row = 1; row <= h / 2 - 1; ++row) {
      if (q2 * CountStrip(s, l, r, row - 1, row + 1, full) > 58982) {
        t = row;
        break;
      }
    }
  }
  // The top edge is kept between 30 and 50 percent of the height, so a hit at row 20 of 200
  // becomes 60.
  const auto top = static_cast<int32_t>(std::min(0.5 * h, std::max(static_cast<double>(t), 0.3 * h)));
  // -1 means not found and also ends both loops. Rows are searched from the top, so the first
  // solid block in the highest row wins, not the outermost one overall.
  int32_t l2 = -1, r2 = -1;
  for (int32_t y = top; y <= h / 2 + 2 && l2 < 0; ++y) {
    for (int32_t x = l; x <= w / 2 - 1 && l2 < 0; ++x) l2 = Block255(s, x, y) ? x : -1;
  }
  for (int32_t y = top; y <= h / 2 + 2 && r2 < 0; ++y) {
    for (int32_t x = r; x >= w / 2 + 1 && r2 < 0; --x) r2 = Block255(s, x, y) ? x : -1;
  }
  if (l2 < 0) l2 = w / 8;
  if (r2 < 0) r2 = w - w / 8;
  // Enforces a width of three fifths by moving the end on the side with more room. For w = 240,
  // ends 40 and 150 become 40 and 184.
  if (r2 - l2 < 3 * w / 5) {
    if ((l2 + r2) / 2 < w / 2) {
      r2 = l2 + 3 * w / 5;
    } else {
      l2 = r2 - 3 * w / 5;
    }
  }
  const int32_t centre = (l2 + r2) / 2;
  // Moves both ends together, keeping the width, until the centre lies within 15/32 to 17/32 of w.
  // For w = 240, ends 30 and 190 have centre 110 and move by 2.
  const int32_t shift = centre < 15 * w / 32 ? 15 * w / 32 - centre : (centre > 17 * w / 32 ? 17 * w / 32 - centre : 0);
  l2 += shift, r2 += shift;
  int32_t bottom = h - 1;
  if (4 * h / 5 < h - 2) {
    int32_t row = h - 2;
    for (; row - 1 > 4 * h / 5; --row) {
      if (q2 * CountStrip(s, l, r - 1, row - 1, row + 1, below) <= 55704) break;
    }
    bottom = row;
  }
  // Held between 4/5 and 9/10 of the height, whether or not the upward scan stopped early.
  bottom = std::min(std::max(bottom, 4 * h / 5), 9 * h / 10);
  // Everything so far was measured in the source's own coordinates; the origin shifts it into the
  // output's.
  qfvideomskd_Parabola(origin[1] + top, origin[1] + bottom, origin[0] + l2, origin[0] + r2, output, box);
}
