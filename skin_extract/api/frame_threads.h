// The thread-entry forms of the frame calls: a range of faces of one video frame, and a band of rows of the
// nearest-neighbour gray resize. Each takes one argument record, so a host or a neighbouring component can post it
// to a task engine (mcvAddTask) or run it in place; the frame calls themselves run everything on the calling thread.
//
// Face ranges of one frame may run at the same time only on distinct faces. They share the handle's slot arrays
// (each range writes only its own faces' slots; the frame flag is set atomically) and the record's memory manager,
// which must then serve several threads at once: the system heap (a null handle) does, a pool does not.
#pragma once

#include <cstdint>

#include "portiva/skin_extract_segmentation.h"

namespace portiva::skin {

// The per-face work of a video frame for faces first..last (inclusive) of the caller's faces, in image
// coordinates: each face is matted (from its slot's previous mask when it is tracked) and pasted into its own
// working-frame mask, and its slot is accepted into tracking or released. -4002 for a null handle, faces, image or
// mask array or an image without size; -4003 for a missing face mask; else the first face's error, or 0.
int32_t ExtractFaceVideo(hMemMgr mem, QSE_HANDLE handle, const Faceinfo* faces, const Img* image, int32_t first,
                         int32_t last, Mask** face_masks);

// The argument of DealFaceThread, in the order of ExtractFaceVideo's arguments; `result` receives its code.
struct DealFaceRecord {
  hMemMgr memory;
  QSE_HANDLE handle;
  const Faceinfo* faces;
  Mask** face_masks;
  const Img* image;
  int32_t first_face;
  int32_t last_face;
  int32_t result;
};

static_assert(sizeof(DealFaceRecord) == (sizeof(void*) == 4 ? 32 : 56), "eight words on 32 bits");

// Runs ExtractFaceVideo with a DealFaceRecord, stores its code in the record's result and returns it.
int32_t DealFaceThread(void* record);

// The argument of ResizeGraySimpleThread: one band [first, end) of the destination's columns and rows.
struct ResizeGrayRecord {
  uint8_t* destination;
  int32_t destination_pitch;
  int32_t first_column;
  int32_t first_row;
  int32_t end_column;
  int32_t end_row;
  const uint8_t* source;
  int32_t source_width;
  int32_t source_height;
  int32_t source_pitch;
  float scale;  // source pixels per destination pixel
  int32_t result;
};

static_assert(sizeof(ResizeGrayRecord) == (sizeof(void*) == 4 ? 48 : 64), "twelve words on 32 bits");

// Nearest-neighbour gray resize of one band, Q8 steps with a start of 128, one step for both axes. A destination
// pixel whose source row or column is not below the source's last one is left as it was. Sets the record's result
// to 0; the return value carries nothing.
int32_t ResizeGraySimpleThread(void* record);

}  // namespace portiva::skin
