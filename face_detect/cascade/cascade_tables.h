// The fourteen compiled-in cascade tables, trained by tools/train/cascades.
#pragma once

#include "core/embedded_table.h"

namespace portiva::face_detect {

enum class CascadeTable {
  // Sparse tables: frontal, small-face and the pose bases of the tracking engine, with their mirrors.
  kFaceSparse,
  kSmallFaceSparse,
  kFaceSparseYaw60,
  kFaceSparseYawn60,  // mirror of kFaceSparseYaw60
  kFaceSparseRoll30,
  kFaceSparseRolln30,  // mirror of kFaceSparseRoll30
  // Sparse tables of the still detector.
  kFaceSparseRoll30Ext,
  kFaceSparseRolln30Ext,  // mirror of kFaceSparseRoll30Ext
  kSmallFaceSparseP365,   // the still detector's frontal cascade, despite its name
  // Haar verification tables.
  kFaceHaar,
  kFaceHaarYaw60,
  kFaceHaarYawn60,  // mirror of kFaceHaarYaw60
  kFaceHaarRoll30,
  kFaceHaarRolln30,  // mirror of kFaceHaarRoll30
};

// The table's bytes, 16-byte aligned; {nullptr, 0} for a table that the build has no trained file for, which the
// engines treat as a failed load.
core::Bytes CascadeTableBytes(CascadeTable table);

}  // namespace portiva::face_detect
