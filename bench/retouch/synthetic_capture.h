// The 12-megapixel capture the still benchmarks retouch: a face drawn as an ellipse 1,250 x 1,600 pixels at the
// centre of a 4000 x 3000 NV12 picture, noisy skin-toned luma and chroma inside, darker noise outside, and the skin
// mask such a face's mask detection would give at a given work scale (sure skin over the face, a soft edge just
// past it).
#pragma once

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace portiva::bench {

struct SyntheticCapture {
  static constexpr int kWidth = 4000;
  static constexpr int kHeight = 3000;

  std::vector<uint8_t> luma = std::vector<uint8_t>(static_cast<size_t>(kWidth) * kHeight);
  std::vector<uint8_t> chroma = std::vector<uint8_t>(static_cast<size_t>(kWidth) * kHeight / 2, 128);

  // The face's rectangle, left, top, right, bottom.
  static constexpr int kFace[4] = {1375, 700, 2625, 2300};

  // Squared elliptic distance of a point from the face's centre: 1 on its outline.
  static double FaceDistance(double x, double y) {
    const double dx = (x - 2000) / 625.0, dy = (y - 1500) / 800.0;
    return dx * dx + dy * dy;
  }

  SyntheticCapture() {
    std::mt19937 random(1);
    for (int r = 0; r < kHeight; ++r) {
      for (int c = 0; c < kWidth; ++c) {
        const bool skin = FaceDistance(c, r) <= 1.0;
        luma[static_cast<size_t>(r) * kWidth + c] = static_cast<uint8_t>((skin ? 150 : 80) + random() % 16);
        if (skin && r % 2 == 0 && c % 2 == 0) {
          chroma[static_cast<size_t>(r / 2) * kWidth + c] = 110;
          chroma[static_cast<size_t>(r / 2) * kWidth + c + 1] = 150;
        }
      }
    }
  }

  // The skin mask at 1 / scale of the capture, (kWidth / scale) x (kHeight / scale) with packed rows.
  static std::vector<uint8_t> SkinMask(int scale) {
    const int mw = kWidth / scale, mh = kHeight / scale;
    std::vector<uint8_t> mask(static_cast<size_t>(mw) * mh);
    for (int r = 0; r < mh; ++r) {
      for (int c = 0; c < mw; ++c) {
        const double d = FaceDistance((c + 0.5) * scale, (r + 0.5) * scale);
        mask[static_cast<size_t>(r) * mw + c] = static_cast<uint8_t>(std::clamp((1.2 - d) * 5 * 255, 0.0, 255.0));
      }
    }
    return mask;
  }
};

}  // namespace portiva::bench
