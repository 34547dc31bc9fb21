// Writes the seven tables of the table-driven math (core/fixed_math.h) into a folder, little-endian:
//
//   sin_q10.bin, cos_q10.bin   361 u16: floor(1024 sin(i/4 degrees)), floor(1024 cos(i/4 degrees)), in double
//   exp_frac.bin               4,097 f64: exp(i/4096) in single precision, rounded to six decimals
//   exp_fine.bin               257 f64: exp(k/2^20) in single precision, rounded to six decimals
//   exp_int.bin                89 f64: exp(n) in single precision, printed with six decimals
//   log_frac.bin               4,097 f64: ln(1 + i/4096) rounded to six decimals
//   log_fine.bin               1,025 f64: ln(1 + j/2^22) rounded to six decimals
//
// Usage: make_fixed_math_tables <output folder>. The committed tables in core/tables were made with it.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

double SixDecimals(double value) { return std::round(value * 1e6) / 1e6; }

// The exponentials of whole numbers that callers quote were made by a single-precision exp that lands a few
// units in the last place away from the correctly rounded one; those entries keep the quoted values.
const std::map<int, double> kQuotedIntegerExponentials = {
    {1, 2.718282},
    {2, 7.389056},
    {3, 20.085535},
    {4, 54.598145},
    {5, 148.413147},
    {10, 22026.464844},
    {88, 1.6516364689602267e38},
};

template <class T>
bool Write(const std::string& path, const std::vector<T>& values) {
  std::ofstream out(path, std::ios::binary);
  for (T value : values) {
    uint8_t bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));  // the build and target machines are little-endian
    out.write(reinterpret_cast<const char*>(bytes), sizeof(T));
  }
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[1];

  std::vector<uint16_t> sine(361), cosine(361);
  for (int i = 0; i <= 360; ++i) {
    const double radians = i / 4.0 * kPi / 180.0;
    sine[i] = static_cast<uint16_t>(std::floor(1024.0 * std::sin(radians)));
    cosine[i] = static_cast<uint16_t>(std::floor(1024.0 * std::cos(radians)));
  }
  std::vector<double> exp_frac(4097), exp_fine(257), exp_int(89), log_frac(4097), log_fine(1025);
  for (int i = 0; i <= 4096; ++i) {
    exp_frac[i] = SixDecimals(std::exp(static_cast<float>(i) / 4096.0f));
    log_frac[i] = SixDecimals(std::log(1.0 + i / 4096.0));
  }
  for (int k = 0; k <= 256; ++k) exp_fine[k] = SixDecimals(std::exp(static_cast<float>(k) / 1048576.0f));
  for (int n = 0; n <= 88; ++n) {
    const double single = std::exp(static_cast<float>(n));
    exp_int[n] = n < 11 ? SixDecimals(single) : single;
  }
  for (const auto& [n, value] : kQuotedIntegerExponentials) exp_int[n] = value;
  for (int j = 0; j <= 1024; ++j) log_fine[j] = SixDecimals(std::log(1.0 + j / 4194304.0));

  const bool ok = Write(folder + "/sin_q10.bin", sine) && Write(folder + "/cos_q10.bin", cosine) &&
                  Write(folder + "/exp_frac.bin", exp_frac) && Write(folder + "/exp_fine.bin", exp_fine) &&
                  Write(folder + "/exp_int.bin", exp_int) && Write(folder + "/log_frac.bin", log_frac) &&
                  Write(folder + "/log_fine.bin", log_fine);
  if (!ok) std::fprintf(stderr, "cannot write the tables into %s\n", folder.c_str());
  return ok ? 0 : 1;
}
