// Reading the kit's interior image record: its format fields and its planes in per-plane form.
#pragma once

#include <cstdint>

#include "portiva/retouch_kit.h"

namespace portiva::retouch_kit {

// The fields of an MR31ImgFmt code.
struct FormatCode {
  uint32_t code;

  constexpr int32_t channels() const { return static_cast<int32_t>(code & 0xFu); }
  constexpr int32_t sample_bytes() const { return static_cast<int32_t>((code >> 4) & 0xFu); }
  constexpr bool planar() const { return (code & 0x10000000u) != 0; }
  constexpr uint32_t chroma_class() const { return code >> 29; }
  constexpr uint32_t layout() const { return (code >> 24) & 0xFu; }
  // Class and layout without the planar bit.
  constexpr uint32_t kind() const { return (code & 0xEF000000u) >> 24; }
  constexpr bool semi_planar() const {
    return code == MR31_FMT_YUV422LP || code == MR31_FMT_YUV420LP || code == MR31_FMT_YUV420VU;
  }
  constexpr int32_t plane_count() const { return semi_planar() ? 2 : channels(); }
};

// The planes of a record as a private copy in per-plane form; packed records keep their single buffer in plane[0].
struct ImagePlanes {
  uint8_t* plane[4] = {};
  int32_t pitch[4] = {};
};

// False (and the record unchanged) for a planar code whose layout the kit does not know.
bool ToPlanar(MR31Img* image);
// The planes of a private copy of the record after ToPlanar; false for an unknown planar layout.
bool PlanesOf(const MR31Img& image, ImagePlanes* planes);

}  // namespace portiva::retouch_kit
