// The exported colour converters: each checks its images, describes their layouts and runs one of the walks of
// colour_convert.h.
#include "portiva/colour_kernels.h"

#include <cstddef>

#include "platform/colour_convert.h"

// The band record is the host's too: two descriptor pointers, two rows, the alpha pointer.
static_assert(sizeof(mcvColorCvtBand) == (sizeof(void*) == 8 ? 32 : 20), "mcvColorCvtBand on 32 and 64 bits");

namespace portiva::platform {
namespace {

using core::Rgb888Layout;

constexpr int32_t kOk = 0;
constexpr int32_t kNullImage = -1;
constexpr int32_t kRefused = -2;

// ---- Descriptor form -------------------------------------------------------------------------------------------

YuvSource Nv21Source(const QSVL_OFFSCREEN& image, bool u_first) {
  return SemiPlanarView<const uint8_t>(image.ppu8Plane[0], image.pi32Pitch[0], image.ppu8Plane[1], image.pi32Pitch[1],
                                       u_first);
}
YuvTarget Nv21Target(const QSVL_OFFSCREEN& image) {
  return SemiPlanarView<uint8_t>(image.ppu8Plane[0], image.pi32Pitch[0], image.ppu8Plane[1], image.pi32Pitch[1], false);
}
template <class Byte>
YuvView<Byte> I420View(const QSVL_OFFSCREEN& image) {
  return PlanarView<Byte>(image.ppu8Plane[0], image.pi32Pitch[0], image.ppu8Plane[1], image.pi32Pitch[1],
                          image.ppu8Plane[2], image.pi32Pitch[2], 1, 1);
}

// The checks and the extent every descriptor kernel shares: whole 2 x 2 blocks of the destination.
template <class Convert>
int32_t ConvertDescribed(const QSVL_OFFSCREEN* src, QSVL_OFFSCREEN* dst, uint32_t src_format, uint32_t dst_format,
                         Convert convert) {
  if (src == nullptr || dst == nullptr) return kNullImage;
  if (src->u32Format != src_format || dst->u32Format != dst_format) return kRefused;
  if (dst->i32Height < 2 || dst->i32Width < 2) return kOk;
  convert(*src, *dst, dst->i32Width & ~1, dst->i32Height & ~1);
  return kOk;
}

template <class Layout>
int32_t Nv21ToRgb(const QSVL_OFFSCREEN* src, QSVL_OFFSCREEN* dst, uint32_t dst_format, uint8_t alpha) {
  return ConvertDescribed(src, dst, QSVL_FMT_NV21, dst_format,
                          [alpha](const QSVL_OFFSCREEN& s, QSVL_OFFSCREEN& d, int32_t width, int32_t rows) {
                            YuvToRgb<Layout>(Nv21Source(s, false), d.ppu8Plane[0], d.pi32Pitch[0], width, rows, alpha);
                          });
}

// ---- Raw form --------------------------------------------------------------------------------------------------

// The smallest size a raw kernel takes, and whether its layouts need even sides.
struct SizeRule {
  int32_t min_width;
  int32_t min_height;
  bool even_width;
  bool even_height;

