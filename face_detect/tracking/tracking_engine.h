// Creation and release of a tracking engine, with the cascade tables it loads.
#pragma once

#include <cstdint>

#include "face_detect/tracking/context.h"

namespace portiva::face_detect {

// The six sparse tables of an engine: frontal, small faces, yaw +60 and its mirror, roll +30 and its mirror.
struct TrackingTables {
  const void* frontal;
  const void* small;
  const void* yaw60;
  const void* yawn60;
  const void* roll30;
  const void* rolln30;
};

// The library's compiled-in tables; a member is null when the build carries no trained table for it.
TrackingTables BuiltInTrackingTables();

// QMFPQF_InitialFaceEngine with the given tables.
int32_t CreateTrackingEngine(hMemMgr mem, const QMFPQF_IMAGEINFO* info, QFT_FACERES* res, QFT_HANDLE* out,
                             int32_t orientMode, int32_t scale, int32_t maxFace, const TrackingTables& tables);

// The formats the engine is made for.
bool IsEngineFormat(uint32_t format);

// The orientation code that an orientation mode fixes (modes 4, 5, 6), 1 for modes up to 3, else `current`.
int32_t OrientCodeOfMode(int32_t mode, int32_t current);

}  // namespace portiva::face_detect
