// Synthetic faces for the extraction tests: skin-coloured ellipses (60 x 75 half-axes, centred on row 130) with a
// little noise on a bluish ground, as packed YUYV. Every channel varies, so the initial region's variance tests keep
// pixels.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "portiva/skin_extract_segmentation.h"

inline std::vector<uint8_t> SyntheticFaces(int width, int height, std::initializer_list<int> centre_columns,
                                           uint32_t seed) {
  std::vector<uint8_t> bytes(static_cast<size_t>(2 * width) * height);
  for (int y = 0; y < height; ++y) {
    for (int k = 0; k < width / 2; ++k) {
      const int x = 2 * k, dy = y - 130;
      bool face = false;
      for (const int cx : centre_columns) face = face || (x - cx) * (x - cx) * 100 + dy * dy * 64 < 60 * 60 * 100;
      uint8_t* p = &bytes[static_cast<size_t>(y) * 2 * width + 4 * k];
      const uint32_t noise = RANDOM(&seed) % 9;
      p[0] = static_cast<uint8_t>((face ? 150 : 90) + noise);
      p[2] = static_cast<uint8_t>((face ? 152 : 92) + (noise + 3) % 9);
      p[1] = static_cast<uint8_t>((face ? 108 : 150) + noise % 5);
      p[3] = static_cast<uint8_t>((face ? 152 : 112) + noise % 4);
    }
  }
  return bytes;
}
