// Every kernel family on one seeded input, reduced to a digest per kernel: the digests were taken on x86-64 and must
// come out the same on every target, so a byte that depends on the processor (a signed shift, the signedness of
// char, a fused multiply-add) shows here.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "portiva/colour_kernels.h"
#include "portiva/image_kernels.h"

namespace {

// Xors in each byte before multiplying, so both the value and the position of a byte affect the
// result; the unsigned product wraps modulo 2^64 on every target. Passing the previous result as
// hash chains several buffers into one digest. With size 0 the loop never reads data, so
// Digest(nullptr, 0) just yields the starting value.
uint64_t Digest(const void* data, size_t size, uint64_t hash = 1469598103934665603ull) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  for (size_t i = 0; i < size; ++i) hash = (hash ^ bytes[i]) * 1099511628211ull;
  return hash;
}

// The standard fixes the output sequence of mt19937, so a seed gives the same bytes with every
// library. A std distribution would not, since its algorithm is left to the implementation; hence
// the plain shift that keeps the top byte of each draw.
std::vector<uint8_t> Seeded(size_t size, uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<uint8_t> bytes(size);
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(random() >> 24);
  return bytes;
}

// Both sides are even, so halved chroma planes come out exact: 23 x 17 = 391 samples, which is kW
// * kH / 4. The width is no multiple of 4, 8 or 16, so a row handled in such blocks leaves a
// remainder.
constexpr int32_t kW = 46;
constexpr int32_t kH = 34;

TEST(SameBytes, RawColourKernels) {
  using Kernel = int32_t (*)(const uint8_t*, uint8_t*, int32_t, int32_t);
  const Kernel kernels[] = {
      mcvColorRGB888toYUV420u8, mcvColorRGB888toNV21u8,   mcvColorRGB888toNV12u8,   mcvColorRGB888toYUYVu8,
      mcvColorRGB888toYVYUu8,   mcvColorRGB888toUYVYu8,   mcvColorRGB888toVYUYu8,   mcvColorRGB888toI422Hu8,
      mcvColorRGB888toYV24u8,   mcvColorYUYVtoRGB888u8,   mcvColorYV12toRGB888u8,   mcvColorYUYVtoNV12u8,
      mcvColorYUYVtoNV21u8,     mcvColorYUYVtoYUV420u8,   mcvColorYV12toNV21u8,     mcvColorRGB888toRGB565u8,
      mcvColorRGB888toBGR565u8, mcvColorBGR888toRGB565u8, mcvColorRGB888toBGR888u8, mcvColorBGR888toARGB8888u8,
  };
  const std::vector<uint8_t> src = Seeded(4 * kW * kH, 1);
  uint64_t hash = Digest(nullptr, 0);
  for (Kernel kernel : kernels) {
    // A fresh zeroed buffer for each kernel keeps one kernel's output out of the next digest, and
    // bytes a kernel leaves alone count as 0. The hash runs on through the table, so reordering or
    // adding kernels changes the expected value.
    std::vector<uint8_t> dst(4 * kW * kH, 0);
    ASSERT_EQ(kernel(src.data(), dst.data(), kW, kH), 0);
    hash = Digest(dst.data(), dst.size(), hash);
  }
  EXPECT_EQ(hash, 0x2a68dbb10f64a690ull) << std::hex << hash;
}

