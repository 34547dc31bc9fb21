// The tracker handle: ten face slots with their buffers and threads, the per-frame search over the image and video
// roads, and the version record.
#include <cstddef>
#include <cstring>

#include "landmark/features/gradient_tables.h"
#include "landmark/image/frame_reader.h"
#include "landmark/models/model_tables.h"
#include "landmark/parallel/task_records.h"
#include "landmark/tracker.h"
#include "platform/pooled.h"
#include "platform/task_engine.h"
#include "portiva/landmark.h"

// Records hosts see, on 32- and 64-bit targets.
static_assert(sizeof(FOT_FRAME) == (sizeof(void*) == 8 ? 32 : 20));
static_assert(sizeof(FOT_FACES) == (sizeof(void*) == 8 ? 24 : 12));
// CreateImage places the pixels directly behind this record and setImage expects the same layout,
// so a change of size moves where pixel data starts: 16 bytes in on a 64-bit target, 12 on a
// 32-bit one.
static_assert(sizeof(fot_image) == (sizeof(void*) == 8 ? 16 : 12));
static_assert(sizeof(FOT_VERSION) == 148);  // four numbers, 130 bytes of text, padded to 4

namespace portiva::landmark {
namespace {

constexpr int32_t kImageSide = 200;
constexpr int32_t kEyeSide = 400;
constexpr int32_t kPartSide = 11;
// An x and a y for each point, with room for the largest layout, so that switching models needs no
// new shape buffers.
constexpr int32_t kShapeFloats = 2 * kMaxPoints;

const FOT_VERSION kVersion = {2,
                              0,
                              12012,
                              77,
                              "Portiva landmark tracker 2.0.12012.77",
                              "12/28/2026",
                              "Portiva face landmark tracker; all rights reserved."};

template <class T>
T* Block(hMemMgr mem, size_t count) {
  // release() hands the block over as a raw pointer, so nothing frees it by itself; a slot's
  // blocks are given back by MMemFree in fot_release_one.
  return Pooled<T[]>::Make(mem, count).release();
}

// Every buffer of a slot, in the order the slot is described; false when one cannot be had.
bool MakeBuffers(hMemMgr mem, FOT_TRACKER& t, int32_t slot) {
  // Returning false leaves the slot half built, and fot_create_one then passes it to
  // fot_release_one. A field added here must therefore be stored in t as soon as it is allocated,
  // be freed there, and read as null until it is set.
  t.norm_img = CreateImage(mem, kImageSide, kImageSide, 0);
  t.rot_img = CreateImage(mem, kImageSide, kImageSide, 0);
  t.eye_img = CreateImage(mem, kEyeSide, kEyeSide, 0);
  t.mag_img = CreateImage(mem, kImageSide, kImageSide, 1);
  t.ori_img = CreateImage(mem, kImageSide, kImageSide, 1);
  if (!t.norm_img || !t.rot_img || !t.eye_img || !t.mag_img || !t.ori_img) return false;
  for (int32_t k = 0; k < kWorkers; ++k) {
    t.part_img[k] = CreateImage(mem, kPartSide, kPartSide, 0);
    t.part_ori[k] = CreateImage(mem, kPartSide, kPartSide, 1);
    t.part_mag[k] = CreateImage(mem, kPartSide, kPartSide, 1);
    if (!t.part_img[k] || !t.part_ori[k] || !t.part_mag[k]) return false;
  }
  t.stage_tables = Block<const int16_t*>(mem, kStagePointers);
  t.features = Block<int32_t>(mem, kFeatureEntries);
  t.scratch = Block<uint8_t>(mem, kScratchBytes);
  t.offsets_q = Block<int32_t>(mem, kShapeFloats);
  t.offsets = Block<float>(mem, kShapeFloats);
  // One block is cut into ten consecutive shapes below: four mean shapes, then shape, work, prev,
  // mean, aligned and prev2. The count here must cover them, and only mean_shapes, the start of
  // the block, may be freed.
  float* shapes = Block<float>(mem, static_cast<size_t>(kShapesPerSlot + 3) * kShapeFloats);
  if (!t.stage_tables || !t.features || !t.scratch || !t.offsets_q || !t.offsets || !shapes) {
    // The block is still held only by this local, since t.mean_shapes is not set yet, so
    // fot_release_one could not find it.
    MMemFree(mem, shapes);
    return false;
  }
  t.mean_shapes = shapes;  // four orientations
  t.shape = shapes + 4 * kShapeFloats;
  t.work = t.shape + kShapeFloats;
  t.prev = t.work + kShapeFloats;
  t.mean = t.prev + kShapeFloats;
  t.aligned = t.mean + kShapeFloats;
  t.prev2 = t.aligned + kShapeFloats;
  // fot_release_one does not free this table; the slot only borrows it.
  t.orient_table = OrientationTable();
  if (change_model(&t, 1) != FOT_OK) return false;
  t.engine = mcvParallelInit(mem, kWorkers);
  if (t.engine == nullptr) return false;
  // Both roads hand their faces to handle[0]->task_engine, so one such engine serves the whole
  // handle. It is separate from the slot's own engine, which each slot gets.
  if (slot == 0) {
    t.task_engine = mcvParallelInit(mem, kWorkers);
    if (t.task_engine == nullptr) return false;
  }
  t.rot = Block<float>(mem, 6);
  return t.rot != nullptr;
}

// One tracker of the slot's model for one face.
int32_t TrackOne(hMemMgr mem, FOT_TRACKER* t, const FOT_FRAME* frame, const int32_t* rect, int32_t orient,
                 int32_t flags, int32_t* points) {
  if (t->model == 0)
    return fot_tracking_simple(mem, t, frame, rect[0], rect[1], rect[2], rect[3], orient, flags, points);
  return fot_tracking(mem, t, frame, rect[0], rect[1], rect[2], rect[3], orient, flags, points);
}

// Without an orients array a face counts as orientation 1.
int32_t OrientOf(const FOT_FACES& faces, int32_t i) { return faces.orients != nullptr ? faces.orients[i] : 1; }

void ClearPoints(int32_t* points, int32_t npts) { std::memset(points, 0, sizeof(int32_t) * 2 * npts); }

// Matches no faces to earlier frames: with 25 points face i simply uses slot i, and with 10 points
// the faces take turns on slot 0. Per-face codes are not passed back.
int32_t StillRoad(hMemMgr mem, hFot handle, const FOT_FRAME* frame, const FOT_FACES& faces, int32_t flags, int32_t npts,
                  int32_t* points) {
  // A frame the trackers cannot read gives no points: say so rather than report success.
  FrameReader reader;
  if (!reader.Open(frame)) return FOT_BAD_FRAME;
  // The faces run one after another on a single tracker, so their number is not bounded by kSlots
  // here.
  if (npts == 10) {
    for (int32_t i = 0; i < faces.count; ++i) {
      int32_t* out = points + 2 * npts * i;
      const int32_t* rect = faces.rects + 4 * i;
      if (flags == 2) {
        // fot_search lets only flags 0 or 2 reach this road. With 2 a face gets one pass; with 0
        // it gets a pass with flag 0 and, if that succeeds, a second with flag 2 that writes to
        // the same points.
        fot_tracking_simple(mem, handle[0], frame, rect[0], rect[1], rect[2], rect[3], OrientOf(faces, i), 2, out);
      } else if (fot_tracking_simple(mem, handle[0], frame, rect[0], rect[1], rect[2], rect[3], OrientOf(faces, i), 0,
                                     out) == FOT_OK) {
        fot_tracking_simple(mem, handle[0], frame, rect[0], rect[1], rect[2], rect[3], OrientOf(faces, i), 2, out);
      }
    }
    return FOT_OK;
  }
  const int32_t count = faces.count < kSlots ? faces.count : kSlots;
  TrackingTask tasks[kSlots];
  for (int32_t i = 0; i < count; ++i) {
    const int32_t* rect = faces.rects + 4 * i;
    // Each task has its own tracker and its own stretch of points, so tasks can run side by side
    // without sharing output. With 25 points, face 3 starts at points + 150.
    tasks[i] = {
        mem, handle[i], frame, rect[0], rect[1], rect[2], rect[3], OrientOf(faces, i), flags, 0, points + 2 * npts * i};
  }
  // The records live on this stack frame, so RunParts must not return before the last task has
  // ended; VideoRoad also reads their results straight after the call.
  RunParts(handle[0]->task_engine, tracking_parallel, tasks, count);
  return FOT_OK;
}

int32_t VideoRoad(hMemMgr mem, hFot handle, const FOT_FRAME* frame, const FOT_FACES& faces, int32_t flags, int32_t npts,
                  int32_t* points, int32_t* results) {
  int32_t slots[kSlots + 1];
  // Faces beyond the slots get none; map the first ten and leave the rest without points.
  FOT_FACES mapped = faces;
  // The clamp keeps map_faces inside slots, which has kSlots + 1 entries. With ten slots and 15
  // faces, 11 are mapped, and the loop below treats faces 11 to 14 as having no slot.
  mapped.count = faces.count < kSlots + 1 ? faces.count : kSlots + 1;
  map_faces(&mapped, handle, slots);
  // A lone face is tracked on the calling thread without the task engine, and its code becomes the
  // return value. With several faces the return value is FOT_OK and the codes are found only in
  // results.
  if (faces.count == 1) {
    // One face finds a free slot whenever the handle holds any tracker, so this happens only if
    // the slots are all null.
    if (slots[0] < 0) {
      ClearPoints(points, npts);
      if (results != nullptr) results[0] = 0;
      return FOT_OK;
    }
    FOT_TRACKER* t = handle[slots[0]];
    int32_t code = TrackOne(mem, t, frame, faces.rects, OrientOf(faces, 0), flags, points);
    // A failed face gets one more try with the same arguments, and the second code is the one
    // reported. The path for several faces has no such retry.
    if (code != FOT_OK) code = TrackOne(mem, t, frame, faces.rects, OrientOf(faces, 0), flags, points);
    if (results != nullptr) results[0] = code;
    return code;
  }
  TrackingTask tasks[kSlots];
  // Tasks are packed, so a face's index and its task's can differ. If ten of eleven faces match
  // the ten slots and face 3 does not, face 4 runs as task 3.
  int32_t task_of_face[kSlots + 1];
  int32_t count = 0;
  for (int32_t i = 0; i < faces.count; ++i) {
    int32_t* out = points + 2 * npts * i;
    const int32_t slot = i < mapped.count ? slots[i] : -1;
    if (i <= kSlots) task_of_face[i] = -1;
    if (slot < 0) {
      ClearPoints(out, npts);
      continue;
    }
    const int32_t* rect = faces.rects + 4 * i;
    task_of_face[i] = count;
    // map_faces gives a slot to at most one face, so count cannot pass kSlots and no two tasks
    // share a tracker.
    tasks[count++] = {mem, handle[slot], frame, rect[0], rect[1], rect[2], rect[3], OrientOf(faces, i), flags, 0, out};
  }
  RunParts(handle[0]->task_engine, tracking_parallel, tasks, count);
  if (results != nullptr) {
    for (int32_t i = 0; i < faces.count; ++i) {
      // A face that had no slot reports 0 and has its points zeroed above.
      const int32_t task = i <= kSlots ? task_of_face[i] : -1;
      results[i] = task >= 0 ? tasks[task].result : 0;
    }
  }
  return FOT_OK;
}

}  // namespace
}  // namespace portiva::landmark

