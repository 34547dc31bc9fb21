// Channel access: one tile's samples between an interleaved image and separate planes. Direction nonzero loads
// (image to planes), 0 stores. Every layout is one description of where its bytes lie, walked by one loop.
#include <cstring>

#include "core/colour.h"
#include "core/saturate.h"
#include "portiva/retouch_kit.h"
#include "retouch_kit/kit_result.h"

namespace {

using namespace portiva::retouch_kit;

// Moves samples between image rows and separate planes, with one flag choosing which side is
// written. Packed luma and chroma formats are offset tables walked by AccessGroups, a single
// channel of an interleaved image is a strided walk, and the RGB formats exchange luma alone.
// Storing RGB luma reads the pixels before changing them, so the image must still hold its colours
// at that time. Pitches count bytes in the group, chroma-pair and RGB walks, but samples in
// MR31AccessChannel and MR31AccessChannel_YC1C2, where a sample may be two bytes wide.
uint8_t* Row(uint8_t* base, int32_t pitch, int32_t y) { return base + static_cast<ptrdiff_t>(y) * pitch; }

// Both sides are mutable references because the one to be written is known only at run time; this
// lets one loop serve both directions.
void Move(uint8_t& image, uint8_t& plane, bool load) {
  if (load) {
    plane = image;
  } else {
    image = plane;
  }
}

// A packed layout as the offsets of its luma and chroma bytes inside one group of `pixels` pixels.
struct GroupLayout {
  int32_t pixels;        // 2, or 8 for Y8 C4 C4
  int32_t bytes;         // bytes of a group
  int32_t luma[8];       // byte of each pixel's luma
  int32_t chroma[2][4];  // bytes of C1 and C2 of each pair
};

// Offsets left out are zero and are not read: a two-pixel group has one pair, so only the first
// entry of each chroma row counts.
constexpr GroupLayout kYC1YC2 = {2, 4, {0, 2}, {{1}, {3}}};
constexpr GroupLayout kC1YC2Y = {2, 4, {1, 3}, {{0}, {2}}};
// The first pixel's luma is at byte 2 and the second's at byte 0, so the luma order is swapped
// within the group as well as the chroma position.
constexpr GroupLayout kY1VY0U = {2, 4, {2, 0}, {{3}, {1}}};
constexpr GroupLayout kYYC1C2 = {2, 4, {0, 1}, {{2}, {3}}};
// Pixel 5 has its luma at byte 5; it belongs to pair 2, whose C1 is at byte 10 and C2 at byte 14.
constexpr GroupLayout kY8C44 = {8, 16, {0, 1, 2, 3, 4, 5, 6, 7}, {{8, 9, 10, 11}, {12, 13, 14, 15}}};

// Whole groups only; with chroma planes the pair k of the row goes to chroma sample k.
void AccessGroups(const GroupLayout& layout, uint8_t* image, int32_t image_pitch, uint8_t* y_plane, int32_t y_pitch,
                  uint8_t* c1, int32_t c1_pitch, uint8_t* c2, int32_t c2_pitch, int32_t width, int32_t height,
                  bool load) {
  // The division rounds down: a width of 13 in groups of 8 gives one whole group, and the 5 pixels
  // left over go through the second loop.
  const int32_t groups = width / layout.pixels;
  const int32_t pairs_per_group = layout.pixels / 2;
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* in = Row(image, image_pitch, y);
    uint8_t* luma = Row(y_plane, y_pitch, y);
    // A null chroma plane is skipped. On a store this leaves the image's chroma bytes as they
    // were, which the luma-only functions depend on.
    uint8_t* chroma[2] = {c1 ? Row(c1, c1_pitch, y) : nullptr, c2 ? Row(c2, c2_pitch, y) : nullptr};
    for (int32_t g = 0; g < groups; ++g, in += layout.bytes) {
      for (int32_t p = 0; p < layout.pixels; ++p) Move(in[layout.luma[p]], luma[g * layout.pixels + p], load);
      for (int32_t c = 0; c < 2; ++c) {
        if (chroma[c] == nullptr) continue;
        for (int32_t k = 0; k < pairs_per_group; ++k) {
          Move(in[layout.chroma[c][k]], chroma[c][g * pairs_per_group + k], load);
        }
      }
    }
    // Tiles of any width: the pixels of a last, partial group move one by one (each pair's chroma with its first
    // pixel), and nothing beyond the width is touched.
    for (int32_t p = 0; p < width - groups * layout.pixels; ++p) {
      // After the whole groups, `in` already points at the partial one. In the 13-pixel example p
      // 4 is pixel 12: its luma is at byte 4 of the group, and its pair takes chroma sample 6 and
      // C1 byte 10. The image row must therefore reach as far as those chroma bytes, even when few
      // pixels of the group are used.
      const int32_t x = groups * layout.pixels + p;
      Move(in[layout.luma[p]], luma[x], load);
      if (p % 2 != 0) continue;
      for (int32_t c = 0; c < 2; ++c) {
        if (chroma[c] != nullptr) Move(in[layout.chroma[c][p / 2]], chroma[c][x / 2], load);
      }
    }
  }
}