  bool Accepts(int32_t width, int32_t height) const {
    return width >= min_width && height >= min_height && (!even_width || width % 2 == 0) &&
           (!even_height || height % 2 == 0);
  }
};
constexpr SizeRule kAny{1, 1, false, false};
constexpr SizeRule kPairs{2, 1, true, false};
constexpr SizeRule kBlocks{2, 2, true, true};
constexpr SizeRule kTwoByTwo{2, 2, false, false};

template <class Convert>
int32_t ConvertRaw(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height, SizeRule rule, Convert convert) {
  if (src == nullptr || dst == nullptr) return kNullImage;
  if (!rule.Accepts(width, height)) return kRefused;
  convert(static_cast<ptrdiff_t>(width), static_cast<ptrdiff_t>(width) * height);
  return kOk;
}

// Tightly packed layouts inside one buffer; `w` is the width and `area` width times height.
template <class Byte>
YuvView<Byte> RawI420(Byte* data, ptrdiff_t w, ptrdiff_t area, bool v_first) {
  Byte* first = data + area;
  Byte* second = first + (area >> 2);
  return PlanarView<Byte>(data, w, v_first ? second : first, w / 2, v_first ? first : second, w / 2, 1, 1);
}
template <class Byte>
YuvView<Byte> RawNv(Byte* data, ptrdiff_t w, ptrdiff_t area, bool u_first) {
  return SemiPlanarView<Byte>(data, w, data + area, w, u_first);
}

template <class Pair>
int32_t RgbToPairs(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height) {
  return ConvertRaw(src, dst, width, height, kPairs, [&](ptrdiff_t w, ptrdiff_t) {
    RgbToYuv<Rgb888Layout>(src, 3 * w, PackedPairView<Pair>(dst, 2 * w), width, height);
  });
}

template <bool kUFirst>
int32_t RgbToNv(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height) {
  return ConvertRaw(src, dst, width, height, kBlocks, [&](ptrdiff_t w, ptrdiff_t area) {
    RgbToYuv<Rgb888Layout>(src, 3 * w, RawNv(dst, w, area, kUFirst), width, height);
  });
}

template <bool kUFirst>
int32_t YuyvToNv(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height) {
  return ConvertRaw(src, dst, width, height, kBlocks, [&](ptrdiff_t w, ptrdiff_t area) {
    ResampleYuv(PackedPairView<core::YuyvLayout>(src, 2 * w), RawNv(dst, w, area, kUFirst), width, height);
  });
}

// The band functions run a descriptor kernel over rows [first, end): copies of both descriptors start at the
// band's first row (its first row pair, for 4:2:0 chroma planes) and are end - first rows high.
QSVL_OFFSCREEN BandOf(const QSVL_OFFSCREEN& image, int32_t first, int32_t end) {
  QSVL_OFFSCREEN band = image;
  band.i32Height = end - first;
  band.ppu8Plane[0] = image.ppu8Plane[0] + static_cast<ptrdiff_t>(first) * image.pi32Pitch[0];
  const bool quarter_chroma =
      image.u32Format == QSVL_FMT_I420 || image.u32Format == QSVL_FMT_NV21 || image.u32Format == QSVL_FMT_NV12;
  if (quarter_chroma) {
    for (int plane = 1; plane < 3; ++plane) {
      if (image.ppu8Plane[plane] != nullptr) {
        band.ppu8Plane[plane] = image.ppu8Plane[plane] + static_cast<ptrdiff_t>(first / 2) * image.pi32Pitch[plane];
      }
    }
  }
  return band;
}

}  // namespace
}  // namespace portiva::platform

using portiva::platform::BandOf;
namespace pf = portiva::platform;

