// Tracker images: the record and its block, the face square cut from the frame, the bilinear similarity warps and
// the quarter turns.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "core/saturate.h"
#include "landmark/image/frame_reader.h"
#include "landmark/tracker.h"
#include "portiva/landmark.h"

namespace portiva::landmark {
namespace {

size_t ElementBytes(int32_t kind) {
  if (kind == 1) return 2;
  if (kind == 2 || kind == 3) return 4;
  return 1;
}

// Reads an 8-bit tracker image as the warp's source.
class ImageSource {
 public:
  explicit ImageSource(const fot_image& image)
      : data_(static_cast<const uint8_t*>(image.data)), width_(image.width), height_(image.height) {}
  int32_t width() const { return width_; }
  int32_t height() const { return height_; }
  uint32_t Grey(int32_t x, int32_t y) const { return data_[static_cast<ptrdiff_t>(y) * width_ + x]; }

 private:
  const uint8_t* data_;
  int32_t width_;
  int32_t height_;
};

// The bilinear similarity warp in 16.16. The weight of the left (upper) neighbour never exceeds half, so the result
// leans toward the right and lower neighbours; a sample exactly on a pixel averages it with its right neighbour.
template <class Source>
void WarpSimilarity(fot_image& dst, const Source& src, const float* m) {
  const int32_t a = core::SaturateCast<int32_t>(m[0] * 65536.0f);
  const int32_t b = core::SaturateCast<int32_t>(m[1] * 65536.0f);
  const int32_t c = core::SaturateCast<int32_t>(m[2] * 65536.0f);
  const int32_t f = core::SaturateCast<int32_t>(m[5] * 65536.0f);
  auto* out = static_cast<uint8_t*>(dst.data);
  for (int32_t y = 0; y < dst.height; ++y) {
    // Positions wrap like the 32-bit registers they model; unsigned arithmetic keeps that defined.
    uint32_t sx = static_cast<uint32_t>(b) * static_cast<uint32_t>(y) + static_cast<uint32_t>(c);
    uint32_t sy = static_cast<uint32_t>(a) * static_cast<uint32_t>(y) + static_cast<uint32_t>(f);
    uint8_t* row = out + static_cast<ptrdiff_t>(y) * dst.width;
    for (int32_t x = 0; x < dst.width; ++x, sx += static_cast<uint32_t>(a), sy -= static_cast<uint32_t>(b)) {
      const int32_t px = static_cast<int32_t>(sx);
      const int32_t py = static_cast<int32_t>(sy);
      const int32_t x0 = px >> 16;
      const int32_t y0 = py >> 16;
      if (x0 < 0 || y0 < 0 || x0 > src.width() - 2 || y0 > src.height() - 2) {
        row[x] = 0;
        continue;
      }
      const uint32_t wx = static_cast<uint32_t>((static_cast<int64_t>(x0 + 1) << 16) - px) >> 5;
      const uint32_t wy = static_cast<uint32_t>((static_cast<int64_t>(y0 + 1) << 16) - py) >> 5;
      const uint32_t top = wx * src.Grey(x0, y0) + (4096u - wx) * src.Grey(x0 + 1, y0);
      const uint32_t bottom = wx * src.Grey(x0, y0 + 1) + (4096u - wx) * src.Grey(x0 + 1, y0 + 1);
      row[x] = static_cast<uint8_t>((wy * top + (4096u - wy) * bottom) >> 24);
    }
  }
}

// Reads a caller's frame as the warp's source, with the format's byte step fixed at compile time.
template <int32_t kStep>
class FrameSource {
 public:
  explicit FrameSource(const FrameReader& frame) : frame_(frame) {}
  int32_t width() const { return frame_.width(); }
  int32_t height() const { return frame_.height(); }
  uint32_t Grey(int32_t x, int32_t y) const {
    return FrameReader::GreyOf<kStep>(frame_.Line(y) + static_cast<ptrdiff_t>(x) * kStep);
  }