TEST(SameBytes, DescriptorColourKernels) {
  const std::vector<uint8_t> y = Seeded(kW * kH, 2), chroma = Seeded(kW * kH / 2, 3), u = Seeded(kW * kH / 4, 4),
                             v = Seeded(kW * kH / 4, 5);
  auto* c = const_cast<uint8_t*>(chroma.data());
  auto* luma = const_cast<uint8_t*>(y.data());
  const QSVL_OFFSCREEN nv21{QSVL_FMT_NV21, kW, kH, {luma, c}, {kW, kW}};
  const QSVL_OFFSCREEN nv12{QSVL_FMT_NV12, kW, kH, {luma, c}, {kW, kW}};
  const QSVL_OFFSCREEN i420{QSVL_FMT_I420,
                            kW,
                            kH,
                            {luma, const_cast<uint8_t*>(u.data()), const_cast<uint8_t*>(v.data())},
                            {kW, kW / 2, kW / 2}};
  // All destinations below share this buffer, and it is not cleared between runs. Each digest
  // covers all 6256 bytes, while an RGB888 image fills 4692, so the rest still holds earlier
  // output and the order of the calls is part of the expected value.
  std::vector<uint8_t> out(4 * kW * kH);
  uint8_t* o = out.data();
  QSVL_OFFSCREEN rgb{QSVL_FMT_RGB888, kW, kH, {o}, {3 * kW}};
  QSVL_OFFSCREEN bgr{QSVL_FMT_BGR888, kW, kH, {o}, {3 * kW}};
  QSVL_OFFSCREEN rgba{QSVL_FMT_RGBA8888, kW, kH, {o}, {4 * kW}};
  QSVL_OFFSCREEN to_i420{QSVL_FMT_I420, kW, kH, {o, o + kW * kH, o + 2 * kW * kH}, {kW, kW / 2, kW / 2}};
  QSVL_OFFSCREEN to_nv21{QSVL_FMT_NV21, kW, kH, {o, o + kW * kH}, {kW, kW}};
  QSVL_OFFSCREEN yuyv{QSVL_FMT_YUYV, kW, kH, {o}, {2 * kW}};
  uint64_t hash = Digest(nullptr, 0);
  // ASSERT_EQ returns from the lambda only: a failing kernel skips its own digest and the later
  // ones still run.
  auto run = [&](int32_t result) {
    ASSERT_EQ(result, 0);
    hash = Digest(out.data(), out.size(), hash);
  };
  run(mcvColorNV21toRGB888u8(&nv21, &rgb));
  run(mcvColorNV21toBGR888u8(&nv21, &bgr));
  run(mcvColorNV21toRGBA8888u8(&nv21, &rgba, 9));
  run(mcvColorNV21toI420u8(&nv21, &to_i420));
  run(mcvColorNV12toI420u8(&nv12, &to_i420));
  run(mcvColorI420toRGB888u8(&i420, &rgb));
  run(mcvColorI420toNV21u8(&i420, &to_nv21));
  run(mcvColorI420toYUYVu8(&i420, &yuyv));
  EXPECT_EQ(hash, 0xff464027571e599bull) << std::hex << hash;
}

TEST(SameBytes, ResizersGradientsAndSums) {
  const std::vector<uint8_t> src = Seeded(4 * kW * kH, 6);
  std::vector<uint16_t> work(4096);
  std::vector<uint8_t> out(4 * 64 * 64);
  uint64_t hash = Digest(nullptr, 0);
  // One smaller, one larger and one equal size. The work area is 4096 16-bit words, passed as 8192
  // bytes. Destination rows are packed, so each digest takes just the bytes of the current image
  // and no leftovers of a larger one.
  for (const auto& [dw, dh] : {std::pair{17, 12}, std::pair{64, 50}, std::pair{46, 34}}) {
    ASSERT_EQ(mcvResizeSingleComponentBilinear(work.data(), 8192, src.data(), kW, kH, kW, out.data(), dw, dh, dw), 0);
    hash = Digest(out.data(), static_cast<size_t>(dw) * dh, hash);
    ASSERT_EQ(mcvResizeRGB888Bilinear(work.data(), 8192, src.data(), kW, kH, 3 * kW, out.data(), dw, dh, 3 * dw), 0);
    hash = Digest(out.data(), 3 * static_cast<size_t>(dw) * dh, hash);
    ASSERT_EQ(mcvResizeYUYVToYUYVBilinear(work.data(), 8192, src.data(), kW, kH, 2 * kW, out.data(), dw, dh, 2 * dw),
              0);
    hash = Digest(out.data(), 2 * static_cast<size_t>(dw) * dh, hash);
  }
  // Rows are spaced at twice the image width: 8 * kW bytes is 2 * kW words of mag. The digests
  // take in the gaps between rows as well.
  std::vector<uint32_t> mag(2 * kW * kH);
  std::vector<uint8_t> bins(2 * kW * kH);
  for (int32_t n_bins : {9, 8, 18}) {
    ASSERT_EQ(
        mcvCalcGradientMagAngleFix_Gray(src.data(), kW, mag.data(), 8 * kW, bins.data(), 2 * kW, kW, kH, n_bins, 0), 0);
    hash = Digest(mag.data(), 4 * mag.size(), hash);
    hash = Digest(bins.data(), bins.size(), hash);
  }
  std::vector<uint32_t> sums((kW + 1) * (kH + 1));
  ASSERT_EQ(mcvIntegral(src.data(), kW, kH, kW, sums.data(), 4 * (kW + 1)), 0);
  hash = Digest(sums.data(), 4 * sums.size(), hash);
  EXPECT_EQ(hash, 0x49af4514b3fe581full) << std::hex << hash;
}

}  // namespace
