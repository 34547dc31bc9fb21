// The skin mask of a still image with several faces, face by face in parallel: each task has a pool and a retouch
// context of its own (pools have no locks), and the masks are merged by per-pixel maximum.
#include <algorithm>
#include <cstring>

#include "framework/engine/log_sink.h"
#include "framework/engine/result_codes.h"
#include "framework/process/pipeline_state.h"
#include "framework/reset/component_images.h"
#include "portiva/memory.h"
#include "portiva/parallel.h"
#include "portiva/retouch.h"

namespace portiva::framework {
namespace {

// This is 12 MiB per face, taken from the engine's pool: four faces need 48 MiB at once. A task's
// context and its copy of the mask both have to fit.
constexpr uint32_t kTaskPoolBytes = 12582912;

// Everything one worker needs. `faces` holds pointers to `rect` and `outline` in the same object,
// so a task must not be copied or moved once it is filled in.
struct MaskTask {
  uint8_t* pool_buffer = nullptr;
  hMemMgr pool = nullptr;
  uint32_t mode = 0;
  QMR_IMAGE image{};
  MR31Rect rect{};
  QMR_POINTS outline{};
  QMR_FACES faces{};
  int32_t face = 0;
  QMR_IMAGE mask{};
  int32_t result = 0;
  QFM_HANDLE masks = nullptr;
};

int32_t FaceMaskDetect(void* argument) {
  auto* task = static_cast<MaskTask*>(argument);
  if (!task) return 0;
  QMR_HANDLE context = nullptr;
  int32_t result = QMR_Init(task->pool, task->mode, &context);
  // Each step runs only if the one before succeeded, so `result` keeps the first failure.
  if (result == kOk) result = QMR_ResetFacesInImage(context, &task->image, &task->faces);
  QMR_IMAGE view{};
  if (result == kOk) result = QMR_SkinMaskDetect(context, task->masks, &task->image, &view);
  if (result == kOk) {
    task->mask = view;
    const auto bytes = static_cast<uint32_t>(static_cast<int64_t>(view.u.buffer.i32Pitch) * view.i32Height);
    // The mask is copied into the task's pool before the context is closed, so the merge does not
    // depend on the context's memory.
    task->mask.u.buffer.pu8Data = static_cast<uint8_t*>(MMemAlloc(task->pool, bytes));
    if (task->mask.u.buffer.pu8Data) {
      std::memcpy(task->mask.u.buffer.pu8Data, view.u.buffer.pu8Data, bytes);
    } else {
      result = kOutOfMemory;
    }
  }
  // The host's sink is called from this worker thread.
  qnvJPrintf("%d face mask detected! res=%d\n", task->face, result);
  QMR_UnInit(context);
  // The outcome travels through the task, because the function itself returns 0 in every case.
  // RunTasks reads it only after waiting.
  task->result = result;
  return 0;
}

// Keeps the larger value of each pixel, so 40 and 200 give 200. Both masks must have the same
// width and height, which the caller checks; their pitches may differ.
void MergeInto(const QMR_IMAGE& from, QMR_IMAGE* into) {
  for (int32_t y = 0; y < into->i32Height; ++y) {
    uint8_t* row = into->u.buffer.pu8Data + static_cast<ptrdiff_t>(y) * into->u.buffer.i32Pitch;
    const uint8_t* other = from.u.buffer.pu8Data + static_cast<ptrdiff_t>(y) * from.u.buffer.i32Pitch;
    for (int32_t x = 0; x < into->i32Width; ++x) row[x] = std::max(row[x], other[x]);
  }
}

// Builds, runs and waits for the tasks; the tasks' pools stay for the caller to clean up.
int32_t RunTasks(Run& run, mcvParallelEngine workers, MaskTask* tasks) {
  Engine& engine = *run.engine;
  const QMR_IMAGE image = Img2WorkImg(run.source);
  for (int32_t k = 0; k < run.face_count; ++k) {
    MaskTask& task = tasks[k];
    const int32_t face = run.first_face + k;
    task.pool_buffer = static_cast<uint8_t*>(MMemAlloc(engine.memory, kTaskPoolBytes));
    // Returning here is possible without waiting, since no task is queued until every one has been
    // prepared.
    if (!task.pool_buffer) return kOutOfMemory;
    task.pool = MMemMgrCreate(task.pool_buffer, kTaskPoolBytes);
    if (!task.pool) return kOutOfMemory;
    task.mode = engine.retouch_mode;
    task.image = image;
    task.rect = {engine.rect[face][0], engine.rect[face][1], engine.rect[face][2], engine.rect[face][3]};
    // The points are not copied: the task refers to the engine's outline, which must stay
    // unchanged until the task has been waited for.
    task.outline = {engine.outline[face].pts[0], engine.outline[face].lPtNum};
    task.faces = {&task.rect, &engine.roll[face], &task.outline, 1, nullptr};
    task.face = face;
    task.masks = engine.feature_masks[face];
  }
  int32_t ids[QNV_MAX_FACES] = {};
  for (int32_t k = 0; k < run.face_count; ++k) ids[k] = mcvAddTask(workers, &FaceMaskDetect, &tasks[k]);
  int32_t result = kOk;
  for (int32_t k = 0; k < run.face_count; ++k) {
    // A negative id means the task was not queued, so there is nothing to wait for.
    if (ids[k] < 0) {
      if (result == kOk) result = kOutOfMemory;
      continue;
    }
    // Waiting continues after a failure, because the other workers still use tasks and pools that
    // the caller is about to release. The code returned is the first failure in face order, not in
    // time.
    mcvWaitTask(workers, ids[k]);
    if (result == kOk && tasks[k].result != kOk) {
      result = tasks[k].result;
      qnvJPrintf("Error: %s=%d!!!\n", "_FaceMaskDetect", result);
    }
  }
  return result;
}

}  // namespace

int32_t DetectMasksPerFace(Run& run, QMR_IMAGE* merged) {
  Engine& engine = *run.engine;
  const uint32_t started = qnvJGetCurrentTime();
  *merged = QMR_IMAGE{};
  MaskTask tasks[QNV_MAX_FACES] = {};
  mcvParallelEngine workers = mcvParallelInit(engine.memory, static_cast<uint32_t>(run.face_count));
  // Without a task engine there are no per-face masks: the mask step fails rather than merge nothing.
  int32_t result = workers ? kOk : kOutOfMemory;
  if (workers) {
    qnvJPrintf("----Face mask detect using multi threads\n");
    result = RunTasks(run, workers, tasks);
  }
  if (result == kOk) {
    qnvJPrintf("----MaskDetect with MultiThreads done time=%dms\n",
               static_cast<int32_t>(qnvJGetCurrentTime() - started));
    const uint32_t merging = qnvJGetCurrentTime();
    // The first face's mask collects the others in place.
    QMR_IMAGE& first = tasks[0].mask;
    for (int32_t k = 1; k < run.face_count; ++k) {
      if (tasks[k].mask.i32Width != first.i32Width || tasks[k].mask.i32Height != first.i32Height) {
        qnvJPrintf("Error when merge different mask!!!\n");
        // A mask of another size is logged and left out, and the merge goes on with the rest.
        continue;
      }
      MergeInto(tasks[k].mask, &first);
    }
    qnvJPrintf("----Merge %d Face OK! time= %-6dms\n", run.face_count,
               static_cast<int32_t>(qnvJGetCurrentTime() - merging));
    const auto bytes = static_cast<uint32_t>(static_cast<int64_t>(first.u.buffer.i32Pitch) * first.i32Height);
    *merged = first;
    // The result moves to the engine's pool because the task pools are destroyed below. The copy
    // takes whole rows, padding included, so the pitch stays valid.
    merged->u.buffer.pu8Data = static_cast<uint8_t*>(MMemAlloc(engine.memory, bytes));
    if (merged->u.buffer.pu8Data) {
      std::memcpy(merged->u.buffer.pu8Data, first.u.buffer.pu8Data, bytes);
    } else {
      *merged = QMR_IMAGE{};
      result = kOutOfMemory;
    }
  }
  // The order matters: workers end first, then each mask is freed, then its pool, and last the
  // buffer the pool lives in.
  if (workers) mcvParallelUninit(workers);
  for (int32_t k = 0; k < run.face_count; ++k) {
    MMemFree(tasks[k].pool, tasks[k].mask.u.buffer.pu8Data);
    MMemMgrDestroy(tasks[k].pool);
    MMemFree(engine.memory, tasks[k].pool_buffer);
  }
  if (result != kOk) return result;
  qnvJPrintf("%s Face(total %1d) Multi-Threads Skin Mask Detect OK!\ttime= %-6dms\n", run.label, run.face_count,
             static_cast<int32_t>(qnvJGetCurrentTime() - started));
  result = QMR_SetMakeupHandle(engine.retouch[0], RetouchMasks(run));
  if (result != kOk) {
    // On failure the data is freed and the view emptied here. BuildMask then leaves `owned` false,
    // so it is not freed twice.
    MMemFree(engine.memory, merged->u.buffer.pu8Data);
    *merged = QMR_IMAGE{};
  }
  return result;
}

}  // namespace portiva::framework