namespace lm = portiva::landmark;

extern "C" {

FOT_TRACKER* fot_create_one(hMemMgr mem, int32_t slot) {
  // Without the model tables no tracker can be built, so this is tested before anything is
  // allocated.
  if (lm::Models() == nullptr) return nullptr;
  FOT_TRACKER* tracker = portiva::Pooled<FOT_TRACKER>::Make(mem).release();
  if (tracker == nullptr) return nullptr;
  if (!lm::MakeBuffers(mem, *tracker, slot)) {
    fot_release_one(mem, &tracker);
    return nullptr;
  }
  return tracker;
}

void fot_release_one(hMemMgr mem, FOT_TRACKER** tracker) {
  if (tracker == nullptr || *tracker == nullptr) return;
  FOT_TRACKER& t = **tracker;
  // Threads first: no worker may still run on the buffers below.
  if (t.engine != nullptr) mcvParallelUninit(t.engine);
  if (t.task_engine != nullptr) mcvParallelUninit(t.task_engine);
  for (fot_image** image : {&t.norm_img, &t.rot_img, &t.eye_img, &t.mag_img, &t.ori_img}) ReleaseImageChar(mem, image);
  for (int32_t k = 0; k < lm::kWorkers; ++k) {
    ReleaseImageChar(mem, &t.part_img[k]);
    ReleaseImageChar(mem, &t.part_ori[k]);
    ReleaseImageChar(mem, &t.part_mag[k]);
  }
  MMemFree(mem, t.features);
  MMemFree(mem, t.scratch);
  MMemFree(mem, t.offsets);
  MMemFree(mem, t.offsets_q);
  MMemFree(mem, t.rot);
  // Frees the array of pointers, not the tables they point to; the cast only drops the const so
  // that the pointer converts to void*.
  MMemFree(mem, const_cast<int16_t**>(t.stage_tables));
  // This also releases shape, work, prev, mean, aligned and prev2, which point into the same block
  // and must not be freed on their own.
  MMemFree(mem, t.mean_shapes);
  // Takes ownership back so that the record itself is freed. The reference t is dead from here on,
  // so this has to follow the last use of its fields.
  portiva::Pooled<FOT_TRACKER>::Adopt(mem, *tracker).reset();
  *tracker = nullptr;
}

hFot fot_create(hMemMgr mem) {
  hFot handle = portiva::Pooled<FOT_TRACKER*[]>::Make(mem, lm::kSlots).release();
  if (handle == nullptr) return nullptr;
  for (int32_t i = 0; i < lm::kSlots; ++i) {
    handle[i] = fot_create_one(mem, i);
    if (handle[i] == nullptr) {
      // fot_release skips null slots, so it can clear a partly filled handle as long as the
      // entries not yet reached read as null.
      fot_release(mem, &handle);
      return nullptr;
    }
    handle[i]->face_reset = 1;
  }
  return handle;
}

void fot_release(hMemMgr mem, hFot* handle) {
  if (handle == nullptr || *handle == nullptr) return;
  // Every slot's workers are told to end before the first is joined, so that the 44 threads end together instead
  // of being woken and joined four at a time.
  for (int32_t i = 0; i < lm::kSlots; ++i) {
    const FOT_TRACKER* t = (*handle)[i];
    if (t == nullptr) continue;
    for (mcvParallelEngine engine : {t->engine, t->task_engine}) {
      if (engine != nullptr)
        portiva::platform::TaskEngine::RequestStop(static_cast<portiva::platform::TaskEngine*>(engine));
    }
  }
  // Joins the threads and frees the slots only after the loop above has asked them to stop; the
  // array of slots goes last because this loop still reads it.
  for (int32_t i = 0; i < lm::kSlots; ++i) fot_release_one(mem, &(*handle)[i]);
  MMemFree(mem, *handle);
  *handle = nullptr;
}

int32_t tracking_parallel(void* record) {
  auto* task = static_cast<lm::TrackingTask*>(record);
  if (task == nullptr) return 0;
  const int32_t rect[4] = {task->x, task->y, task->width, task->height};
  // The tracker's code travels back in the record, because the function's own return value is 0
  // whatever happened.
  task->result = lm::TrackOne(task->mem, task->tracker, task->frame, rect, task->orient, task->flags, task->points);
  return 0;
}

int32_t fot_search(hMemMgr mem, hFot handle, const FOT_FRAME* frame, const FOT_FACES* faces, int32_t flags,
                   int32_t model, int32_t* points, int32_t* results) {
  if (handle == nullptr) return FOT_NO_TRACKER;
  if (faces == nullptr) return FOT_OK;
  const int32_t m = model == 0 ? 0 : 1;
  const int32_t npts = m == 0 ? 10 : 25;
  // Slots are switched before the face count is looked at, so a call without faces still changes
  // the model. Any nonzero model means the 25-point one, and points must hold 2 * npts values per
  // face.
  for (int32_t k = 0; k < lm::kSlots; ++k) {
    if (handle[k] != nullptr && handle[k]->model != m) change_model(handle[k], m);
  }
  // An empty frame marks the slots with the same face_reset that fot_create sets. A null faces
  // pointer returns earlier and leaves the marks alone.
  if (faces->count == 0) {
    for (int32_t k = 0; k < lm::kSlots; ++k) {
      if (handle[k] != nullptr) handle[k]->face_reset = 1;
    }
  }
  if (faces->count < 1) return FOT_OK;
  if (faces->rects == nullptr || points == nullptr) return FOT_WEAK_START;
  // Only flags 0 and 2 take the still road. Any other bit selects the video road: 3 & ~2 is 1, so
  // flags 3 goes there. results is filled on the video road alone.
  if ((flags & ~2) == 0) return lm::StillRoad(mem, handle, frame, *faces, flags, npts, points);
  return lm::VideoRoad(mem, handle, frame, *faces, flags, npts, points, results);
}

// Points to a constant that lives as long as the library, so the caller must not free it.
const FOT_VERSION* FOT_GetVersion(void) { return &lm::kVersion; }

}  // extern "C"
