/*
 * Turns a tightly packed R, G, B picture into the planes of one frame format and hands out
 * descriptions of them. The constructor does all the conversion: it picks a layout by format,
 * sizes the planes and writes the samples, passing YUV formats through RgbToYuv. The rows of a
 * filled plane are longer than its pixels need, so a reader that takes the width for the pitch
 * goes wrong visibly. Record, Offscreen and Info then only describe the stored planes, and the
 * pointers they give stay valid only while the Frame does.
 */
#include "tests/face_detect/frame_maker.h"

#include <algorithm>

namespace portiva::face_detect::testing {
namespace {

// The limit is really reached: V of pure red comes to 256, which a bare cast would turn into 0.
uint8_t Clamp(int32_t v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); }

bool IsPlanar(uint32_t format) {
  return format == QSVL_FMT_I420 || format == QSVL_FMT_YV12 || format == QSVL_FMT_I422H || format == QSVL_FMT_NV12 ||
         format == QSVL_FMT_NV21 || format == QSVL_FMT_LPI422H;
}

}  // namespace

// The weights are scaled by 1024, and 512 rounds before the shift. Y's weights add up to 1024 and
// those of U and V to 0, so any grey keeps its value as Y and gets U = V = 128. Red (255, 0, 0)
// gives 76, 85 and 255.
void RgbToYuv(int32_t r, int32_t g, int32_t b, uint8_t* y, uint8_t* u, uint8_t* v) {
  *y = Clamp((306 * r + 601 * g + 117 * b + 512) >> 10);
  *u = Clamp(((-173 * r - 339 * g + 512 * b + 512) >> 10) + 128);
  *v = Clamp(((512 * r - 429 * g - 83 * b + 512) >> 10) + 128);
}

// The picture is read only here and not kept, so the caller may free rgb afterwards.
Frame::Frame(const uint8_t* rgb, int32_t width, int32_t height, uint32_t format)
    : format_(format), width_(width), height_(height) {
  const auto w = static_cast<size_t>(width);
  const auto h = static_cast<size_t>(height);
  auto px = [&](int32_t x, int32_t y) { return rgb + 3 * (static_cast<size_t>(y) * w + static_cast<size_t>(x)); };
  // Coordinates past the edge take the last pixel. The packed 4:2:2 formats need this: at width 5
  // the third pair asks for columns 4 and 5, and both read column 4.
  auto yuv = [&](int32_t x, int32_t y, uint8_t* out) {
    const uint8_t* p = px(std::min(x, width - 1), std::min(y, height - 1));
    RgbToYuv(p[0], p[1], p[2], out, out + 1, out + 2);
  };
  // Halves round up so that an odd last column or row still gets chroma: width 5 has 3 chroma
  // columns.
  const int32_t cw = (width + 1) / 2;
  const int32_t ch = (height + 1) / 2;
  switch (format) {
    case QSVL_FMT_I420:
    case QSVL_FMT_YV12:
    case QSVL_FMT_I422H:
    case QSVL_FMT_NV12:
    case QSVL_FMT_NV21:
    case QSVL_FMT_LPI422H: {
      // These two formats halve chroma across only, so they have a chroma row for each luma row.
      const bool full = format == QSVL_FMT_I422H || format == QSVL_FMT_LPI422H;
      const bool interleaved = format == QSVL_FMT_NV12 || format == QSVL_FMT_NV21 || format == QSVL_FMT_LPI422H;
      const int32_t rows = full ? height : ch;
      pitch_[0] = width + 6;
      planes_[0].assign(static_cast<size_t>(pitch_[0]) * h, 0);
      // Width 16 gives a luma pitch of 22 and a chroma pitch of 20 interleaved or 10 separate.
      // Chroma padding is 128, luma padding 0.
      pitch_[1] = interleaved ? 2 * cw + 4 : cw + 2;
      pitch_[2] = interleaved ? 0 : cw + 2;
      planes_[1].assign(static_cast<size_t>(pitch_[1]) * static_cast<size_t>(rows), 128);
      if (!interleaved) planes_[2].assign(static_cast<size_t>(pitch_[2]) * static_cast<size_t>(rows), 128);
      for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
          uint8_t s[3];
          yuv(x, y, s);
          planes_[0][static_cast<size_t>(y * pitch_[0] + x)] = s[0];
        }
      }
      for (int32_t y = 0; y < rows; ++y) {
        for (int32_t x = 0; x < cw; ++x) {
          uint8_t s[3];
          // Chroma is the top left pixel's of each block, not an average.
          yuv(2 * x, full ? y : 2 * y, s);
          uint8_t u = s[1], v = s[2];
          if (format == QSVL_FMT_YV12) std::swap(u, v);  // plane 1 holds V
          if (interleaved) {
            const bool vu = format == QSVL_FMT_NV21;
            planes_[1][static_cast<size_t>(y * pitch_[1] + 2 * x)] = vu ? v : u;
            planes_[1][static_cast<size_t>(y * pitch_[1] + 2 * x + 1)] = vu ? u : v;
          } else {
            planes_[1][static_cast<size_t>(y * pitch_[1] + x)] = u;
            planes_[2][static_cast<size_t>(y * pitch_[2] + x)] = v;
          }
        }
      }
      break;
    }
    case QSVL_FMT_YUV444PLANAR:
      for (int k = 0; k < 3; ++k) {
        // The three pitches differ, 18, 20 and 22 at width 16, so using one plane's pitch for
        // another shifts its rows.
        pitch_[k] = width + 2 * k + 2;
        planes_[k].assign(static_cast<size_t>(pitch_[k]) * h, 0);
      }
      for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
          uint8_t s[3];
          yuv(x, y, s);
          for (int k = 0; k < 3; ++k) planes_[k][static_cast<size_t>(y * pitch_[k] + x)] = s[k];
        }
      }
      break;
    case QSVL_FMT_YUYV:
    case QSVL_FMT_Y1VY0U:
    case QSVL_FMT_UYVY:
    case QSVL_FMT_NEGUYV422:
    case QSVL_FMT_MONOUYV422: {
      // Rows hold whole pairs of 4 bytes: width 5 takes 12 bytes plus 8 of padding.
      pitch_[0] = 2 * (2 * cw) + 8;
      planes_[0].assign(static_cast<size_t>(pitch_[0]) * h, 0);
      for (int32_t y = 0; y < height; ++y) {
        for (int32_t m = 0; m < cw; ++m) {
          uint8_t a[3], b[3];
          yuv(2 * m, y, a);
          yuv(2 * m + 1, y, b);
          uint8_t* q = planes_[0].data() + y * pitch_[0] + 4 * m;
          const bool mono = format == QSVL_FMT_MONOUYV422;
          // Both pixels of a pair share the first one's chroma.
          const uint8_t u = mono ? 128 : a[1];
          const uint8_t v = mono ? 128 : a[2];
          if (format == QSVL_FMT_YUYV) {
            q[0] = a[0], q[1] = u, q[2] = b[0], q[3] = v;
          } else if (format == QSVL_FMT_Y1VY0U) {
            q[0] = b[0], q[1] = v, q[2] = a[0], q[3] = u;
          } else {
            q[0] = u, q[1] = a[0], q[2] = v, q[3] = b[0];
          }
          if (format == QSVL_FMT_NEGUYV422) {
            // Inverts luma and chroma alike, once the bytes are in UYVY order.
            for (int k = 0; k < 4; ++k) q[k] = static_cast<uint8_t>(255 - q[k]);
          }
        }
      }
      break;
    }
    // A format not named anywhere here also lands in this case and is written as 3 bytes B, G, R.
    default: {
      const int32_t bytes =
          format == QSVL_FMT_BGRA8888 ? 4 : (format == QSVL_FMT_RGB565 || format == QSVL_FMT_BGR565 ? 2 : 3);
      pitch_[0] = bytes * width + 4;
      planes_[0].assign(static_cast<size_t>(pitch_[0]) * h, 0);
      for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
          const uint8_t* p = px(x, y);
          uint8_t* q = planes_[0].data() + y * pitch_[0] + bytes * x;
          switch (format) {
            case QSVL_FMT_RGB565:
            case QSVL_FMT_BGR565: {
              const int32_t hi = format == QSVL_FMT_RGB565 ? p[0] : p[2];
              const int32_t lo = format == QSVL_FMT_RGB565 ? p[2] : p[0];
              // The word is stored low byte first: red is 0xF800 in RGB565, bytes 00 F8, and
              // 0x001F in BGR565, bytes 1F 00.
              const auto word = static_cast<uint16_t>(((hi >> 3) << 11) | ((p[1] >> 2) << 5) | (lo >> 3));
              q[0] = static_cast<uint8_t>(word & 255);
              q[1] = static_cast<uint8_t>(word >> 8);
              break;
            }
            case QSVL_FMT_RGB888:
              q[0] = p[0], q[1] = p[1], q[2] = p[2];
              break;
            default:  // BGR888, BGRA8888: bytes B, G, R (, A)
              q[0] = p[2], q[1] = p[1], q[2] = p[0];
              if (bytes == 4) q[3] = 255;
              break;
          }
        }
      }
      break;
    }
  }
}

