// What one QNV_Process run carries between its stages: the progress callback with its running percent and answer,
// the running step number of the stage lines, and the face range.
#pragma once

#include <cstdint>

#include "framework/engine/engine.h"
#include "portiva/framework.h"
#include "portiva/retouch.h"

namespace portiva::framework {

struct ProgressState {
  QNV_PROGRESS callback = nullptr;
  void* value = nullptr;
  int32_t percent = 0;
  int32_t answer = 0;  // the last answer; non-zero stops the run

  // The first call reports 4, each later one 4 more, up to 100. False when the host asks to stop.
  bool Step() {
    if (!callback) return true;
    percent = percent == 0 ? 4 : (percent + 4 > 100 ? 100 : percent + 4);
    answer = callback(percent, 0, value);
    return answer == 0;
  }
};

struct Run {
  Engine* engine = nullptr;
  const QSVL_OFFSCREEN* source = nullptr;
  QSVL_OFFSCREEN* target = nullptr;
  int32_t first_face = 0;
  int32_t face_count = 0;
  const char* label = "Image";
  int32_t step = 0;  // the running number of the stage lines
  ProgressState progress;
};

// The retouch context's feature-mask engine, made on first use and given `image`; null when it cannot be made. The
// context loads every face's outline into it, so it is never an engine whose masks a host holds.
QFM_HANDLE RetouchMasks(Engine& engine, const QSVL_OFFSCREEN* image);
// The same, given this run's source.
QFM_HANDLE RetouchMasks(Run& run);

// The per-face mask tasks of a still image with several faces: the merged mask into *merged (its data from the
// engine's pool, owned by the caller). 0, -201, or the first failing task's code.
int32_t DetectMasksPerFace(Run& run, QMR_IMAGE* merged);

// Nose highlight, smile define and cheek lift on handles of their own, then larger eyes with a slimmer face on the
// kept handle, face by face. False when the host's progress callback stopped the run.
bool ReshapeFaces(Run& run);

}  // namespace portiva::framework
