// The views of a frame: the detection image (luma at detection size), its chroma planes and, on full-detection
// frames, the search mask, taken from the whole frame, the mid or crop window or a quadrant; and the full-view copy
// kept for histograms when the detection image shows another view. One routine serves every format and mode; each
// format contributes a pixel reader.
#pragma once

#include <cstdint>

#include "face_detect/tracking/context.h"
#include "portiva/offscreen.h"

namespace portiva::face_detect {

// Builds the current view (lFrameMode) of the bound frame into pDetImg, pDetU, pDetV and, on full-detection
// frames, the search mask. false for a format the engine does not take.
bool BuildFrameView(QMFPQF_CTX* ctx, const QMFPQF_TRACKS* tracks);

// The whole frame at lFullStep into pFullY, pFullU, pFullV.
bool BuildFullViewCopy(QMFPQF_CTX* ctx);

// The planar and two-plane formats, whose frames are bound as their QMFPQF_IMAGE record; the others as pixels and a
// pitch.
constexpr bool IsPlanarFormat(uint32_t format) {
  return format == QSVL_FMT_I420 || format == QSVL_FMT_YV12 || format == QSVL_FMT_I422H || format == QSVL_FMT_NV12 ||
         format == QSVL_FMT_NV21 || format == QSVL_FMT_LPI422H;
}

// The format a frame is read as: YV12 as I420, whose record holds the chroma planes in I420's order.
constexpr uint32_t Canonical(uint32_t format) { return format == QSVL_FMT_YV12 ? QSVL_FMT_I420 : format; }

// A frame as the samplers read it: the record of a planar or two-plane frame, or the pixels and pitch of a packed
// one; frameMode picks the chroma row rounding of the two-plane 4:2:0 crop view.
struct FrameSource {
  uint32_t format;
  const QMFPQF_IMAGE* record;
  const uint8_t* pixels;
  int32_t pitch;
  int32_t frameMode;
};

// The bound frame of a context as the samplers read it.
FrameSource SourceOf(const QMFPQF_CTX& ctx);

// Plane 0 of a frame and its pitch: the luma plane of planar and two-plane formats, the pixels otherwise.
struct FramePlane {
  const uint8_t* data;
  int32_t pitch;
};
FramePlane FramePlane0(const FrameSource& source);

// The whole frame from its origin at `step` into y (its size is the output size) and u, v at half size: luma and
// chroma as the full view takes them. false for a format the engine does not take.
bool SampleWholeFrame(const FrameSource& source, int32_t step, qfImage* y, qfImage* u, qfImage* v);

}  // namespace portiva::face_detect
