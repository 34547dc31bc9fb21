// Makes landmark/tables/hypot.bin and orientation.bin, the gradient tables of the landmark tracker:
//   hypot:       65,536 u16, entry a + 256 b = round(sqrt(a^2 + b^2)) for a, b in 0..255;
//   orientation: 256 x 511 u16, entry dy * 511 + dx + 255 = round(atan2(dy, dx)) in degrees, dy 0..255, dx -255..255.
// Usage: landmark_gradient_tables OUT_DIR
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <numbers>
#include <string>
#include <vector>

namespace {

bool Write(const std::string& path, const std::vector<uint16_t>& values) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  std::vector<uint8_t> bytes;
  for (uint16_t v : values) {
    bytes.push_back(static_cast<uint8_t>(v & 0xff));
    bytes.push_back(static_cast<uint8_t>(v >> 8));
  }
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUT_DIR\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  std::vector<uint16_t> hypot(65536);
  for (int b = 0; b < 256; ++b) {
    for (int a = 0; a < 256; ++a) hypot[a + 256 * b] = static_cast<uint16_t>(std::lround(std::sqrt(a * a + b * b)));
  }
  std::vector<uint16_t> orientation(256 * 511);
  for (int dy = 0; dy < 256; ++dy) {
    for (int dx = -255; dx <= 255; ++dx) {
      const double degrees = std::atan2(static_cast<double>(dy), static_cast<double>(dx)) * 180.0 / std::numbers::pi;
      orientation[dy * 511 + dx + 255] = static_cast<uint16_t>(std::lround(degrees));
    }
  }
  if (!Write(dir + "/hypot.bin", hypot) || !Write(dir + "/orientation.bin", orientation)) {
    std::fprintf(stderr, "cannot write the tables into %s\n", dir.c_str());
    return 1;
  }
  return 0;
}
