// Images of every layout the reshaping component takes, filled from a luma and a chroma pattern, for the tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "portiva/offscreen.h"

namespace portiva::reshape::testing {

struct TestImage {
  QSVL_OFFSCREEN view{};
  std::vector<uint8_t> bytes;

  // Pitches get `pad` spare bytes per row, which the warps must never touch.
  TestImage(uint32_t format, int32_t w, int32_t h, int32_t pad = 8) {
    view.u32Format = format;
    view.i32Width = w;
    view.i32Height = h;
    int32_t pitch[3] = {0, 0, 0};
    int32_t rows[3] = {h, 0, 0};
    switch (format) {
      case QSVL_FMT_I420:
      case QSVL_FMT_YV12:
        pitch[0] = w + pad, pitch[1] = pitch[2] = w / 2 + pad, rows[1] = rows[2] = h / 2;
        break;
      case QSVL_FMT_I422H:
        pitch[0] = w + pad, pitch[1] = pitch[2] = w / 2 + pad, rows[1] = rows[2] = h;
        break;
      case QSVL_FMT_NV12:
      case QSVL_FMT_NV21:
        pitch[0] = pitch[1] = w + pad, rows[1] = h / 2;
        break;
      case QSVL_FMT_LPI422H:
        pitch[0] = pitch[1] = w + pad, rows[1] = h;
        break;
      case QSVL_FMT_BGR888:
      case QSVL_FMT_RGB888:
        pitch[0] = 3 * w + pad;
        break;
      default:
        pitch[0] = 2 * w + pad;
        break;
    }
    size_t total = 0;
    for (int i = 0; i < 3; ++i) total += static_cast<size_t>(pitch[i]) * rows[i];
    bytes.assign(total, 0);
    size_t offset = 0;
    for (int i = 0; i < 3; ++i) {
      if (pitch[i] == 0) continue;
      view.ppu8Plane[i] = bytes.data() + offset;
      view.pi32Pitch[i] = pitch[i];
      offset += static_cast<size_t>(pitch[i]) * rows[i];
    }
  }
  TestImage(const TestImage& other) : view(other.view), bytes(other.bytes) { Rebase(other); }
  TestImage& operator=(const TestImage&) = delete;

  // Fills luma with luma(x, y) and every chroma sample with chroma(x, y, which) at the pixel it belongs to.
  void Fill(const std::function<uint8_t(int, int)>& luma, const std::function<uint8_t(int, int, int)>& chroma) {
    const int32_t w = view.i32Width, h = view.i32Height;
    const uint32_t f = view.u32Format;
    for (int y = 0; y < h; ++y) {
      uint8_t* row = view.ppu8Plane[0] + static_cast<ptrdiff_t>(view.pi32Pitch[0]) * y;
      for (int x = 0; x < w; ++x) {
        if (f == QSVL_FMT_BGR888 || f == QSVL_FMT_RGB888) {
          row[3 * x] = luma(x, y), row[3 * x + 1] = chroma(x, y, 0), row[3 * x + 2] = chroma(x, y, 1);
        } else if (f == QSVL_FMT_YUYV) {
          row[2 * x] = luma(x, y);
          row[2 * x + 1] = chroma(x & ~1, y, x & 1);
        } else if (f == QSVL_FMT_Y1VY0U) {
          row[(x & 1) != 0 ? 2 * x - 2 : 2 * x + 2] = luma(x, y);
          row[2 * x + 1] = chroma(x & ~1, y, x & 1);
        } else {
          row[x] = luma(x, y);
        }
      }
    }
    if (f == QSVL_FMT_I420 || f == QSVL_FMT_YV12 || f == QSVL_FMT_I422H) {
      const int32_t rows = f == QSVL_FMT_I422H ? h : h / 2;
      for (int p = 1; p <= 2; ++p) {
        for (int y = 0; y < rows; ++y) {
          for (int x = 0; x < w / 2; ++x) {
            view.ppu8Plane[p][static_cast<ptrdiff_t>(view.pi32Pitch[p]) * y + x] =
                chroma(2 * x, f == QSVL_FMT_I422H ? y : 2 * y, p - 1);
          }
        }
      }
    } else if (f == QSVL_FMT_NV12 || f == QSVL_FMT_NV21 || f == QSVL_FMT_LPI422H) {
      const int32_t rows = f == QSVL_FMT_LPI422H ? h : h / 2;
      for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < w; ++x) {
          view.ppu8Plane[1][static_cast<ptrdiff_t>(view.pi32Pitch[1]) * y + x] =
              chroma(x & ~1, f == QSVL_FMT_LPI422H ? y : 2 * y, x & 1);
        }
      }
    }
  }

  uint8_t Luma(int x, int y) const {
    const uint8_t* row = view.ppu8Plane[0] + static_cast<ptrdiff_t>(view.pi32Pitch[0]) * y;
    switch (view.u32Format) {
      case QSVL_FMT_BGR888:
      case QSVL_FMT_RGB888:
        return row[3 * x];
      case QSVL_FMT_YUYV:
        return row[2 * x];
      case QSVL_FMT_Y1VY0U:
        return row[(x & 1) != 0 ? 2 * x - 2 : 2 * x + 2];
      default:
        return row[x];
    }
  }

 private:
  void Rebase(const TestImage& other) {
    for (int i = 0; i < 4; ++i) {
      if (other.view.ppu8Plane[i] != nullptr)
        view.ppu8Plane[i] = bytes.data() + (other.view.ppu8Plane[i] - other.bytes.data());
    }
  }
};

inline const uint32_t kAllFormats[] = {QSVL_FMT_BGR888, QSVL_FMT_RGB888, QSVL_FMT_YUYV, QSVL_FMT_Y1VY0U,
                                       QSVL_FMT_I420,   QSVL_FMT_I422H,  QSVL_FMT_YV12, QSVL_FMT_NV12,
                                       QSVL_FMT_NV21,   QSVL_FMT_LPI422H};

}  // namespace portiva::reshape::testing
