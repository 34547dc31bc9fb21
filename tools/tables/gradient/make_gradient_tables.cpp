// Writes the two tables of the platform gradient kernels, little-endian u32, in double precision:
//   gradient_angle_q20.bin      65,536 entries: round(2^20 atan2(|dy|, |dx|)) at |dx| + 256 |dy|, 0..255 each
//   gradient_magnitude_q20.bin  32,896 entries: round(2^20 sqrt(a^2 + b^2)) at b + a (a + 1) / 2, 0 <= b <= a <= 255
// Usage: make_gradient_tables OUT_DIR
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr double kQ20 = 1048576.0;

bool Write(const std::string& path, const std::vector<uint32_t>& entries) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  bool ok = true;
  for (uint32_t v : entries) {
    const unsigned char bytes[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                                    static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
    ok = ok && std::fwrite(bytes, 1, 4, file) == 4;
  }
  return std::fclose(file) == 0 && ok;
}

uint32_t RoundQ20(double value) { return static_cast<uint32_t>(std::llround(kQ20 * value)); }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUT_DIR\n", argv[0]);
    return 2;
  }
  const std::string out = argv[1];
  std::vector<uint32_t> angles(65536);
  for (int dy = 0; dy < 256; ++dy) {
    for (int dx = 0; dx < 256; ++dx) angles[dx + 256 * dy] = RoundQ20(std::atan2(dy, dx));
  }
  std::vector<uint32_t> magnitudes;
  magnitudes.reserve(32896);
  for (int a = 0; a < 256; ++a) {
    for (int b = 0; b <= a; ++b) magnitudes.push_back(RoundQ20(std::sqrt(static_cast<double>(a * a + b * b))));
  }
  if (!Write(out + "/gradient_angle_q20.bin", angles) || !Write(out + "/gradient_magnitude_q20.bin", magnitudes)) {
    std::fprintf(stderr, "cannot write the tables under %s\n", out.c_str());
    return 1;
  }
  return 0;
}
