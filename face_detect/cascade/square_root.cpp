// The two integer square roots of window normalisation.
#include "face_detect/cascade/square_root.h"

#include <cstdint>

#include "portiva/face_detect_kernels.h"

namespace portiva::face_detect {
namespace {

// floor(16 x sqrt(i)) for i = 0..255, computed exactly in integers at first use.
struct RootTable {
  uint8_t root16[256];
  constexpr RootTable() : root16{} {
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t r = 0;
      while ((r + 1) * (r + 1) <= 256 * i) ++r;
      root16[i] = static_cast<uint8_t>(r);
    }
  }
};

constexpr RootTable kRoots;

}  // namespace

const uint8_t* SquareRootTable() { return kRoots.root16; }

int32_t TableRoot(int32_t value) {
  if (value < 0) return -1;
  const auto v = static_cast<uint32_t>(value);
  const uint8_t* t = kRoots.root16;
  // The argument is cut to its top eight significant bits in pairs; the table root of those bits is scaled back.
  if (v < (1u << 8)) return t[v] >> 4;
  if (v < (1u << 10)) return t[v >> 2] >> 3;
  if (v < (1u << 12)) return t[v >> 4] >> 2;
  if (v < (1u << 14)) return t[v >> 6] >> 1;
  if (v < (1u << 16)) return t[v >> 8];
  int32_t shift = 10;
  int32_t gain = 2;
  while (shift < 24 && v >= (1u << (shift + 8))) {
    shift += 2;
    gain *= 2;
  }
  return t[v >> shift] * gain;
}

uint32_t ExactRoot(uint64_t value) {
  uint32_t remainder = 0;
  uint32_t root = 0;
  for (int pair = 31; pair >= 0; --pair) {
    remainder = (remainder << 2) | static_cast<uint32_t>((value >> (2 * pair)) & 3u);
    if (remainder > 4 * root) {
      remainder -= 4 * root + 1;
      root = 2 * root + 1;
    } else {
      root = 2 * root;
    }
  }
  return root;
}

}  // namespace portiva::face_detect

int32_t qfSqrtTab(int32_t value) { return portiva::face_detect::TableRoot(value); }

uint32_t qfSqrt64(uint64_t value) { return portiva::face_detect::ExactRoot(value); }
