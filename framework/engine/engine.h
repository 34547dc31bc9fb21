// The framework engine: one record per image stream that owns everything the framework makes. Every block in it and
// under it comes from `memory`, the pool given to QNV_Create.
#pragma once

#include <cstdint>

#include "portiva/face_detect.h"
#include "portiva/feature_mask.h"
#include "portiva/framework.h"
#include "portiva/landmark.h"
#include "portiva/reshape.h"
#include "portiva/retouch.h"

namespace portiva::framework {

inline constexpr int32_t kTemplateSlots = 15;
inline constexpr int32_t kStyleNameBytes = 64;
inline constexpr int32_t kReservedBytes = 768;

// Faces handed over from a preview engine by QNV_FaceConsistence.
struct PreviewFaces {
  int32_t given = 0;
  QNV_FACERECT faces{};
  int32_t orient[QNV_MAX_FACES] = {};
  int32_t width = 0;
  int32_t height = 0;
};

// The image and the faces with their outlines as the retouch context was handed them, kept apart from the current
// faces, which a detection since may have replaced.
struct RetouchFaces {
  QMR_IMAGE image{};
  int32_t count = 0;
  MR31Rect rects[QNV_MAX_FACES] = {};
  int32_t rolls[QNV_MAX_FACES] = {};
  QNV_OUTLINE outlines[QNV_MAX_FACES] = {};
};

// A skin mask handed to the host by QNV_GetSkinMask: a copy in a block of the engine's, which lives until the next
// reset or the release, whatever drops the retouch context's own mask before then. The blocks are chained newest
// first; a later mask goes into the newest when it has room, so every record a host was given stays readable.
struct HandedMask {
  HandedMask* older = nullptr;
  uint8_t* data = nullptr;
  uint32_t room = 0;  // bytes at data
};

struct Engine {
  hMemMgr memory = nullptr;
  int32_t face_count = 0;

  // Video faces come from the kept tracking engine, made for one size and format.
  QFT_HANDLE tracker = nullptr;
  QFT_FACERES tracked{};
  QSVL_OFFSCREEN tracker_image{};
  int32_t max_faces = QNV_MAX_FACES;

  int32_t preset_mask_given = 0;
  QMR_IMAGE preset_mask{};
  HandedMask* handed_masks = nullptr;

  int32_t rect[QNV_MAX_FACES][4] = {};
  int32_t roll[QNV_MAX_FACES] = {};
  int32_t orient[QNV_MAX_FACES] = {};
  QSVL_OFFSCREEN image{};

  int32_t multi_thread = 1;
  int32_t iris_in_advance = 0;
  int32_t no_outline = 0;

  QNV_CONFIG config{};

  QNV_OUTLINE outline[QNV_MAX_FACES] = {};
  QNV_OUTLINE detected_outline[QNV_MAX_FACES] = {};
  uint32_t invalid_outline_bits = 0;
  int32_t previous_outline[QNV_OUTLINE_POINTS][2] = {};

  hFot landmarks = nullptr;
  // A still image's landmark search makes a tracker of its own, which leaves the kept tracker's faces to the video
  // frames. An engine that never sees a video frame (the top engine's capture engine, made for one still) lends the
  // kept tracker, still unused, to its search instead: a second tracker would only start and end 44 more threads.
  bool stills_on_kept_tracker = false;
  int32_t detection_reinit = 0;
  PreviewFaces preview;

  int32_t model = 0;
  uint32_t retouch_mode = 0;
  QNV_PARAM param{};
  int32_t reset_face_count = 0;

  // QNV_MAX_FACES records; each record's points lie in one pool block that starts at its group 0.
  QNV_KEYPOINTS* key_points = nullptr;
  void* reserved = nullptr;  // kReservedBytes, zeroed, read by nothing
  int32_t drawing_first_face = 0;

  char style_name[kStyleNameBytes] = {};
  QNV_TEMPLATE_IMG templates[kTemplateSlots] = {};

  QMR_HANDLE retouch[QNV_MAX_FACES] = {};
  // What the retouch context was last handed, by a reset or an update of its faces: it works on them.
  RetouchFaces retouch_faces;
  QFM_HANDLE feature_masks[QNV_MAX_FACES] = {};
  // The retouch context's own feature-mask engine: it loads every face's outline into it, so it is never one whose
  // masks a host holds.
  QFM_HANDLE retouch_masks = nullptr;
  KLV_HANDLE* reshaping = nullptr;
  void* config_data = nullptr;
};

inline Engine* EngineOf(QNV_HANDLE handle) { return static_cast<Engine*>(handle); }

// The face arrays hold 32 faces: the detectors are never asked for more, whatever the host set.
int32_t DetectorFaceLimit(const Engine& engine);

}  // namespace portiva::framework

namespace portiva::framework {

// Frees every skin mask block handed to the host (HandedMask).
void ReleaseHandedMasks(Engine* engine);

// The caller's face list becomes the engine's current faces: at most 32 (a negative count gives none), with each
// roll's orientation code 1..4, or 0 for a roll that is no multiple of 30.
void SetFaceRect(Engine* engine, const QNV_FACERECT& faces);

}  // namespace portiva::framework
