// Local binary features: pixel-pair trees walked from each landmark, the leaf sum of a stage and the linear score.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

#include "core/saturate.h"
#include "landmark/image/frame_reader.h"
#include "portiva/landmark.h"

namespace portiva::landmark {
namespace {

constexpr int32_t kNodesPerTree = 31;
constexpr int32_t kFloatsPerNode = 5;
constexpr int32_t kFloatsPerTree = kNodesPerTree * kFloatsPerNode;
constexpr int32_t kLeavesPerTree = 32;
constexpr int32_t kBiasRow = 8000;
constexpr int32_t kOutsideLeaf = 1000;
constexpr float kOutside = 1000.0f;
constexpr int32_t kImageTrees = 10;
constexpr int32_t kCacheLineBytes = 64;
// The leaf sums in integers: up to 64 points, and fewer than 511 rows besides the bias, whose sums of 16-bit values
// stay within 512 x 2^15 = 2^24.
constexpr int32_t kMaxIntegerWidth = 128;
constexpr int32_t kMaxExactRows = 511;

// SaturateCast's integer, with one test for the positions of a walk, which lie well inside 32 bits: below 2^31 in
// size the cast truncates as SaturateCast does, and NaN and everything larger take SaturateCast itself.
int32_t ToInt32(float v) {
  if (std::fabs(v) < 2147483648.0f) return static_cast<int32_t>(v);
  return core::SaturateCast<int32_t>(v);
}

// (A1 - A2) / (A1 + A2); two black samples give NaN, which no threshold passes, so the walk takes child 2j + 2.
float PairRatio(uint32_t a1, uint32_t a2) {
  if (a1 + a2 == 0) return std::numeric_limits<float>::quiet_NaN();
  return static_cast<float>(static_cast<int32_t>(a1) - static_cast<int32_t>(a2)) / static_cast<float>(a1 + a2);
}

// Q11 coefficients with Q14 offsets, for the frame sampler; Q16 with Q22 offsets for tracker images.
void FixedMatrix(const float* m, int32_t unit, int32_t offset_factor, int64_t* f) {
  for (int32_t i = 0; i < 6; ++i) {
    const int64_t v = core::SaturateCast<int32_t>(m[i] * static_cast<float>(unit));
    f[i] = (i == 2 || i == 5) ? v * offset_factor : v;
  }
}

// One body of the tree walk; `sample` gives the feature of a node or a value above 900 for "outside".
template <class Sample>
int32_t WalkTree(const float* tree, Sample&& sample) {
  int32_t j = 0;
  for (int32_t level = 0; level < 5; ++level) {
    const float* node = tree + j * kFloatsPerNode;
    const float f = sample(node);
    if (f > 900.0f) return kOutsideLeaf;
    j = f < node[4] ? 2 * j + 1 : 2 * j + 2;
  }
  return j - kNodesPerTree;
}

// The frame sampler: Q3 positions through the Q11/Q14 matrix, a 2 x 2 mean of first bytes.
float FramePair(const FrameReader& frame, float x, float y, const float* node, const int64_t* f) {
  uint32_t means[2];
  for (int32_t s = 0; s < 2; ++s) {
    const int64_t px = ToInt32((x + node[2 * s]) * 8.0f);
    const int64_t py = ToInt32((y + node[2 * s + 1]) * 8.0f);
    const int64_t c = (f[0] * px + f[1] * py + f[2]) >> 14;
    const int64_t r = (f[3] * px + f[4] * py + f[5]) >> 14;
    if (c < 0 || r < 0 || c > frame.width() - 2 || r > frame.height() - 2) return kOutside;
    const auto ci = static_cast<int32_t>(c);
    const auto ri = static_cast<int32_t>(r);
    means[s] =
        (frame.First(ci, ri) + frame.First(ci + 1, ri) + frame.First(ci, ri + 1) + frame.First(ci + 1, ri + 1)) >> 2;
  }
  return PairRatio(means[0], means[1]);
}

uint32_t PixelAt(const fot_image& image, int64_t c, int64_t r) {
  // Samples are clamped into the image: the walk never reads outside it.
  const auto x = static_cast<int32_t>(std::clamp<int64_t>(c, 0, image.width - 1));
  const auto y = static_cast<int32_t>(std::clamp<int64_t>(r, 0, image.height - 1));
  return static_cast<const uint8_t*>(image.data)[static_cast<ptrdiff_t>(y) * image.width + x];
}

// The tracker-image sampler: Q6 positions through the Q16/Q22 matrix, single pixels.
float ImagePair(const fot_image& image, float x, float y, const float* node, const int64_t* f) {
  uint32_t values[2];
  for (int32_t s = 0; s < 2; ++s) {
    const int64_t px = ToInt32((x + node[2 * s]) * 64.0f);
    const int64_t py = ToInt32((y + node[2 * s + 1]) * 64.0f);
    values[s] = PixelAt(image, (f[0] * px + f[1] * py + f[2]) >> 22, (f[3] * px + f[4] * py + f[5]) >> 22);
  }
  return PairRatio(values[0], values[1]);
}

// Asks for the cache lines of `count` elements from `first` on, without waiting for them.
template <class T>
void Prefetch(const T* first, ptrdiff_t count) {
  const auto* begin = reinterpret_cast<const char*>(first);
  const auto* end = reinterpret_cast<const char*>(first + count);
  for (const char* line = begin; line < end; line += kCacheLineBytes) __builtin_prefetch(line);
  __builtin_prefetch(end - 1);
}

bool HasPixels(const fot_image* image) {
  return image != nullptr && image->data != nullptr && image->width > 0 && image->height > 0;
}

}  // namespace
}  // namespace portiva::landmark