 private:
  const FrameReader& frame_;
};

// Where the face square samples the frame: 16.16 origins and steps, and the square's box of samples.
struct BoxSampling {
  int64_t origin_x;
  int64_t origin_y;
  int64_t step_x;
  int64_t step_y;
  int32_t bx0;
  int32_t by0;
  int32_t bx1;
  int32_t by1;
};

// The grey samples at p and the next two.
template <int32_t kStep>
uint32_t Grey3(const uint8_t* p) {
  return FrameReader::GreyOf<kStep>(p) + FrameReader::GreyOf<kStep>(p + kStep) +
         FrameReader::GreyOf<kStep>(p + 2 * kStep);
}

// The widest square whose rows take their samples from three-line column sums, and the frame columns one row holds.
constexpr int32_t kMaxSummedColumns = 512;
constexpr int32_t kColumnSums = 2 * kMaxSummedColumns + 3;

// Each sample of the box is the mean of the 3 x 3 grey samples around its nearest frame sample; samples whose
// neighbourhood leaves the frame stay as they are. The format's byte step is a constant here, so a pixel neither
// asks for the format nor multiplies by the step. The frame column of a square column is the same on every row, so
// it is found once per call; where the square samples at least every other frame column, each row first takes the
// three-line sum of every frame column it reads, in a loop the compiler vectorises, and a sample adds three of them.
// The sums are integers, so the grouping changes no byte.
template <int32_t kStep>
void SampleBoxMeans(fot_image& dst, const FrameReader& frame, const BoxSampling& s) {
  auto* out = static_cast<uint8_t*>(dst.data);
  const auto column_of = [&s](int32_t c) { return (s.origin_x + (c - s.bx0) * s.step_x) >> 16; };
  // Frame columns grow with the square's, so the columns whose neighbourhood lies inside the frame are one run.
  int32_t c0 = std::max(s.bx0, 0);
  int32_t c1 = std::min(s.bx1 + 1, dst.width);
  while (c0 < c1 && column_of(c0) < 1) ++c0;
  while (c1 > c0 && column_of(c1 - 1) >= frame.width() - 1) --c1;
  if (c0 >= c1) return;
  const int64_t first_read = column_of(c0) - 1;
  const bool summed = s.step_x <= (int64_t{2} << 16) && c1 - c0 <= kMaxSummedColumns;
  uint16_t offsets[kMaxSummedColumns];  // square column c0 + i reads sums [offsets[i], offsets[i] + 3)
  int32_t sum_count = 0;
  if (summed) {
    for (int32_t c = c0; c < c1; ++c) offsets[c - c0] = static_cast<uint16_t>(column_of(c) - 1 - first_read);
    sum_count = offsets[c1 - 1 - c0] + 3;
  }
  uint16_t sums[kColumnSums];
  for (int32_t r = std::max(s.by0, 0); r <= s.by1 && r < dst.height; ++r) {
    const int64_t py = (s.origin_y + (r - s.by0) * s.step_y) >> 16;
    if (py < 1 || py >= frame.height() - 1) continue;
    const auto sy = static_cast<int32_t>(py);
    const ptrdiff_t start = static_cast<ptrdiff_t>(first_read) * kStep;
    const uint8_t* above = frame.Line(sy - 1) + start;
    const uint8_t* middle = frame.Line(sy) + start;
    const uint8_t* below = frame.Line(sy + 1) + start;
    uint8_t* row = out + static_cast<ptrdiff_t>(r) * dst.width;
    if (summed) {
      for (int32_t i = 0; i < sum_count; ++i) {
        const ptrdiff_t at = static_cast<ptrdiff_t>(i) * kStep;
        sums[i] =
            static_cast<uint16_t>(FrameReader::GreyOf<kStep>(above + at) + FrameReader::GreyOf<kStep>(middle + at) +
                                  FrameReader::GreyOf<kStep>(below + at));
      }
      for (int32_t c = c0; c < c1; ++c) {
        const uint16_t* three = sums + offsets[c - c0];
        const uint32_t sum = uint32_t{three[0]} + three[1] + three[2];
        row[c] = static_cast<uint8_t>(std::min<uint32_t>(sum / 9, 255));
      }
      continue;
    }
    for (int32_t c = c0; c < c1; ++c) {
      const ptrdiff_t left = static_cast<ptrdiff_t>(column_of(c) - 1 - first_read) * kStep;
      const uint32_t sum = Grey3<kStep>(above + left) + Grey3<kStep>(middle + left) + Grey3<kStep>(below + left);
      row[c] = static_cast<uint8_t>(std::min<uint32_t>(sum / 9, 255));
    }
  }
}

bool Usable(const fot_image* image) {
  return image != nullptr && image->data != nullptr && image->width > 0 && image->height > 0;
}

}  // namespace
}  // namespace portiva::landmark

