// The host-visible records keep their field order and sizes on 32 and 64 bits: i32 fields and pointers only, each
// pointer one machine word.
#include <cstddef>

#include "portiva/skin_extract_segmentation.h"

namespace {

constexpr size_t kWord = sizeof(void*);

static_assert(sizeof(QSE_RECT) == 16);
static_assert(sizeof(QSE_POINTS) == 2 * kWord);
static_assert(sizeof(Img) == 3 * 4 + (kWord == 8 ? 4 : 0) + 4 * kWord + 4 * 4);
static_assert(offsetof(Img, ppu8Plane) == 12 + (kWord == 8 ? 4 : 0));
static_assert(sizeof(Faceinfo) == 4 * kWord);
static_assert(sizeof(Msk) == kWord + 3 * 4 + (kWord == 8 ? 4 : 0));
static_assert(sizeof(MyImg) == 6 * 4 + 2 * kWord);
static_assert(sizeof(Mask) == kWord + 3 * 4 + 16 + (kWord == 8 ? 4 : 0));
static_assert(sizeof(Block) == 3 * 4 + (kWord == 8 ? 4 : 0) + kWord + 16);
static_assert(sizeof(Hist) == 4 * 4 + kWord);
static_assert(sizeof(FaceItem) == 6 * 4 + kWord);
static_assert(sizeof(RgnInfo) == 32);
static_assert(sizeof(QSE_COLOUR_MODEL) == 3 * 4 + 2 * kWord + (kWord == 8 ? 4 : 0));
// The graph's nodes and edges stay at 28 and 16 bytes: the cut of a full crop needs about 128 bytes a pixel.
static_assert(sizeof(FgraphNode) == 28);
static_assert(sizeof(FgraphLink) == 16);
static_assert(sizeof(FgraphItem) == 16);

}  // namespace
