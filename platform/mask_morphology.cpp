/*
 * Runs square and cross morphology so that the source stays intact while it is read. After a size
 * check, each operation writes straight into a separate target; if source and target start at the
 * same address, it computes into a work mask and copies the pixels back.
 */
#include "platform/mask_morphology.h"

#include "core/row_copy.h"
#include "platform/pooled.h"

namespace portiva::platform {
namespace {

// A mask of the source's size whose pixels the owner gives back.
struct WorkMask {
  Pooled<uint8_t[]> pixels;
  core::MaskView view;
};

WorkMask MakeWorkMask(hMemMgr memory, const core::MaskView& like) {
  WorkMask work;
  const auto pitch = static_cast<int32_t>(core::PaddedPitch(static_cast<uint32_t>(like.width)));
  work.pixels = Pooled<uint8_t[]>::MakeForOverwrite(memory, static_cast<size_t>(pitch) * like.height);
  // The view borrows the pixels, so it is valid while the WorkMask lives.
  work.view = {work.pixels.get(), pitch, like.width, like.height, like.rect};
  return work;
}

bool InPlace(const core::MaskView& source, const core::MaskView& target) { return source.data == target.data; }

}  // namespace

uint8_t* AllocatePixels(hMemMgr memory, size_t bytes) {
  return Pooled<uint8_t[]>::MakeForOverwrite(memory, bytes).release();
}

void ReleasePixels(hMemMgr memory, void* pixels) {
  if (pixels != nullptr) MMemFree(memory, pixels);
}

MaskStatus MorphSquare(hMemMgr memory, const core::MaskView& source, core::MaskView* target, int32_t size,
                       core::Morph op, core::Reach reach) {
  if (!core::SameSize(source, *target)) return MaskStatus::kSizeMismatch;
  // Sizes 4 and 5 both give a half of 2.
  const int32_t half = size / 2;
  if (!InPlace(source, *target)) {
    core::CopyMaskPixels(source, *target);
    core::MorphSquare(source, *target, half, op, reach);
    return MaskStatus::kOk;
  }
  WorkMask work = MakeWorkMask(memory, source);
  if (!work.pixels) return MaskStatus::kOutOfMemory;
  core::CopyMaskPixels(source, work.view);
  core::MorphSquare(source, work.view, half, op, reach);
  // Copies pixels alone; unlike ErodeCross, the target's rect is not assigned.
  core::CopyMaskPixels(work.view, *target);
  return MaskStatus::kOk;
}

MaskStatus ErodeCross(hMemMgr memory, const core::MaskView& source, core::MaskView* target, int32_t radius) {
  if (!core::SameSize(source, *target)) return MaskStatus::kSizeMismatch;
  // Radius 3 needs at least 7 columns and rows; at 6 nothing fits. A negative radius also counts
  // as not fitting, which returns kOk.
  const bool fits = radius >= 0 && 2 * radius < source.width && 2 * radius < source.height;
  if (!InPlace(source, *target)) {
    if (!fits) return MaskStatus::kOk;
    core::SetMask(*target, 0);
    core::MorphCross(source, *target, radius, core::Morph::kErode);
    return MaskStatus::kOk;
  }
  WorkMask work = MakeWorkMask(memory, source);
  if (!work.pixels) return MaskStatus::kOutOfMemory;
  // Tested after the allocation, so in place kOutOfMemory can be returned even when nothing would
  // be written.
  if (!fits) return MaskStatus::kOk;
  core::SetMask(work.view, 0);
  core::MorphCross(source, work.view, radius, core::Morph::kErode);
  core::CopyMaskPixels(work.view, *target);
  target->rect = work.view.rect;
  return MaskStatus::kOk;
}

}  // namespace portiva::platform