using portiva::core::SaturateCast;
using portiva::landmark::FrameReader;

extern "C" {

fot_image* CreateImage(hMemMgr mem, int32_t width, int32_t height, int32_t kind) {
  if (width < 1 || height < 1 || kind < 0) return nullptr;
  const uint64_t pixels = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
  const uint64_t bytes = sizeof(fot_image) + pixels * portiva::landmark::ElementBytes(kind);
  if (bytes > UINT32_MAX) return nullptr;
  auto* block = static_cast<uint8_t*>(MMemAlloc(mem, static_cast<uint32_t>(bytes)));
  if (block == nullptr) return nullptr;
  std::memset(block, 0, static_cast<size_t>(bytes));
  auto* image = static_cast<fot_image*>(static_cast<void*>(block));
  image->width = width;
  image->height = height;
  image->data = block + sizeof(fot_image);
  return image;
}

void ReleaseImage(hMemMgr mem, fot_image* image) {
  if (image != nullptr) MMemFree(mem, image);
}

void ReleaseImageChar(hMemMgr mem, fot_image** image) {
  if (image == nullptr || *image == nullptr) return;
  MMemFree(mem, *image);
  *image = nullptr;
}

void setImage(fot_image** out, void* buffer, int32_t width, int32_t height) {
  if (out == nullptr || buffer == nullptr) return;
  auto* image = static_cast<fot_image*>(buffer);
  image->width = width;
  image->height = height;
  image->data = static_cast<uint8_t*>(buffer) + sizeof(fot_image);
  *out = image;
}

void setImageChar(fot_image** out, void* buffer, int32_t width, int32_t height) {
  setImage(out, buffer, width, height);
}

int32_t norm_face(fot_image* dst, const FOT_FRAME* frame, int32_t x, int32_t y, int32_t w, int32_t h, int32_t /*side*/,
                  int32_t* crop, float* scale, int32_t keep, int32_t orient, int32_t* box) {
  if (!portiva::landmark::Usable(dst) || frame == nullptr || crop == nullptr || scale == nullptr || box == nullptr) {
    return FOT_BAD_FRAME;
  }
  // No frame reaches 2^28 pixels: a rectangle past that is a wild one, refused before its margins and scale are
  // worked out in 32 bits.
  constexpr int64_t kFar = int64_t{1} << 28;
  const auto far = [](int64_t v) { return v < -kFar || v > kFar; };
  if (far(x) || far(y) || far(w) || far(h) || far(int64_t{x} + w) || far(int64_t{y} + h)) return FOT_BAD_START;
  int32_t s = (w + h) / 2;
  if (s < 1) return FOT_BAD_START;
  if (keep == 0 && orient >= 1 && orient <= 4) {
    const int32_t e = s / 4;
    switch (orient) {
      case 1:
        x -= e;
        y = static_cast<int32_t>(y - 0.9 * e);
        break;
      case 4:
        x -= e;
        y = static_cast<int32_t>(y - 1.1 * e);
        break;
      case 2:
        y -= e;
        x = static_cast<int32_t>(x - 0.9 * e);
        break;
      default:
        y -= e;
        x = static_cast<int32_t>(x - 1.1 * e);
        break;
    }
    s = static_cast<int32_t>(1.5f * static_cast<float>(s));
  }
  const int32_t out_w = dst->width;
  const int32_t out_h = dst->height;
  auto* out = static_cast<uint8_t*>(dst->data);
  std::memset(out, 0, static_cast<size_t>(out_w) * static_cast<size_t>(out_h));
  const int64_t step_x = (static_cast<int64_t>(s) << 16) / out_w;
  const int64_t step_y = (static_cast<int64_t>(s) << 16) / out_h;

  crop[0] = x;
  crop[1] = y;
  crop[2] = s;
  crop[3] = s;
  const float k = static_cast<float>(out_w) / static_cast<float>(s);
  *scale = k;
  const int32_t bx0 = SaturateCast<int32_t>(std::floor(k * static_cast<float>(std::max(-x, 0))));
  const int32_t by0 = SaturateCast<int32_t>(std::floor(k * static_cast<float>(std::max(-y, 0))));
  const int32_t bx1 =
      std::min(SaturateCast<int32_t>(std::floor(k * static_cast<float>(std::min(frame->width - x, s)) + 0.5f)), out_w) -
      2;
  const int32_t by1 =
      std::min(SaturateCast<int32_t>(std::floor(k * static_cast<float>(std::min(frame->height - y, s)) + 0.5f)),
               out_h) -
      2;
  box[0] = bx0;
  box[1] = by0;
  box[2] = bx1;
  box[3] = by1;

  FrameReader reader;
  if (!reader.Open(frame)) return FOT_BAD_FRAME;
  const portiva::landmark::BoxSampling sampling{(static_cast<int64_t>(std::max(x, 0)) << 16) + 0x8000,
                                                (static_cast<int64_t>(std::max(y, 0)) << 16) + 0x8000,
                                                step_x,
                                                step_y,
                                                bx0,
                                                by0,
                                                bx1,
                                                by1};
  switch (reader.step()) {
    case 2:
      portiva::landmark::SampleBoxMeans<2>(*dst, reader, sampling);
      break;
    case 3:
      portiva::landmark::SampleBoxMeans<3>(*dst, reader, sampling);
      break;
    default:
      portiva::landmark::SampleBoxMeans<1>(*dst, reader, sampling);
      break;
  }
  return FOT_OK;
}

int32_t norm_face_affine(FOT_TRACKER* tracker, const FOT_FRAME* frame, int32_t x, int32_t y, int32_t w, int32_t h,
                         int32_t* crop, float* scale, int32_t keep) {
  FrameReader reader;
  if (!reader.Open(frame)) return FOT_BAD_FRAME;
  if (keep != 0) return FOT_OK;
  if (tracker == nullptr || crop == nullptr || scale == nullptr) return FOT_NO_TRACKER;
  // The side in 64 bits: a host's wild sizes overflowed the sum; the mean of two int32 fits one.
  const auto s = static_cast<int32_t>((int64_t{w} + h) / 2);
  if (s < 1) return FOT_BAD_START;
  crop[0] = x;
  crop[1] = y;
  crop[2] = s;
  crop[3] = s;
  *scale = static_cast<float>(tracker->norm_img->width) / static_cast<float>(s);
  return FOT_OK;
}

int32_t affine_image(fot_image* dst, const fot_image* src, const float* m) {
  if (dst == nullptr || dst->data == nullptr || src == nullptr || src->data == nullptr || m == nullptr) return -1;
  portiva::landmark::WarpSimilarity(*dst, portiva::landmark::ImageSource(*src), m);
  return 0;
}

int32_t affine_image_raw(fot_image* dst, const FOT_FRAME* frame, const float* m) {
  FrameReader reader;
  if (m == nullptr || !reader.Open(frame)) return FOT_BAD_FRAME;
  if (dst == nullptr || dst->data == nullptr) return FOT_BAD_FRAME;
  switch (reader.step()) {
    case 2:
      portiva::landmark::WarpSimilarity(*dst, portiva::landmark::FrameSource<2>(reader), m);
      break;
    case 3:
      portiva::landmark::WarpSimilarity(*dst, portiva::landmark::FrameSource<3>(reader), m);
      break;
    default:
      portiva::landmark::WarpSimilarity(*dst, portiva::landmark::FrameSource<1>(reader), m);
      break;
  }
  return 0;
}

int32_t rota_img(fot_image* dst, const fot_image* src, int32_t code) {
  if (!portiva::landmark::Usable(dst) || !portiva::landmark::Usable(src) || code < 2 || code > 4) return 0;
  const int32_t n = src->width;
  if (src->height != n || dst->width != n || dst->height != n) return 0;
  const auto* in = static_cast<const uint8_t*>(src->data);
  auto* out = static_cast<uint8_t*>(dst->data);
  for (int32_t y = 0; y < n; ++y) {
    for (int32_t x = 0; x < n; ++x) {
      int32_t sx = 0;
      int32_t sy = 0;
      if (code == 4) {
        sx = n - 1 - x;
        sy = n - 1 - y;
      } else if (code == 2) {
        sx = y;
        sy = n - 1 - x;
      } else {
        sx = n - 1 - y;
        sy = x;
      }
      out[y * n + x] = in[sy * n + sx];
    }
  }
  return 0;
}

}  // extern "C"
