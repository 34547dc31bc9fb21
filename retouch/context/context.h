// The skin retouch context: the current image with its faces, the reduced skin mask, the effect levels and the
// context's own workers. Every pointer it holds was taken from `pool` and goes back there in QMR_UnInit.
#pragma once

#include <atomic>
#include <cstdint>

#include "portiva/retouch.h"
#include "portiva/skin_extract.h"
#include "retouch_kit/kit_result.h"

struct QMR_CONTEXT {
  hMemMgr pool = nullptr;
  QFM_HANDLE makeup = nullptr;
  QSE_HANDLE skin_extract = nullptr;  // video mode only, kept for the life of the context
  MR31ThreadPool* workers = nullptr;
  uint32_t mode = 0;
  MR31Img image{};  // interior form of the current image; the pixels stay the host's
  int32_t multithread = 1;
  int32_t face_count = 0;
  int32_t* rolls = nullptr;
  MR31Rect* rects = nullptr;
  QMR_POINTS* outlines = nullptr;
  MR31Mask mask{};         // empty (null data) until made
  int32_t mask_scale = 2;  // f: the skin mask is the image divided by f
  int32_t work_scale = 2;  // g >= f: the still soften and the mouth exclusion work at the image divided by g
  int32_t white = 0;
  int32_t foundation = 0;
  int32_t ruddy = 0;
  int32_t contrast = 0;
  int32_t black = 0;
  uint32_t foundation_colour = 0;  // 0x00BBGGRR
  int32_t foundation_model = 0;
  int32_t auto_tone[3] = {};
  int32_t eye_bright = 50;
  uint32_t soften_model = 0x103;
  int32_t soften = 50;
  int32_t auto_tone_path = 1;
  int32_t auto_tone_mask = 1;
  void* auto_tone_state = nullptr;
};

namespace portiva::retouch {

using retouch_kit::kNullArgument;
using retouch_kit::kOk;
using retouch_kit::kOutOfMemory;
using retouch_kit::kSizeMismatch;
using retouch_kit::kUnknownFormat;
inline constexpr int32_t kNoFaces = -905;

inline constexpr uint32_t kModeVideo = QMR_MODE_VIDEO;
inline constexpr uint32_t kModeSkinExtract = QMR_MODE_SKIN_EXTRACT;
inline constexpr uint32_t kModeWholeImage = QMR_MODE_WHOLE_IMAGE;
// A face working record holds the 95-point layout.
inline constexpr int32_t kMaxOutlinePoints = 95;
// The scale of the still soften's strength luma (word 30 of its level parameters) that reads the coarse luma as it
// stands; the soften raises it for a dark face and the band filter applies it.
inline constexpr int32_t kStrengthLumaUnitQ8 = 256;

// The mask and work scale factors of an image: powers of two, the mask at most 65,536 pixels on stills and 32,768
// in video, the work masks at most 32,768.
struct Scales {
  int32_t mask;
  int32_t work;
};
Scales ScalesFor(int32_t width, int32_t height, bool video);

// The smallest e with 2^e >= scale (0 for a scale of 1 or less): mask pixel (x >> e, y >> e) covers image (x, y).
inline int32_t MaskShiftFor(int32_t scale) {
  int32_t e = 0;
  while (e < 30 && (1 << e) < scale) ++e;
  return e;
}

// Releases the context's skin mask (nothing when it has none).
void DropSkinMask(QMR_CONTEXT& context);

// The process-wide switch of the edge-line fix in the still soften's block filter.
extern std::atomic<int32_t> g_bMR31EdgeLineFix;

}  // namespace portiva::retouch