extern "C" {

// ---- Descriptor form -------------------------------------------------------------------------------------------

int32_t mcvColorNV21toRGB888u8(const QSVL_OFFSCREEN* src, QSVL_OFFSCREEN* dst) {
  return pf::Nv21ToRgb<portiva::core::Rgb888Layout>(src, dst, QSVL_FMT_RGB888, 0);
}

int32_t mcvColorNV21toBGR888u8(const QSVL_OFFSCREEN* src, QSVL_OFFSCREEN* dst) {
  return pf::Nv21ToRgb<portiva::core::Bgr888Layout>(src, dst, QSVL_FMT_BGR888, 0);
}

int32_t mcvColorNV21toRGBA8888u8(const QSVL_OFFSCREEN* src, QSVL_OFFSCREEN* dst, uint8_t alpha) {
  return pf::Nv21ToRgb<portiva::core::Rgba8888Layout>(src, dst, QSVL_FMT_RGBA8888, alpha);
}

int32_t mcvColorNV21toI420u8(const QSVL_OFFSCREEN* src, QSVL_OFFSCREEN* dst) {
  return pf::ConvertDescribed(src, dst, QSVL_FMT_NV21, QSVL_FMT_I420,
                              [](const QSVL_OFFSCREEN& s, QSVL_OFFSCREEN& d, int32_t width, int32_t rows) {
                                pf::ResampleYuv(pf::Nv21Source(s, false), pf::I420View<uint8_t>(d), width, rows);
                              });
}

int32_t mcvColorNV12toI420u8(const QSVL_OFFSCREEN* src, QSVL_OFFSCREEN* dst) {
  return pf::ConvertDescribed(src, dst, QSVL_FMT_NV12, QSVL_FMT_I420,
                              [](const QSVL_OFFSCREEN& s, QSVL_OFFSCREEN& d, int32_t width, int32_t rows) {
                                pf::ResampleYuv(pf::Nv21Source(s, true), pf::I420View<uint8_t>(d), width, rows);
                              });
}

int32_t mcvColorI420toRGB888u8(const QSVL_OFFSCREEN* src, QSVL_OFFSCREEN* dst) {
  return pf::ConvertDescribed(src, dst, QSVL_FMT_I420, QSVL_FMT_RGB888,
                              [](const QSVL_OFFSCREEN& s, QSVL_OFFSCREEN& d, int32_t width, int32_t rows) {
                                pf::YuvToRgb<portiva::core::Rgb888Layout>(
                                    pf::I420View<const uint8_t>(s), d.ppu8Plane[0], d.pi32Pitch[0], width, rows, 0);
                              });
}

int32_t mcvColorI420toNV21u8(const QSVL_OFFSCREEN* src, QSVL_OFFSCREEN* dst) {
  return pf::ConvertDescribed(src, dst, QSVL_FMT_I420, QSVL_FMT_NV21,
                              [](const QSVL_OFFSCREEN& s, QSVL_OFFSCREEN& d, int32_t width, int32_t rows) {
                                pf::ResampleYuv(pf::I420View<const uint8_t>(s), pf::Nv21Target(d), width, rows);
                              });
}

int32_t mcvColorI420toYUYVu8(const QSVL_OFFSCREEN* src, QSVL_OFFSCREEN* dst) {
  return pf::ConvertDescribed(
      src, dst, QSVL_FMT_I420, QSVL_FMT_YUYV,
      [](const QSVL_OFFSCREEN& s, QSVL_OFFSCREEN& d, int32_t width, int32_t rows) {
        pf::ResampleYuv(pf::I420View<const uint8_t>(s),
                        pf::PackedPairView<portiva::core::YuyvLayout>(d.ppu8Plane[0], d.pi32Pitch[0]), width, rows);
      });
}

// ---- Raw form --------------------------------------------------------------------------------------------------

int32_t mcvColorRGB888toYUV420u8(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height) {
  return pf::ConvertRaw(src, dst, width, height, pf::kBlocks, [&](ptrdiff_t w, ptrdiff_t area) {
    pf::RgbToYuv<portiva::core::Rgb888Layout>(src, 3 * w, pf::RawI420(dst, w, area, false), width, height);
  });
}

int32_t mcvColorRGB888toNV21u8(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height) {
  return pf::RgbToNv<false>(src, dst, width, height);
}

int32_t mcvColorRGB888toNV12u8(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height) {
  return pf::RgbToNv<true>(src, dst, width, height);
}

int32_t mcvColorRGB888toYUYVu8(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height) {
  return pf::RgbToPairs<portiva::core::YuyvLayout>(src, dst, width, height);
}

int32_t mcvColorRGB888toYVYUu8(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height) {
  return pf::RgbToPairs<portiva::core::YvyuLayout>(src, dst, width, height);
}

int32_t mcvColorRGB888toUYVYu8(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height) {
  return pf::RgbToPairs<portiva::core::UyvyLayout>(src, dst, width, height);
}

int32_t mcvColorRGB888toVYUYu8(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height) {
  return pf::RgbToPairs<portiva::core::VyuyLayout>(src, dst, width, height);
}

int32_t mcvColorRGB888toI422Hu8(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height) {
  return pf::ConvertRaw(src, dst, width, height, pf::kPairs, [&](ptrdiff_t w, ptrdiff_t area) {
    uint8_t* u = dst + area;
    uint8_t* v = u + static_cast<ptrdiff_t>(height) * (w >> 1);
    pf::RgbToYuv<portiva::core::Rgb888Layout>(src, 3 * w, pf::PlanarView<uint8_t>(dst, w, u, w / 2, v, w / 2, 1, 0),
                                              width, height);
  });
}

int32_t mcvColorRGB888toYV24u8(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height) {
  return pf::ConvertRaw(src, dst, width, height, pf::kAny, [&](ptrdiff_t w, ptrdiff_t area) {
    pf::RgbToYuv<portiva::core::Rgb888Layout>(
        src, 3 * w, pf::PlanarView<uint8_t>(dst, w, dst + area, w, dst + 2 * area, w, 0, 0), width, height);
  });
}

int32_t mcvColorYUYVtoRGB888u8(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height) {
  return pf::ConvertRaw(src, dst, width, height, pf::kPairs, [&](ptrdiff_t w, ptrdiff_t) {
    pf::YuvToRgb<portiva::core::Rgb888Layout>(pf::PackedPairView<portiva::core::YuyvLayout>(src, 2 * w), dst, 3 * w,
                                              width, height, 0);
  });
}

int32_t mcvColorYV12toRGB888u8(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height) {
  return pf::ConvertRaw(src, dst, width, height, pf::kBlocks, [&](ptrdiff_t w, ptrdiff_t area) {
    pf::YuvToRgb<portiva::core::Rgb888Layout>(pf::RawI420(src, w, area, true), dst, 3 * w, width, height, 0);
  });
}

int32_t mcvColorYUYVtoNV12u8(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height) {
  return pf::YuyvToNv<true>(src, dst, width, height);
}

int32_t mcvColorYUYVtoNV21u8(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height) {
  return pf::YuyvToNv<false>(src, dst, width, height);
}

int32_t mcvColorYUYVtoYUV420u8(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height) {
  return pf::ConvertRaw(src, dst, width, height, pf::kBlocks, [&](ptrdiff_t w, ptrdiff_t area) {
    pf::ResampleYuv(pf::PackedPairView<portiva::core::YuyvLayout>(src, 2 * w), pf::RawI420(dst, w, area, false), width,
                    height);
  });
}

int32_t mcvColorYV12toNV21u8(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height) {
  return pf::ConvertRaw(src, dst, width, height, pf::kBlocks, [&](ptrdiff_t w, ptrdiff_t area) {
    pf::ResampleYuv(pf::RawI420(src, w, area, true), pf::RawNv(dst, w, area, false), width, height);
  });
}

int32_t mcvColorRGB888toRGB565u8(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height) {
  return pf::ConvertRaw(src, dst, width, height, pf::kAny, [&](ptrdiff_t w, ptrdiff_t) {
    pf::PackRgb565<portiva::core::Rgb888Layout, portiva::core::Rgb565Layout16>(src, 3 * w, dst, 2 * w, width, height);
  });
}

int32_t mcvColorRGB888toBGR565u8(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height) {
  return pf::ConvertRaw(src, dst, width, height, pf::kTwoByTwo, [&](ptrdiff_t w, ptrdiff_t) {
    pf::PackRgb565<portiva::core::Rgb888Layout, portiva::core::Bgr565Layout16>(src, 3 * w, dst, 2 * w, width, height);
  });
}

int32_t mcvColorBGR888toRGB565u8(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height) {
  return pf::ConvertRaw(src, dst, width, height, pf::kTwoByTwo, [&](ptrdiff_t w, ptrdiff_t) {
    pf::PackRgb565<portiva::core::Bgr888Layout, portiva::core::Rgb565Layout16>(src, 3 * w, dst, 2 * w, width, height);
  });
}

int32_t mcvColorRGB888toBGR888u8(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height) {
  return pf::ConvertRaw(src, dst, width, height, pf::kAny, [&](ptrdiff_t w, ptrdiff_t) {
    pf::RepackRgb<portiva::core::Rgb888Layout, portiva::core::Bgr888Layout>(src, 3 * w, dst, 3 * w, width, height);
  });
}

int32_t mcvColorBGR888toARGB8888u8(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height) {
  return pf::ConvertRaw(src, dst, width, height, pf::kAny, [&](ptrdiff_t w, ptrdiff_t) {
    pf::RepackRgb<portiva::core::Bgr888Layout, portiva::core::Argb8888Layout>(src, 3 * w, dst, 4 * w, width, height);
  });
}

}  // extern "C"

