// Views of the kit's block records, shared by the block, pyramid and tile-loop code and by the retouch filters
// that walk a block's valid area.
#pragma once

#include "portiva/retouch_kit.h"

namespace portiva::retouch_kit {

// The valid area of a block with margins, as a plain block over the same buffer.
MR31B ValidView(const MR31BE& block);
// The first nine fields of a placed block.
MR31BE AsBE(const MR31CB& block);

// Plane positions of a placed block's buffer edges (may lie outside the plane).
inline int32_t BlockLeft(const MR31CB& b) { return b.i32X - b.rcExt.left; }
inline int32_t BlockTop(const MR31CB& b) { return b.i32Y - b.rcExt.top; }
inline int32_t BlockRight(const MR31CB& b) { return BlockLeft(b) + b.i32Width; }
inline int32_t BlockBottom(const MR31CB& b) { return BlockTop(b) + b.i32Height; }
// The size of a placed block's valid area: its buffer less the margins.
inline int32_t ValidWidth(const MR31CB& b) { return b.i32Width - b.rcExt.left - b.rcExt.right; }
inline int32_t ValidHeight(const MR31CB& b) { return b.i32Height - b.rcExt.top - b.rcExt.bottom; }

}  // namespace portiva::retouch_kit