// The first two values name the byte order in memory, three bytes to a pixel; k565 is a 16-bit
// word stored low byte first.
enum class RgbOrder { kRgb, kBgr, k565 };

// The components are wider than a byte so that a luma change can be added to them before clamping,
// without wrapping.
struct Rgb {
  int32_t r, g, b;
};

// The 565 word is put together from single bytes, so the result depends neither on the host's byte
// order nor on the pixel's alignment.
Rgb ReadRgb(const uint8_t* pixel, RgbOrder order) {
  if (order == RgbOrder::k565) {
    const portiva::core::Rgb8 p = portiva::core::RgbOf565(uint32_t{pixel[0]} | uint32_t{pixel[1]} << 8);
    return {p.r, p.g, p.b};
  }
  if (order == RgbOrder::kRgb) return {pixel[0], pixel[1], pixel[2]};
  return {pixel[2], pixel[1], pixel[0]};
}

void WriteRgb(uint8_t* pixel, RgbOrder order, const Rgb& c) {
  if (order == RgbOrder::k565) {
    const uint16_t word =
        portiva::core::Rgb565Of(static_cast<uint32_t>(c.r), static_cast<uint32_t>(c.g), static_cast<uint32_t>(c.b));
    pixel[0] = static_cast<uint8_t>(word);
    pixel[1] = static_cast<uint8_t>(word >> 8);
    return;
  }
  // Red and blue sit at opposite ends of the pixel and green stays in the middle: red at 2 puts
  // blue at 2 - 2 = 0.
  const int32_t r_at = order == RgbOrder::kRgb ? 0 : 2;
  pixel[r_at] = static_cast<uint8_t>(c.r);
  pixel[1] = static_cast<uint8_t>(c.g);
  pixel[2 - r_at] = static_cast<uint8_t>(c.b);
}

// Luma of RGB pixels on load; on store every component moves by the change of luma, so an unchanged plane leaves
// the pixels as they were.
void AccessRgbLuma(uint8_t* image, int32_t image_pitch, uint8_t* y_plane, int32_t y_pitch, int32_t width,
                   int32_t height, bool load, RgbOrder order) {
  const int32_t step = order == RgbOrder::k565 ? 2 : 3;
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* pixel = Row(image, image_pitch, y);
    uint8_t* luma = Row(y_plane, y_pitch, y);
    for (int32_t x = 0; x < width; ++x, pixel += step) {
      Rgb c = ReadRgb(pixel, order);
      // The pixel's present luma is needed both ways: a load hands it out, and a store measures
      // the change against it.
      const uint8_t current = portiva::core::LumaOf(c.r, c.g, c.b);
      if (load) {
        luma[x] = current;
        continue;
      }
      const int32_t d = luma[x] - current;
      // Skipping the write spares an unchanged 565 pixel from being unpacked and packed again.
      if (d == 0) continue;
      // A plane value 10 above the present luma turns (200, 100, 250) into (210, 110, 255). Where
      // a component is clamped like this, the pixel's new luma can differ from the plane's value.
      c = {portiva::core::ClampToByte(c.r + d), portiva::core::ClampToByte(c.g + d),
           portiva::core::ClampToByte(c.b + d)};
      WriteRgb(pixel, order, c);
    }
  }
}