namespace lm = portiva::landmark;

extern "C" {

int32_t extract_lbf_large(const float* points, int32_t n, const FOT_FRAME* frame, const float* forest, int32_t* leaves,
                          const float* m, int32_t trees) {
  if (points == nullptr || frame == nullptr || n <= 0 || frame->plane == nullptr || forest == nullptr || m == nullptr ||
      trees <= 0) {
    return 1;
  }
  if (leaves == nullptr) return 2;
  lm::FrameReader reader;
  if (!reader.Open(frame)) return 7;
  int64_t f[6];
  lm::FixedMatrix(m, 2048, 8, f);
  for (int32_t i = 0; i < n; ++i) {
    const float x = points[2 * i];
    const float y = points[2 * i + 1];
    for (int32_t t = 0; t < trees; ++t) {
      const float* tree = forest + static_cast<ptrdiff_t>(i * trees + t) * lm::kFloatsPerTree;
      leaves[i * trees + t] =
          lm::WalkTree(tree, [&](const float* node) { return lm::FramePair(reader, x, y, node, f); });
    }
  }
  return 0;
}

float get_feat_pair_large(const FOT_FRAME* frame, float x, float y, const float* node, const int32_t* f, int32_t step) {
  if (frame == nullptr || node == nullptr || f == nullptr) return 0.0f;
  lm::FrameReader reader;
  if (!reader.OpenWithStep(frame, step)) return lm::kOutside;
  const int64_t wide[6] = {f[0], f[1], f[2], f[3], f[4], f[5]};
  return lm::FramePair(reader, x, y, node, wide);
}

int32_t cal_offsets_lbf(const int16_t* table, const int32_t* leaves, int32_t trees, int32_t npts, float* out) {
  if (table == nullptr || leaves == nullptr || out == nullptr || npts <= 0) return 1;
  const int32_t width = 2 * npts;
  const auto row_of = [&](int32_t t) -> const int16_t* {
    if (leaves[t] == lm::kOutsideLeaf || leaves[t] < 0 || leaves[t] >= lm::kLeavesPerTree) return nullptr;
    return table + static_cast<ptrdiff_t>(lm::kLeavesPerTree * t + leaves[t]) * width;
  };
  // A stage table is 800 KB read at 250 rows picked by the leaves, mostly from beyond the caches, and the sums keep
  // only a row or two of misses in flight: every row is asked for first, so that they arrive together.
  for (int32_t t = 0; t < trees; ++t) {
    const int16_t* row = row_of(t);
    if (row == nullptr) continue;
    lm::Prefetch(row, width);
  }
  const int16_t* bias = table + static_cast<ptrdiff_t>(lm::kBiasRow) * width;
  // The float sums of 16-bit values are whole numbers: while every partial sum stays within 2^24 it is a float
  // exactly, and the sums in 32-bit integers, converted once, give the same bits. The integer loop is vector code on
  // ARMv7 too, whose NEON does not add floats as IEEE does and so leaves a float loop scalar.
  if (width <= lm::kMaxIntegerWidth && trees < lm::kMaxExactRows) {
    int32_t sums[lm::kMaxIntegerWidth];
    std::fill(sums, sums + width, 0);
    for (int32_t t = 0; t < trees; ++t) {
      const int16_t* row = row_of(t);
      if (row == nullptr) continue;
      for (int32_t k = 0; k < width; ++k) sums[k] += row[k];
    }
    for (int32_t k = 0; k < width; ++k) out[k] = -static_cast<float>(sums[k] + bias[k]) * 0.0009765625f;
    return 0;
  }
  std::fill(out, out + width, 0.0f);
  for (int32_t t = 0; t < trees; ++t) {
    const int16_t* row = row_of(t);
    if (row == nullptr) continue;
    for (int32_t k = 0; k < width; ++k) out[k] += static_cast<float>(row[k]);
  }
  for (int32_t k = 0; k < width; ++k) {
    out[k] += static_cast<float>(bias[k]);
    out[k] = -out[k] * 0.0009765625f;
  }
  return 0;
}

int32_t extract_lbf(const float* points, int32_t n, const fot_image* image, const float* forest, int32_t* leaves,
                    const float* m) {
  if (points == nullptr || n <= 0 || !lm::HasPixels(image) || forest == nullptr || m == nullptr) return 1;
  if (leaves == nullptr) return 2;
  int64_t f[6];
  lm::FixedMatrix(m, 65536, 64, f);
  for (int32_t i = 0; i < n; ++i) {
    const float x = points[2 * i];
    const float y = points[2 * i + 1];
    for (int32_t t = 0; t < lm::kImageTrees; ++t) {
      const float* tree = forest + static_cast<ptrdiff_t>(i * lm::kImageTrees + t) * lm::kFloatsPerTree;
      leaves[i * lm::kImageTrees + t] =
          lm::WalkTree(tree, [&](const float* node) { return lm::ImagePair(*image, x, y, node, f); });
    }
  }
  return 0;
}

float get_feat_pair_int(const fot_image* image, float x, float y, const float* node, const int32_t* f) {
  if (!lm::HasPixels(image) || node == nullptr || f == nullptr) return 0.0f;
  const int64_t wide[6] = {f[0], f[1], f[2], f[3], f[4], f[5]};
  return lm::ImagePair(*image, x, y, node, wide);
}

float get_feat_pair(const fot_image* image, float x, float y, const float* node, const float* m) {
  if (!lm::HasPixels(image) || node == nullptr || m == nullptr) return 0.0f;
  uint32_t values[2];
  for (int32_t s = 0; s < 2; ++s) {
    const double u = static_cast<double>(x) + node[2 * s];
    const double v = static_cast<double>(y) + node[2 * s + 1];
    const int64_t c = portiva::core::SaturateCast<int64_t>(m[0] * u + m[1] * v + m[2] + 0.5);
    const int64_t r = portiva::core::SaturateCast<int64_t>(m[3] * u + m[4] * v + m[5] + 0.5);
    values[s] = lm::PixelAt(*image, c, r);
  }
  return lm::PairRatio(values[0], values[1]);
}

int32_t get_socre(const int32_t* features, const int32_t* weights, int32_t n, float* score) {
  if (features == nullptr || weights == nullptr || score == nullptr || n <= 0) return -1;
  int64_t sum = 0;
  for (int32_t i = 0; i < n; ++i) {
    // Each product is kept to 32 bits as the processor's multiply does.
    sum += static_cast<int32_t>(static_cast<uint32_t>(features[i]) * static_cast<uint32_t>(weights[i]));
  }
  *score = static_cast<float>(sum) * 1.1920929e-7f;
  return 0;
}

}  // extern "C"
