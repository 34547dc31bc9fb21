/*
 * Checks colour conversion first on single pixels and then on whole images in each YUV layout. A
 * random card with padded rows goes through the encoders into marked planes, which reveal both
 * wrong values and writes beyond the picture. Since layouts differ in how they share and round
 * chroma, those rules are tested on their own, and the round trip uses a flat colour on which they
 * cannot matter.
 */
#include "core/colour.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace portiva::core {
namespace {

TEST(ColourPixel, KnownColours) {
  const struct {
    uint32_t rgb, yuv;
  } cases[] = {
      {0xFFFFFF, 0xFF8080}, {0x000000, 0x008080}, {0xFF0000, 0x4C55FF}, {0x00FF00, 0x962C15}, {0x0000FF, 0x1DFF6B}};
  for (const auto& c : cases) EXPECT_EQ(PackedRgbToYuv(c.rgb), c.yuv) << std::hex << c.rgb;
  EXPECT_EQ(PackedYuvToRgb(0xFF8080), 0xFFFFFFu);
  // Y 128, U 0, V 255 lies outside the RGB cube: red comes to about 306 and blue to about -99, so
  // they clamp to 255 and 0, while green is about 81, or 0x51.
  EXPECT_EQ(PackedYuvToRgb(0x8000FF), 0xFF5100u);
  // Red does not survive the round trip exactly: its V is capped at 255, and 76 + 1.402 * 127 is
  // about 254.
  EXPECT_EQ(PackedYuvToRgb(PackedRgbToYuv(0xFF0000)), 0xFE0000u);
  EXPECT_EQ(LumaOf(255, 255, 255), 255);
  const Rgb8 white565 = RgbOf565(0xFFFF);
  // The 5 and 6 bit values are only shifted up, 31 * 8 = 248 and 63 * 4 = 252, without filling the
  // low bits, so white does not reach 255.
  EXPECT_EQ(white565.r, 248);
  EXPECT_EQ(white565.g, 252);
  EXPECT_EQ(white565.b, 248);
}

// A BGR test card of random pixels with padded rows, and destinations prefilled with a marker.
struct Card {
  // Both sides are odd on purpose of the extent test below: layouts that group pixels have a
  // column, and some also a row, left over.
  static constexpr int32_t kWidth = 13;
  static constexpr int32_t kHeight = 7;
  static constexpr int32_t kPitch = 3 * kWidth + 5;
  std::vector<uint8_t> bgr = std::vector<uint8_t>(kPitch * kHeight);
  Card() {
    // A fixed seed gives the same card on each run.
    std::mt19937 random(7);
    for (auto& b : bgr) b = static_cast<uint8_t>(random());
  }
};

struct Planes {
  std::vector<uint8_t> bytes[3];
  YuvPlanes out;
  // Each plane gets the full pitch and the card's 7 rows whatever the layout needs, so stray
  // writes land on marker bytes. The pitch must hold the widest row, 3 bytes a pixel for the
  // interleaved layout. out points into bytes, so a Planes must not be copied.
  explicit Planes(int32_t pitch) {
    for (int k = 0; k < 3; ++k) {
      bytes[k].assign(static_cast<size_t>(pitch) * Card::kHeight, 0xA5);
      out.plane[k] = bytes[k].data();
      out.pitch[k] = pitch;
    }
  }
  // The same planes as read-only input for the decoder.
  ConstYuvPlanes in() const {
    return {{out.plane[0], out.plane[1], out.plane[2]}, {out.pitch[0], out.pitch[1], out.pitch[2]}};
  }
};

// The chroma rule of each encoder shows in one pair or block, read back through its decoder.
TEST(ColourImage, ChromaRulesPerLayout) {
  // Two pixels whose U values are 100 and 101 under the per-pixel rule: P1 stores 101.
  Card card;
  const uint8_t pair[6] = {10, 200, 30, 12, 199, 31};
  std::memcpy(card.bgr.data(), pair, 6);
  const YuvQ15 p0 = EncodeQ15(30, 200, 10);
  const YuvQ15 p1 = EncodeQ15(31, 199, 12);
  // Rounds each pixel's U to a byte and then averages with halves going up. Unrounded values of
  // 61.7 and 62.8, for instance, become 62 and 63 and average to 63.
  const int p1_u = (ChromaByte(p0.u_q15, 15) + ChromaByte(p1.u_q15, 15) + 1) >> 1;
  // Adds the unrounded values and shifts by one bit more, so the mean is rounded once: 61.7 and
  // 62.8 have the mean 62.25, which gives 62. The Y8U4V4 case expects this rule even though it is
  // called with the other rounding; the 4:2:2 two-plane layout follows the argument.
  const int p2_u = ChromaByte(p0.u_q15 + p1.u_q15, 16);
  const struct {
    YuvLayout layout;
    Rounding rounding;
    int u_at_plane, u_at_byte, expected_u;
  } cases[] = {
      {YuvLayout::kYuyv, Rounding::kBeforeAveraging, 0, 1, p1_u},
      {YuvLayout::kUyvy, Rounding::kBeforeAveraging, 0, 0, p1_u},
      {YuvLayout::kY8u4v4, Rounding::kBeforeAveraging, 0, 8, p2_u},
      {YuvLayout::kYuv422Lp, Rounding::kBeforeAveraging, 1, 0, p1_u},
      {YuvLayout::kYuv422Lp, Rounding::kAfterAveraging, 1, 0, p2_u},
      {YuvLayout::kYuv422Planar, Rounding::kBeforeAveraging, 1, 0, p1_u},
  };
  for (const auto& c : cases) {
    Planes planes(64);
    EncodeBgr(card.bgr.data(), Card::kPitch, planes.out, Card::kWidth, Card::kHeight, c.layout, c.rounding);
    EXPECT_EQ(planes.bytes[c.u_at_plane][c.u_at_byte], c.expected_u) << static_cast<int>(c.layout);
  }
}

TEST(ColourImage, Rounding422LpDiffersOnAboutAQuarterOfPairs) {
  Card card;
  Planes before(64), after(64);
  EncodeBgr(card.bgr.data(), Card::kPitch, before.out, 12, Card::kHeight, YuvLayout::kYuv422Lp,
            Rounding::kBeforeAveraging);
  EncodeBgr(card.bgr.data(), Card::kPitch, after.out, 12, Card::kHeight, YuvLayout::kYuv422Lp,
            Rounding::kAfterAveraging);
  int differ = 0;
  for (int y = 0; y < Card::kHeight; ++y) {
    for (int x = 0; x < 12; ++x) {
      const int d = before.bytes[1][y * 64 + x] - after.bytes[1][y * 64 + x];
      // One extra rounding step can move a chroma byte by no more than 1. The loop covers U and V
      // together, as they alternate in plane 1.
      EXPECT_LE(std::abs(d), 1);
      differ += d != 0;
    }
  }
  // Without this the test would also pass if the rounding argument were ignored.
  EXPECT_GT(differ, 0);
  // Luma belongs to a single pixel, so the averaging rule must not touch it.
  EXPECT_EQ(before.bytes[0], after.bytes[0]);
}

// Every layout: the luma equals the gray encoder's, groups are whole, and nothing past them is written.
TEST(ColourImage, ExtentsAndLumaAgree) {
  Card card;
  // The gray plane is the reference for the luma of each layout.
  Planes gray(64);
  EncodeBgr(card.bgr.data(), Card::kPitch, gray.out, Card::kWidth, Card::kHeight, YuvLayout::kGray);
  const struct {
    YuvLayout layout;
    int luma_stride, luma_offset, columns, rows;
  } cases[] = {
      {YuvLayout::kYuv, 3, 0, 13, 7},          {YuvLayout::kYuyv, 2, 0, 12, 7},
      {YuvLayout::kUyvy, 2, 1, 12, 7},         {YuvLayout::kYuv444Planar, 1, 0, 13, 7},
      {YuvLayout::kYuv420Lp, 1, 0, 12, 6},     {YuvLayout::kYuv420Vu, 1, 0, 12, 6},
      {YuvLayout::kYuv420Planar, 1, 0, 12, 6}, {YuvLayout::kYuv422Planar, 1, 0, 12, 7},
  };
  for (const auto& c : cases) {
    Planes planes(64);
    EncodeBgr(card.bgr.data(), Card::kPitch, planes.out, Card::kWidth, Card::kHeight, c.layout);
    for (int y = 0; y < Card::kHeight; ++y) {
      for (int x = 0; x < Card::kWidth; ++x) {
        // Finds pixel x's luma in the layout. For UYVY, x = 12 reads byte 25, the first luma past
        // the six whole pairs of a 13-pixel row, which has to be the marker still. The 4:2:0
        // layouts also leave the seventh row unwritten.
        const uint8_t luma = planes.bytes[0][y * 64 + c.luma_stride * x + c.luma_offset];
        if (x < c.columns && y < c.rows) {
          EXPECT_EQ(luma, gray.bytes[0][y * 64 + x]) << static_cast<int>(c.layout) << " " << x << "," << y;
        } else {
          EXPECT_EQ(luma, 0xA5) << static_cast<int>(c.layout) << " " << x << "," << y;
        }
      }
    }
  }
}

// Encoding and decoding agree for every layout: equal pixels in each group come back as one pixel would.
TEST(ColourImage, FlatGroupsRoundTripLikeOnePixel) {
  const YuvLayout layouts[] = {YuvLayout::kYuv,          YuvLayout::kYuyv,         YuvLayout::kUyvy,
                               YuvLayout::kYyuv,         YuvLayout::kY1vy0u,       YuvLayout::kY8u4v4,
                               YuvLayout::kYuv422Lp,     YuvLayout::kYuv420Lp,     YuvLayout::kYuv420Vu,
                               YuvLayout::kYuv444Planar, YuvLayout::kYuv422Planar, YuvLayout::kYuv420Planar};
  const uint8_t colour[3] = {40, 160, 220};
  // 16 x 4 pixels divide evenly into groups of 8 columns and blocks of 2 rows, so no pixel is left
  // undecoded.
  std::vector<uint8_t> bgr(3 * 16 * 4);
  for (size_t i = 0; i < bgr.size(); ++i) bgr[i] = colour[i % 3];
  const Yuv8 yuv = EncodePixel(220, 160, 40);
  // The expected colour is the one-pixel round trip, not the original, because the conversion
  // through 8-bit YUV may lose a level. With equal pixels in each group, averaging the chroma
  // changes nothing.
  const Rgb8 back = DecodePixel(yuv.y, yuv.u, yuv.v);
  for (YuvLayout layout : layouts) {
    Planes planes(64);
    EncodeBgr(bgr.data(), 48, planes.out, 16, 4, layout);
    std::vector<uint8_t> decoded(bgr.size(), 0);
    DecodeToBgr(planes.in(), decoded.data(), 48, 16, 4, layout);
    for (size_t i = 0; i < decoded.size(); i += 3) {
      ASSERT_EQ(decoded[i], back.b) << static_cast<int>(layout) << " at " << i;
      ASSERT_EQ(decoded[i + 1], back.g);
      ASSERT_EQ(decoded[i + 2], back.r);
    }
  }
}

TEST(ColourImage, SwapsAndRgb565) {
  Card card;
  std::vector<uint8_t> rgb(card.bgr.size()), again(card.bgr.size());
  SwapRedBlue(card.bgr.data(), Card::kPitch, rgb.data(), Card::kPitch, Card::kWidth, Card::kHeight);
  SwapRedBlue(rgb.data(), Card::kPitch, again.data(), Card::kPitch, Card::kWidth, Card::kHeight);
  for (int y = 0; y < Card::kHeight; ++y) {
    // Compares only the 39 picture bytes of a row; the 5 bytes of padding are not part of the
    // result.
    EXPECT_EQ(0, std::memcmp(&again[y * Card::kPitch], &card.bgr[y * Card::kPitch], 3 * Card::kWidth));
  }
  std::vector<uint8_t> from_bgr(64 * Card::kHeight), from_rgb(64 * Card::kHeight);
  EncodeRgb565(card.bgr.data(), Card::kPitch, ByteOrder::kBgr, from_bgr.data(), 64, Card::kWidth, Card::kHeight);
  EncodeRgb565(rgb.data(), Card::kPitch, ByteOrder::kRgb, from_rgb.data(), 64, Card::kWidth, Card::kHeight);
  // Swapped bytes read in the swapped order are the same colours, so both encodings must match.
  // Both buffers start at zero, so their padding compares equal too.
  EXPECT_EQ(from_bgr, from_rgb);
  std::vector<uint8_t> decoded(card.bgr.size());
  DecodeRgb565ToBgr(from_bgr.data(), 64, decoded.data(), Card::kPitch, Card::kWidth, Card::kHeight);
  // Green, the middle byte, keeps its upper 6 bits and the other two keep 5: a byte of 0xFF
  // returns as 0xFC in green and 0xF8 elsewhere. Only the first row is compared.
  for (int i = 0; i < 3 * Card::kWidth; ++i) EXPECT_EQ(decoded[i], card.bgr[i] & (i % 3 == 1 ? 0xFC : 0xF8));
}

}  // namespace
}  // namespace portiva::core