// Both pitches advance T pointers and so count samples of T. With 4 samples to a pixel and channel
// 2, pixel 3 is at index 4 * 3 + 2 = 14 of its row. The other channels are neither read nor
// written.
template <class T>
void AccessStrided(T* image, int32_t image_pitch, T* plane, int32_t plane_pitch, int32_t width, int32_t height,
                   int32_t samples, int32_t channel, bool load) {
  for (int32_t y = 0; y < height; ++y) {
    T* in = image + static_cast<ptrdiff_t>(y) * image_pitch + channel;
    T* out = plane + static_cast<ptrdiff_t>(y) * plane_pitch;
    for (int32_t x = 0; x < width; ++x) {
      if (load) {
        out[x] = in[samples * x];
      } else {
        in[samples * x] = out[x];
      }
    }
  }
}

}  // namespace

extern "C" {

// Any type whose samples are neither one nor two bytes moves nothing and returns
// kUnknownSampleType.
int32_t MR31AccessChannel(void* pImage, int32_t i32ImagePitch, void* pPlane, int32_t i32PlanePitch, int32_t i32Width,
                          int32_t i32Height, int32_t i32Samples, int32_t i32Channel, uint32_t u32PlaneType,
                          uint32_t u32Direction) {
  const bool load = u32Direction != 0;
  // Only the sample size matters, because the bits are copied unchanged; signed samples can share
  // the unsigned loops.
  switch (SampleBytes(u32PlaneType)) {
    case 1:
      AccessStrided(static_cast<uint8_t*>(pImage), i32ImagePitch, static_cast<uint8_t*>(pPlane), i32PlanePitch,
                    i32Width, i32Height, i32Samples, i32Channel, load);
      return kOk;
    case 2:
      AccessStrided(static_cast<uint16_t*>(pImage), i32ImagePitch, static_cast<uint16_t*>(pPlane), i32PlanePitch,
                    i32Width, i32Height, i32Samples, i32Channel, load);
      return kOk;
    default:
      return kUnknownSampleType;
  }
}

// Each use defines one function with its layout fixed, and turns the numeric direction into the
// bool that AccessGroups takes. The uses must stay inside the extern "C" block for the names to
// keep C linkage.
#define KIT_GROUP_ACCESS(name, layout)                                                                                \
  void name(uint8_t* pImage, int32_t i32ImagePitch, uint8_t* pY, int32_t i32YPitch, uint8_t* pC1, int32_t i32C1Pitch, \
            uint8_t* pC2, int32_t i32C2Pitch, int32_t i32Width, int32_t i32Height, uint32_t u32Direction) {           \
    AccessGroups(layout, pImage, i32ImagePitch, pY, i32YPitch, pC1, i32C1Pitch, pC2, i32C2Pitch, i32Width, i32Height, \
                 u32Direction != 0);                                                                                  \
  }
// The luma-only form passes null chroma planes, so only the luma offsets of the layout have any
// effect.
#define KIT_LUMA_ACCESS(name, layout)                                                                       \
  void name(uint8_t* pImage, int32_t i32ImagePitch, uint8_t* pY, int32_t i32YPitch, int32_t i32Width,       \
            int32_t i32Height, uint32_t u32Direction) {                                                     \
    AccessGroups(layout, pImage, i32ImagePitch, pY, i32YPitch, nullptr, 0, nullptr, 0, i32Width, i32Height, \
                 u32Direction != 0);                                                                        \
  }

KIT_GROUP_ACCESS(MR31AccessChannel_YC1YC2_Arm, kYC1YC2)
KIT_GROUP_ACCESS(MR31AccessChannel_C1YC2Y_Arm, kC1YC2Y)
KIT_GROUP_ACCESS(MR31AccessChannel_Y1VY0U, kY1VY0U)
KIT_GROUP_ACCESS(MR31AccessChannel_Y8C44, kY8C44)
KIT_LUMA_ACCESS(MR31AccessLuminChannel_YUYV_Arm, kYC1YC2)
KIT_LUMA_ACCESS(MR31AccessLuminChannel_Y1VY0U, kY1VY0U)
KIT_LUMA_ACCESS(MR31AccessLuminChannel_Y2C11, kYYC1C2)
KIT_LUMA_ACCESS(MR31AccessLuminChannel_Y8C44, kY8C44)

void MR31AccessChannel_YC1YC2(uint8_t* pImage, int32_t i32ImagePitch, uint8_t* pY, int32_t i32YPitch, uint8_t* pC1,
                              int32_t i32C1Pitch, uint8_t* pC2, int32_t i32C2Pitch, int32_t i32Width, int32_t i32Height,
                              uint32_t u32Direction) {
  // Forwards unchanged, so both names give the same bytes.
  MR31AccessChannel_YC1YC2_Arm(pImage, i32ImagePitch, pY, i32YPitch, pC1, i32C1Pitch, pC2, i32C2Pitch, i32Width,
                               i32Height, u32Direction);
}

void MR31AccessChannel_C1YC2Y(uint8_t* pImage, int32_t i32ImagePitch, uint8_t* pY, int32_t i32YPitch, uint8_t* pC1,
                              int32_t i32C1Pitch, uint8_t* pC2, int32_t i32C2Pitch, int32_t i32Width, int32_t i32Height,
                              uint32_t u32Direction) {
  MR31AccessChannel_C1YC2Y_Arm(pImage, i32ImagePitch, pY, i32YPitch, pC1, i32C1Pitch, pC2, i32C2Pitch, i32Width,
                               i32Height, u32Direction);
}

// Here the width counts chroma pairs, not pixels: a width of 4 covers 8 image bytes and 4 samples
// of each plane. Both planes are required, as there is no skipping of a null one.
void MR31AccessChannel_C1C2_Arm(uint8_t* pImage, int32_t i32ImagePitch, uint8_t* pC1, int32_t i32C1Pitch, uint8_t* pC2,
                                int32_t i32C2Pitch, int32_t i32Width, int32_t i32Height, uint32_t u32Direction) {
  const bool load = u32Direction != 0;
  for (int32_t y = 0; y < i32Height; ++y) {
    uint8_t* in = Row(pImage, i32ImagePitch, y);
    uint8_t* a = Row(pC1, i32C1Pitch, y);
    uint8_t* b = Row(pC2, i32C2Pitch, y);
    for (int32_t k = 0; k < i32Width; ++k) {
      Move(in[2 * k], a[k], load);
      Move(in[2 * k + 1], b[k], load);
    }
  }
}

void MR31AccessChannel_C1C2(uint8_t* pImage, int32_t i32ImagePitch, uint8_t* pC1, int32_t i32C1Pitch, uint8_t* pC2,
                            int32_t i32C2Pitch, int32_t i32Width, int32_t i32Height, uint32_t u32Direction) {
  MR31AccessChannel_C1C2_Arm(pImage, i32ImagePitch, pC1, i32C1Pitch, pC2, i32C2Pitch, i32Width, i32Height,
                             u32Direction);
}

void MR31AccessLuminChannel_RGB888(uint8_t* pImage, int32_t i32ImagePitch, uint8_t* pY, int32_t i32YPitch,
                                   int32_t i32Width, int32_t i32Height, uint32_t u32Direction) {
  AccessRgbLuma(pImage, i32ImagePitch, pY, i32YPitch, i32Width, i32Height, u32Direction != 0, RgbOrder::kRgb);
}

void MR31AccessLuminChannel_BGR888(uint8_t* pImage, int32_t i32ImagePitch, uint8_t* pY, int32_t i32YPitch,
                                   int32_t i32Width, int32_t i32Height, uint32_t u32Direction) {
  AccessRgbLuma(pImage, i32ImagePitch, pY, i32YPitch, i32Width, i32Height, u32Direction != 0, RgbOrder::kBgr);
}

// Pixels take two bytes, and the image pitch still counts bytes.
void MR31AccessLuminChannel_RGB565(uint8_t* pImage, int32_t i32ImagePitch, uint8_t* pY, int32_t i32YPitch,
                                   int32_t i32Width, int32_t i32Height, uint32_t u32Direction) {
  AccessRgbLuma(pImage, i32ImagePitch, pY, i32YPitch, i32Width, i32Height, u32Direction != 0, RgbOrder::k565);
}

// Moves three interleaved components to or from three planes, converting the depth where the two
// sides differ. Since nothing is returned, a caller gets no sign of a refused pair of types.
void MR31AccessChannel_YC1C2(void* pImage, int32_t i32ImagePitch, uint32_t u32ImageType, void* pY, int32_t i32YPitch,
                             void* pC1, int32_t i32C1Pitch, void* pC2, int32_t i32C2Pitch, uint32_t u32PlaneType,
                             int32_t i32Width, int32_t i32Height, uint32_t u32Direction) {
  const bool load = u32Direction != 0;
  const bool wide_image = u32ImageType == 0x2020;
  // An image of type 0x10 goes with planes of 0x10 alone, while one of 0x2020 takes planes of 0x10
  // or 0x20. The types are compared whole, so a value with further bits set is refused.
  if (!((u32ImageType == 0x10 || wide_image) && (u32PlaneType == 0x10 || (wide_image && u32PlaneType == 0x20)))) {
    return;
  }
  const bool wide_plane = u32PlaneType == 0x20;
  void* planes[3] = {pY, pC1, pC2};
  const int32_t pitches[3] = {i32YPitch, i32C1Pitch, i32C2Pitch};
  for (int32_t y = 0; y < i32Height; ++y) {
    for (int32_t x = 0; x < i32Width; ++x) {
      for (int32_t c = 0; c < 3; ++c) {
        // Pitches count samples here: the same index is applied to a byte pointer or a 16-bit
        // pointer, depending on the type.
        const ptrdiff_t at = static_cast<ptrdiff_t>(y) * i32ImagePitch + 3 * x + c;
        const ptrdiff_t plane_at = static_cast<ptrdiff_t>(y) * pitches[c] + x;
        if (!wide_image) {
          Move(static_cast<uint8_t*>(pImage)[at], static_cast<uint8_t*>(planes[c])[plane_at], load);
          continue;
        }
        uint16_t& sample = static_cast<uint16_t*>(pImage)[at];
        if (wide_plane) {
          uint16_t& value = static_cast<uint16_t*>(planes[c])[plane_at];
          if (load) {
            // Two bits of scale are added, so samples up to 16383 fit, the largest becoming 65532.
            value = static_cast<uint16_t>(sample * 4);
          } else {
            // Adding 2 rounds to nearest, and a loaded sample comes back exactly: 1000 becomes
            // 4000, and (4000 + 2) >> 2 is 1000 again. A plane value changed to 4002 gives 1001.
            sample = static_cast<uint16_t>((value + 2) >> 2);
          }
        } else {
          uint8_t& value = static_cast<uint8_t*>(planes[c])[plane_at];
          if (load) {
            // Adding 32 rounds to the nearest of the 64-wide steps: 1000 gives 1032 >> 6 = 16.
            value = portiva::core::SaturateCast<uint8_t>((sample + 32) >> 6);  // 16352 and up would wrap to 0
          } else {
            // The six low bits lost on load do not come back: 16 is stored as 1024, even if the
            // sample was 1000 before. Loading it again gives 16, so further round trips change
            // nothing.
            sample = static_cast<uint16_t>(value * 64);
          }
        }
      }
    }
  }
}

}  // extern "C"
