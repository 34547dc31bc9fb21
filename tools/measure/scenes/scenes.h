// Scenes for measuring the top engine: NV21 frames (tools/common/nv21_frame.h) holding copies of a portrait at a chosen
// face width, and frames without a face. Every step is integer arithmetic, so a scene has the same bytes on every
// machine.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "portiva/beauty_engine.h"
#include "portiva/offscreen.h"
#include "tools/common/image_io.h"
#include "tools/common/nv21_frame.h"

namespace portiva::tools {

// The public-domain portrait that the sample host and the measurements use.
inline constexpr const char* kPackagedPortrait = "/usr/share/matplotlib/mpl-data/sample_data/grace_hopper.jpg";

// Width of the face in the packaged portrait, pixels: the top engine's capture finds it about this wide.
inline constexpr int kPortraitFaceWidth = 250;
// Centre of that face in the portrait, pixels.
inline constexpr int kPortraitFaceX = 262;
inline constexpr int kPortraitFaceY = 238;

// A frame of any layout the engine roads take, each plane in its own packed buffer.
struct Frame {
  uint32_t format = 0;
  int width = 0;
  int height = 0;
  std::vector<uint8_t> planes[3];
  int pitches[3] = {};

  QSVL_OFFSCREEN View();
};

// The NV21 frame in another layout (QSVL_FMT_NV12, NV21, I420, I422H, YUV444PLANAR, LPI422H, YUYV or Y1VY0U): every
// luma byte as it is, chroma repeated down rows (and across for 4:4:4) where the layout holds more of it than NV21.
Frame Relayout(const Nv21Frame& frame, uint32_t format);

// Loads the portrait as R, G, B; false (with the reason in `error`) when it cannot be read. Native builds decode the
// JPEG (portrait_jpeg.cpp); cross builds, whose sysroots have no JPEG library, read the PPM the build machine's
// decoder made of it (portrait_ppm.cpp), so both see the same pixels.
bool LoadPortrait(Picture* portrait, std::string* error);

// A width x height frame over a smooth textured background that holds no face, with `faces` copies of the portrait
// scaled so that each face is about `face_width` pixels wide, laid out on a near-square grid of equal cells, each
// copy's face at its cell's centre (a copy larger than its cell is cut to it). faces 0 gives the background alone.
Nv21Frame PortraitScene(const Picture& portrait, int width, int height, int faces, int face_width);

// The measured configuration of the top engine: the given effects (QDE_FEATURE_*) at level 60, up to ten faces in
// preview and capture. Null when the engine does not start.
inline constexpr int32_t kAllEffects = QDE_FEATURE_SOFTEN | QDE_FEATURE_BRIGHT | QDE_FEATURE_SLENDER | QDE_FEATURE_EYES;
QDE_HANDLE OpenEngine(int32_t effects = kAllEffects);

// 64-bit FNV-1a over bytes, continuing from `digest`.
uint64_t Fnv1a(const void* bytes, size_t size, uint64_t digest = 0xcbf29ce484222325ULL);

}  // namespace portiva::tools