// ---- Row bands -----------------------------------------------------------------------------------------------------

namespace portiva::platform {
namespace {

using DescribedKernel = int32_t (*)(const QSVL_OFFSCREEN*, QSVL_OFFSCREEN*);

template <DescribedKernel kKernel>
int32_t RunBand(void* record) {
  const auto& band = *static_cast<const mcvColorCvtBand*>(record);
  const QSVL_OFFSCREEN src = BandOf(*band.pSrc, band.i32FirstRow, band.i32EndRow);
  QSVL_OFFSCREEN dst = BandOf(*band.pDst, band.i32FirstRow, band.i32EndRow);
  return kKernel(&src, &dst);
}

}  // namespace
}  // namespace portiva::platform

extern "C" {

int32_t mcvColorCvtBandNV21toRGBA8888(void* record) {
  const auto& band = *static_cast<const mcvColorCvtBand*>(record);
  if (band.pAlpha == nullptr) return -1;
  const QSVL_OFFSCREEN src = BandOf(*band.pSrc, band.i32FirstRow, band.i32EndRow);
  QSVL_OFFSCREEN dst = BandOf(*band.pDst, band.i32FirstRow, band.i32EndRow);
  return mcvColorNV21toRGBA8888u8(&src, &dst, *band.pAlpha);
}
int32_t mcvColorCvtBandNV21toRGB888(void* record) { return pf::RunBand<mcvColorNV21toRGB888u8>(record); }
int32_t mcvColorCvtBandNV21toBGR888(void* record) { return pf::RunBand<mcvColorNV21toBGR888u8>(record); }
int32_t mcvColorCvtBandNV21toI420(void* record) { return pf::RunBand<mcvColorNV21toI420u8>(record); }
int32_t mcvColorCvtBandNV12toI420(void* record) { return pf::RunBand<mcvColorNV12toI420u8>(record); }
int32_t mcvColorCvtBandI420toRGB888(void* record) { return pf::RunBand<mcvColorI420toRGB888u8>(record); }
int32_t mcvColorCvtBandI420toNV21(void* record) { return pf::RunBand<mcvColorI420toNV21u8>(record); }
int32_t mcvColorCvtBandI420toYUYV(void* record) { return pf::RunBand<mcvColorI420toYUYVu8>(record); }

}  // extern "C"