QMFPQF_IMAGE Frame::Record() const {
  QMFPQF_IMAGE r{};
  r.lWidth = width_;
  r.lHeight = height_;
  r.u32Format = format_;
  if (IsPlanar(format_)) {
    for (int k = 0; k < 3; ++k) {
      r.pitch[k] = pitch_[k];
      // The const_cast only fits the record's pointer type; an unused plane is given as null.
      r.plane[k] = const_cast<uint8_t*>(planes_[k].empty() ? nullptr : planes_[k].data());
    }
    // Plane 1 was filled with V, so the exchange puts U first, as the I420 label promises.
    if (format_ == QSVL_FMT_YV12) {
      std::swap(r.pitch[1], r.pitch[2]);
      std::swap(r.plane[1], r.plane[2]);
      r.u32Format = QSVL_FMT_I420;
    }
  } else {
    r.pitch[0] = pitch_[0];
    // A packed frame's pixel address travels as an integer in the second pitch entry, and the
    // plane pointers stay null.
    r.pitch[1] = reinterpret_cast<intptr_t>(planes_[0].data());
  }
  return r;
}

// Unlike Record, this keeps the format and plane order as stored, so YV12 still has V in plane 1.
QSVL_OFFSCREEN Frame::Offscreen() const {
  QSVL_OFFSCREEN o{};
  o.u32Format = format_;
  o.i32Width = width_;
  o.i32Height = height_;
  for (int k = 0; k < 3; ++k) {
    o.ppu8Plane[k] = const_cast<uint8_t*>(planes_[k].empty() ? nullptr : planes_[k].data());
    o.pi32Pitch[k] = pitch_[k];
  }
  return o;
}

QMFPQF_IMAGEINFO Frame::Info() const { return {width_, height_, format_, pitch_[0]}; }

}  // namespace portiva::face_detect::testing
