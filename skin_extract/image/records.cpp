// Lifecycle, copies and views of the component's records: Img, MyImg, Msk, Block and Faceinfo.
#include "skin_extract/image/records.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "core/block_size.h"
#include "core/fixed_math.h"
#include "core/row_copy.h"
#include "skin_extract/image/codes.h"
#include "skin_extract/image/img_layout.h"

namespace portiva::skin {
namespace {

// MMemAlloc takes a 32-bit byte count, so a larger request is refused here rather than cut down by
// the cast. A request for zero bytes also gives null, which is why callers that need a non-null
// pointer for an empty image ask for a small minimum instead.
void* Allocate(hMemMgr mem, size_t bytes) {
  if (bytes == 0 || bytes > UINT32_MAX) return nullptr;
  return MMemAlloc(mem, static_cast<uint32_t>(bytes));
}

// The memory comes back uninitialised and no constructors run, so each caller fills it or clears
// it before anything reads it.
template <class T>
T* AllocateArray(hMemMgr mem, size_t count) {
  return static_cast<T*>(Allocate(mem, count * sizeof(T)));
}

// Clearing the pointer after the free makes a second release of the same record do nothing.
void FreeAndClear(hMemMgr mem, uint8_t** pointer) {
  if (*pointer != nullptr) MMemFree(mem, *pointer);
  *pointer = nullptr;
}

// Roll from the eye line: dy grows when the right eye is higher in the picture.
int32_t RollFromEyes(int32_t lx, int32_t ly, int32_t rx, int32_t ry) {
  const int32_t dx = rx - lx;
  // Picture rows grow downwards, so left minus right is positive when the right eye is higher.
  const int32_t dy = ly - ry;
  // A vertical eye line has no slope to divide by. Two eyes on the same point also land here and
  // give 270.
  if (dx == 0) return dy > 0 ? 90 : 270;
  if (dy == 0) return dx > 0 ? 0 : 180;
  const float slope = static_cast<float>(dy) / static_cast<float>(dx);
  const auto a = static_cast<int32_t>(FATAN(slope) * 180.0f / 3.1415927f);
  int32_t angle = a;
  // The arctangent only covers -90 to 90 degrees, so the signs of dx and dy pick the quadrant.
  // With dx = -100 and dy = 100 the slope is -1, a is about -45 and the angle about 135; with dx =
  // 100 and dy = -100 the same slope gives about 315.
  if (dx < 0) {
    angle = a + 180;
  } else if (dy < 0) {
    angle = a + 360;
  }
  // A slight negative slope truncates to a = 0 and gives 360: the range is 0..359.
  return angle % 360;
}

}  // namespace

// The remainder takes the sign of the dividend in C++, so a negative roll needs one more turn: -90
// stays -90 after the remainder and becomes 270, while 725 becomes 5.
int32_t NormaliseRoll(int32_t roll) {
  const int32_t r = roll % 360;
  return r < 0 ? r + 360 : r;
}

}  // namespace portiva::skin

using namespace portiva::skin;  // NOLINT(google-build-using-namespace): the exported names live at global scope

// ---- Img ---------------------------------------------------------------------------------------------------------

int32_t qfvideomskd_ImgCreate(hMemMgr mem, Img* image, int32_t format, int32_t width, int32_t height) {
  if (image == nullptr) return kMissing;
  *image = Img{};
  // The format is stored before any check or allocation because qfvideomskd_ImgRelease derives the
  // number of planes from it. The record was just overwritten, so planes it held earlier must be
  // released before this call.
  image->lPixelArrayFormat = format;
  image->lWidth = width;
  image->lHeight = height;
  // A 1 x 1 layout serves only to ask whether the format is known; the real geometry is laid out
  // after the width check.
  if (LayoutOf(format, 1, 1).planes == 0) return kBadFormat;
  // Three bytes a pixel at the most: a wider row passes int32 in the layout's pitches.
  if (int64_t{3} * width + 3 > INT32_MAX) return kOutOfMemory;
  const ImgLayout layout = LayoutOf(format, width, height);
  // A plane of 4 GiB or more is out of memory before any is taken: a 32-bit size_t wrapped it to a small block laid
  // out for the whole geometry.
  for (int k = 0; k < layout.planes; ++k) {
    // The sizes of all planes are checked in a pass of their own, so a later plane that is too
    // large fails the call before an earlier one has been allocated.
    if (portiva::core::BlockSize(layout.pitch[k], layout.rows[k]) < 0) return kOutOfMemory;
  }
  for (int k = 0; k < layout.planes; ++k) {
    image->pi32Pitch[k] = layout.pitch[k];
    const int64_t bytes = portiva::core::BlockSize(layout.pitch[k], layout.rows[k]);
    // An empty plane keeps its null pointer and is no error, so a zero-sized image succeeds with
    // nothing to free.
    if (bytes <= 0) continue;
    image->ppu8Plane[k] = AllocateArray<uint8_t>(mem, static_cast<size_t>(bytes));
    // Planes allocated in earlier rounds stay in the record on this failure; the caller still has
    // to pass it to qfvideomskd_ImgRelease.
    if (image->ppu8Plane[k] == nullptr) return kOutOfMemory;
    // Only single-plane formats start zeroed. The planes of a multi-plane image hold arbitrary
    // bytes until the caller writes them.
    if (layout.planes == 1) std::memset(image->ppu8Plane[k], 0, static_cast<size_t>(bytes));
  }
  return kOk;
}

// The plane count comes from the stored format, so the format must not change between creation and
// release, or planes could be left behind. The geometry stays in the record; only the plane
// pointers are cleared.
void qfvideomskd_ImgRelease(hMemMgr mem, Img* image) {
  if (image == nullptr) return;
  const int planes = LayoutOf(image->lPixelArrayFormat, 0, 0).planes;
  for (int k = 0; k < planes; ++k) FreeAndClear(mem, &image->ppu8Plane[k]);
}

// The extent of the copy comes from the source alone, so the target's planes must have room for
// the source's rows. Only the formats are compared, not the sizes. A plane that is null on either
// side is skipped and the call still returns kOk.
int32_t qfvideomskd_ImgCpy(const Img* source, Img* target) {
  if (source == nullptr || target == nullptr) return kMissing;
  if (source->lPixelArrayFormat != target->lPixelArrayFormat) return kBadFormat;
  const ImgLayout layout = LayoutOf(source->lPixelArrayFormat, source->lWidth, source->lHeight);
  // Each side keeps its own pitch; a copy of pitch x rows would overrun a tighter destination.
  for (int k = 0; k < layout.planes; ++k) {
    if (source->ppu8Plane[k] == nullptr || target->ppu8Plane[k] == nullptr) continue;
    portiva::core::CopyRows(target->ppu8Plane[k], target->pi32Pitch[k], source->ppu8Plane[k], source->pi32Pitch[k],
                            static_cast<size_t>(layout.row_bytes[k]), layout.rows[k]);
  }
  return kOk;
}

// Crops into a newly created target that the caller releases. Only the three packed single-row
// formats are handled; for another format the call returns kOk and leaves the target untouched.
// The right and bottom edges are exclusive.
int32_t qfvideomskd_ImgLocRect(hMemMgr mem, const Img* source, const QSE_RECT* rect, Img* target) {
  if (source == nullptr || rect == nullptr || target == nullptr) return kMissing;
  const int32_t format = source->lPixelArrayFormat;
  if (format != kFmtYuyv && format != kFmtBgr && format != kFmtYuv) return kOk;
  int32_t left = rect->left;
  int32_t right = rect->right;
  if (format == kFmtYuyv) {
    // Two YUYV pixels share one U and one V, so a crop has to start and end on a pair. Both edges
    // round down: 5..12 becomes 4..12, eight pixels wide, and 4..5 becomes empty and is rejected
    // below.
    left &= ~1;
    right &= ~1;
  }
  const int32_t width = right - left;
  const int32_t height = rect->bottom - rect->top;
  if (width <= 0 || height <= 0) return kBadGeometry;
  // The rectangle is checked against the source after the rounding and before the target is
  // created, so the row copies stay inside the source and a bad rectangle leaves the target as it
  // was.
  if (left < 0 || rect->top < 0 || right > source->lWidth || rect->bottom > source->lHeight) return kBadGeometry;
  const int32_t status = qfvideomskd_ImgCreate(mem, target, format, width, height);
  if (status != kOk) return status;
  const int32_t bytes_per_pixel = format == kFmtYuyv ? 2 : 3;
  for (int32_t y = 0; y < height; ++y) {
    // The target has its own pitch, so the crop is copied row by row. A YUYV crop from left = 4
    // starts 8 bytes into the source row.
    std::memcpy(PlaneRow(*target, 0, y), PlaneRow(*source, 0, rect->top + y) + left * bytes_per_pixel,
                static_cast<size_t>(width) * bytes_per_pixel);
  }
  return kOk;
}

// ---- MyImg -------------------------------------------------------------------------------------------------------

MyImg* qfvideomskd_CreateImg(hMemMgr mem, int32_t width, int32_t height, int32_t depth, int32_t channels) {
  if (width < 0 || height < 0 || depth <= 0 || channels <= 0) return nullptr;
  const int64_t row = int64_t{channels} * width * depth / 8;
  // The depth is in bits, and the pitch rounds up to a multiple of 4, which ValueRow relies on for
  // aligned 32-bit access. Five pixels of three 8-bit channels take 15 bytes and get a pitch of
  // 16.
  const int64_t pitch = (row + 3) & ~int64_t{3};
  const int64_t size = pitch * height;
  // Both lPitch and lSize are stored as int32, so the size is worked out in 64 bits and refused
  // here before it is narrowed.
  if (size > INT32_MAX) return nullptr;
  auto* image = AllocateArray<MyImg>(mem, 1);
  if (image == nullptr) return nullptr;
  *image =
      MyImg{width, height, static_cast<int32_t>(pitch), static_cast<int32_t>(size), channels, depth, nullptr, nullptr};
  // An empty image still gets four data bytes and one row slot, so a null pointer here can only
  // mean that the allocation failed.
  image->pData = AllocateArray<uint8_t>(mem, size > 0 ? static_cast<size_t>(size) : 4);
  image->ppRows = AllocateArray<uint8_t*>(mem, height > 0 ? static_cast<size_t>(height) : 1);
  if (image->pData == nullptr || image->ppRows == nullptr) {
    // The record was initialised with both pointers null, so the release can free whichever
    // allocation succeeded, and the record with it.
    qfvideomskd_ReleaseImg(mem, &image);
    return nullptr;
  }
  std::memset(image->pData, 0, static_cast<size_t>(size > 0 ? size : 4));
  for (int32_t y = 0; y < height; ++y) image->ppRows[y] = ByteRow(*image, y);
  return image;
}

// The data and the row table are reached through the record, so the record is freed last. The
// caller's pointer is then cleared, which makes a repeated release do nothing.
void qfvideomskd_ReleaseImg(hMemMgr mem, MyImg** image) {
  if (image == nullptr || *image == nullptr) return;
  if ((*image)->pData != nullptr) MMemFree(mem, (*image)->pData);
  if ((*image)->ppRows != nullptr) MMemFree(mem, static_cast<void*>((*image)->ppRows));
  MMemFree(mem, *image);
  *image = nullptr;
}

MyImg* qfvideomskd_CopyImg(hMemMgr mem, const MyImg* source) {
  if (source == nullptr || source->pData == nullptr) return nullptr;
  MyImg* copy = qfvideomskd_CreateImg(mem, source->lWidth, source->lHeight, source->lDepth, source->lChannels);
  if (copy == nullptr) return nullptr;
  // The copy gets a freshly computed pitch, while the source may be a view with another one, such
  // as a Msk seen through qfvideomskd_MyMaskToMyImg. The smaller pitch bounds each row, so neither
  // buffer is overrun.
  portiva::core::CopyRows(copy->pData, copy->lPitch, source->pData, source->lPitch,
                          static_cast<size_t>(copy->lPitch < source->lPitch ? copy->lPitch : source->lPitch),
                          source->lHeight);
  return copy;
}

int32_t qfvideomskd_CopyImg2(hMemMgr mem, MyImg* target, const MyImg* source) {
  // A self-copy has to stop here: the code below frees the target's buffers before it reads the
  // source.
  if (target == nullptr || source == nullptr || target == source) return target == source && target ? kOk : kMissing;
  // The old buffers are always replaced, even when they would fit, so row pointers taken from the
  // target earlier are invalid after this call.
  if (target->pData != nullptr) MMemFree(mem, target->pData);
  if (target->ppRows != nullptr) MMemFree(mem, static_cast<void*>(target->ppRows));
  target->pData = nullptr;
  target->ppRows = nullptr;
  target->lWidth = source->lWidth;
  target->lHeight = source->lHeight;
  // Unlike qfvideomskd_CopyImg, this keeps the source's pitch and size, which lets the pixels move
  // in a single block.
  target->lPitch = source->lPitch;
  target->lSize = source->lSize;
  target->lChannels = source->lChannels;
  target->lDepth = source->lDepth;
  target->pData = AllocateArray<uint8_t>(mem, static_cast<size_t>(source->lSize > 0 ? source->lSize : 4));
  target->ppRows = AllocateArray<uint8_t*>(mem, static_cast<size_t>(source->lHeight > 0 ? source->lHeight : 1));
  if (target->pData == nullptr || target->ppRows == nullptr) {
    // On failure the target keeps the new geometry but has no data and no row table, so it can
    // still be released.
    FreeAndClear(mem, &target->pData);
    if (target->ppRows != nullptr) MMemFree(mem, static_cast<void*>(target->ppRows));
    target->ppRows = nullptr;
    return kOutOfMemory;
  }
  if (source->pData != nullptr && source->lSize > 0) {
    std::memcpy(target->pData, source->pData, static_cast<size_t>(source->lSize));
  }
  // The row table is rebuilt from the target's own data; copied entries would point into the
  // source's buffer.
  for (int32_t y = 0; y < target->lHeight; ++y) target->ppRows[y] = ByteRow(*target, y);
  return kOk;
}

// Counts the pixels whose first channel equals the value. A value outside 0..255 matches no byte
// and gives 0, the same result as for a missing image.
int32_t qfvideomskd_GetMskArear(const MyImg* image, int32_t value) {
  if (image == nullptr || image->pData == nullptr) return 0;
  int32_t count = 0;
  const int32_t channels = image->lChannels > 0 ? image->lChannels : 1;
  for (int32_t y = 0; y < image->lHeight; ++y) {
    const uint8_t* row = ByteRow(*image, y);
    for (int32_t x = 0; x < image->lWidth; ++x) count += row[x * channels] == value ? 1 : 0;
  }
  return count;
}

// Removes b from a, but only where both are exactly 255; elsewhere a's byte is kept. So 255 and
// 255 give 0, 255 and 128 give 255, and 128 and 255 give 128. Both inputs are read as one byte a
// pixel, and the caller releases the result.
MyImg* qfvideomskd_MskAbstract(hMemMgr mem, const MyImg* a, const MyImg* b) {
  if (a == nullptr || b == nullptr || a->pData == nullptr || b->pData == nullptr) return nullptr;
  if (a->lWidth != b->lWidth || a->lHeight != b->lHeight) return nullptr;
  MyImg* out = qfvideomskd_CreateImg(mem, a->lWidth, a->lHeight, 8, 1);
  if (out == nullptr) return nullptr;
  for (int32_t y = 0; y < a->lHeight; ++y) {
    const uint8_t* ra = ByteRow(*a, y);
    const uint8_t* rb = ByteRow(*b, y);
    uint8_t* ro = ByteRow(*out, y);
    for (int32_t x = 0; x < a->lWidth; ++x) ro[x] = (ra[x] == 255 && rb[x] == 255) ? 0 : ra[x];
  }
  return out;
}

// ---- Msk ---------------------------------------------------------------------------------------------------------

int32_t qfvideomskd_MskCreate(hMemMgr mem, Msk* mask, int32_t width, int32_t height) {
  if (mask == nullptr) return kMissing;
  mask->lWidth = width;
  mask->lHeight = height;
  mask->lPitch = static_cast<int32_t>(portiva::core::PaddedPitch(static_cast<uint32_t>(width > 0 ? width : 0)));
  // The pointer is reset without a free, so the record may be uninitialised, but a mask it already
  // owns must be released first.
  mask->pData = nullptr;
  const int64_t bytes = int64_t{mask->lPitch} * height;
  // An empty mask is a success with null data. Other calls here, such as qfvideomskd_Thres_Msk,
  // then report kMissing for it.
  if (bytes <= 0) return kOk;
  mask->pData = AllocateArray<uint8_t>(mem, static_cast<size_t>(bytes));
  if (mask->pData == nullptr) return kOutOfMemory;
  std::memset(mask->pData, 0, static_cast<size_t>(bytes));
  return kOk;
}

void qfvideomskd_MskRelease(hMemMgr mem, Msk* mask) {
  if (mask != nullptr) FreeAndClear(mem, &mask->pData);
}

int32_t qfvideomskd_MskCpy(hMemMgr mem, const Msk* source, Msk* target) {
  if (source == nullptr || target == nullptr) return kMissing;
  if (source == target) return kOk;
  // The target's old data is freed first, so the record must be initialised, with pData null or
  // allocated from the same manager.
  FreeAndClear(mem, &target->pData);
  target->lHeight = source->lHeight;
  target->lWidth = source->lWidth;
  target->lPitch = source->lPitch;
  const int64_t bytes = int64_t{source->lPitch} * source->lHeight;
  if (bytes <= 0) return kOk;
  target->pData = AllocateArray<uint8_t>(mem, static_cast<size_t>(bytes));
  if (target->pData == nullptr) return kOutOfMemory;
  // Both sides share one pitch, so a single block copy covers the rows and their padding.
  if (source->pData != nullptr) std::memcpy(target->pData, source->pData, static_cast<size_t>(bytes));
  return kOk;
}

int32_t qfvideomskd_Thres_Msk(Msk* mask, int32_t threshold) {
  if (mask == nullptr || mask->pData == nullptr) return kMissing;
  for (int32_t y = 0; y < mask->lHeight; ++y) {
    uint8_t* row = MskRow(*mask, y);
    // The test is strict: with a threshold of 128, a byte of 128 becomes 0 and 129 becomes 255. A
    // negative threshold sets every pixel, and 255 clears them all.
    for (int32_t x = 0; x < mask->lWidth; ++x) row[x] = row[x] > threshold ? 255 : 0;
  }
  return kOk;
}

int32_t qfvideomskd_UnionMask(const Msk* source, Msk* target) {
  if (source == nullptr || target == nullptr || source->pData == nullptr || target->pData == nullptr) {
    return kMissing;
  }
  if (source->lWidth != target->lWidth || source->lHeight != target->lHeight) return kBadGeometry;
  for (int32_t y = 0; y < target->lHeight; ++y) {
    const uint8_t* in = MskRow(*source, y);
    uint8_t* out = MskRow(*target, y);
    // The larger byte wins, which is a plain union for 0/255 masks and keeps the stronger value
    // for soft ones: 100 over 200 stays 200.
    for (int32_t x = 0; x < target->lWidth; ++x) out[x] = in[x] > out[x] ? in[x] : out[x];
  }
  return kOk;
}

// The box is inclusive: right and bottom are the last matching column and row, so a single match
// at (5, 7) gives {5, 7, 5, 7}. qfvideomskd_BlockCreate treats those edges as exclusive and would
// see that box as empty. Without a match the box is all zeros, the same as for a lone match at the
// origin.
int32_t qfvideomskd_MskBound(const Msk* mask, int32_t value, QSE_RECT* box) {
  if (mask == nullptr || box == nullptr || mask->pData == nullptr) return kMissing;
  // The limits start inverted, minimum at the far edge and maximum at 0, so the first match can
  // pull each of them into place.
  int32_t min_x = mask->lWidth - 1;
  int32_t min_y = mask->lHeight - 1;
  int32_t max_x = 0;
  int32_t max_y = 0;
  bool found = false;
  for (int32_t y = 0; y < mask->lHeight; ++y) {
    const uint8_t* row = MskRow(*mask, y);
    for (int32_t x = 0; x < mask->lWidth; ++x) {
      if (row[x] != value) continue;
      found = true;
      min_x = x < min_x ? x : min_x;
      max_x = x > max_x ? x : max_x;
      min_y = y < min_y ? y : min_y;
      max_y = y > max_y ? y : max_y;
    }
  }
  *box = (found && min_y <= max_y && min_x <= max_x) ? QSE_RECT{min_x, min_y, max_x, max_y} : QSE_RECT{0, 0, 0, 0};
  return kOk;
}

// ---- Block -------------------------------------------------------------------------------------------------------

int32_t qfvideomskd_BlockCreate(hMemMgr mem, Block* block, const QSE_RECT* rect) {
  if (block == nullptr || rect == nullptr) return kMissing;
  block->lWidth = rect->right - rect->left;
  block->lHeight = rect->bottom - rect->top;
  block->lPitch =
      static_cast<int32_t>(portiva::core::PaddedPitch(static_cast<uint32_t>(block->lWidth > 0 ? block->lWidth : 0)));
  // The rectangle is kept as given, so the block remembers where in the picture it lies.
  block->rcBlock = *rect;
  block->pData = nullptr;
  const int64_t bytes = int64_t{block->lPitch} * block->lHeight;
  if (bytes <= 0) return kOk;
  block->pData = AllocateArray<uint8_t>(mem, static_cast<size_t>(bytes));
  // The bytes are not cleared, unlike those of qfvideomskd_MskCreate; the caller writes them
  // before reading.
  return block->pData == nullptr ? kOutOfMemory : kOk;
}

// Resets the geometry with the data but leaves rcBlock as it was.
void qfvideomskd_BlockRelease(hMemMgr mem, Block* block) {
  if (block == nullptr) return;
  FreeAndClear(mem, &block->pData);
  block->lWidth = 0;
  block->lHeight = 0;
  block->lPitch = 0;
}

// ---- Faceinfo ----------------------------------------------------------------------------------------------------

namespace {

// A deep copy whose every coordinate goes through `map` (identity for a copy, the Q10 scale for a resize).
template <class MapX, class MapY>
int32_t CopyFaces(hMemMgr mem, const Faceinfo& source, Faceinfo* target, MapX map_x, MapY map_y) {
  *target = Faceinfo{};
  // The target is already emptied when these checks fail, so pointers it held before the call are
  // gone and must have been released beforehand.
  if (source.lFaceNum < 1) return kNoFaces;
  if (source.prtFaces == nullptr) return kNoRects;
  const auto count = static_cast<size_t>(source.lFaceNum);
  // The count is set before anything is allocated because qfvideomskd_FaceinfoRelease uses it to
  // walk the landmark sets. After any kOutOfMemory below, the caller frees the partial copy
  // through that call.
  target->lFaceNum = source.lFaceNum;
  target->prtFaces = AllocateArray<QSE_RECT>(mem, count);
  target->plAngles = AllocateArray<int32_t>(mem, count);
  if (target->prtFaces == nullptr || target->plAngles == nullptr) return kOutOfMemory;
  for (size_t i = 0; i < count; ++i) {
    const QSE_RECT& r = source.prtFaces[i];
    target->prtFaces[i] = {map_x(r.left), map_y(r.top), map_x(r.right), map_y(r.bottom)};
    // A source without angles gives a target whose angles are all 0, so a successful copy always
    // has an angle array.
    target->plAngles[i] = source.plAngles != nullptr ? source.plAngles[i] : 0;
  }
  if (source.pLandmarks == nullptr) return kOk;
  target->pLandmarks = AllocateArray<QSE_POINTS>(mem, count);
  if (target->pLandmarks == nullptr) return kOutOfMemory;
  // The sets are zeroed before they are filled one by one. If a later allocation fails, the
  // release then finds null for the sets not reached, not stray pointers.
  std::memset(static_cast<void*>(target->pLandmarks), 0, count * sizeof(QSE_POINTS));
  for (size_t i = 0; i < count; ++i) {
    const QSE_POINTS& in = source.pLandmarks[i];
    if (in.pi32Points == nullptr || in.lPtNum <= 0) continue;
    // Each point is an x, y pair of int32 values, hence two per point; x values sit at even
    // indices and y values at odd ones.
    auto* points = AllocateArray<int32_t>(mem, static_cast<size_t>(in.lPtNum) * 2);
    if (points == nullptr) return kOutOfMemory;
    for (int32_t k = 0; k < in.lPtNum; ++k) {
      points[2 * k] = map_x(in.pi32Points[2 * k]);
      points[2 * k + 1] = map_y(in.pi32Points[2 * k + 1]);
    }
    target->pLandmarks[i] = {points, in.lPtNum};
  }
  return kOk;
}

}  // namespace

int32_t qfvideomskd_FaceinfoCpy(hMemMgr mem, const Faceinfo* source, Faceinfo* target) {
  if (source == nullptr || target == nullptr) return kMissing;
  auto same = [](int32_t v) { return v; };
  return CopyFaces(mem, *source, target, same, same);
}

void qfvideomskd_FaceinfoRelease(hMemMgr mem, Faceinfo* faces) {
  if (faces == nullptr) return;
  if (faces->pLandmarks != nullptr) {
    // The point arrays are freed before the array of sets that holds their pointers. The record is
    // emptied at the end, so releasing it again does nothing.
    for (int32_t i = 0; i < faces->lFaceNum; ++i) {
      if (faces->pLandmarks[i].pi32Points != nullptr) MMemFree(mem, faces->pLandmarks[i].pi32Points);
    }
    MMemFree(mem, faces->pLandmarks);
  }
  if (faces->prtFaces != nullptr) MMemFree(mem, faces->prtFaces);
  if (faces->plAngles != nullptr) MMemFree(mem, faces->plAngles);
  *faces = Faceinfo{};
}

// Works in place: clamps rectangles and landmarks into the image, brings each roll into 0..359,
// then replaces the roll with one computed from the landmarks where there are any. A face without
// landmarks keeps its normalised roll.
int32_t qfvideomskd_FaceinfoAdjust(Faceinfo* faces, int32_t width, int32_t height) {
  if (faces == nullptr) return kMissing;
  if (faces->lFaceNum < 1) return kOk;
  if (faces->prtFaces == nullptr) return kMissing;
  for (int32_t i = 0; i < faces->lFaceNum; ++i) {
    QSE_RECT& r = faces->prtFaces[i];
    r = {ClampIndex(r.left, width), ClampIndex(r.top, height), ClampIndex(r.right, width),
         ClampIndex(r.bottom, height)};
    if (faces->plAngles != nullptr) faces->plAngles[i] = NormaliseRoll(faces->plAngles[i]);
    if (faces->pLandmarks == nullptr) continue;
    QSE_POINTS& set = faces->pLandmarks[i];
    if (set.pi32Points == nullptr) continue;
    int32_t* p = set.pi32Points;
    for (int32_t k = 0; k < set.lPtNum; ++k) {
      // Points are clamped before the eyes are taken from them, so a face partly outside the
      // picture gets its roll from the clamped positions.
      p[2 * k] = ClampIndex(p[2 * k], width);
      p[2 * k + 1] = ClampIndex(p[2 * k + 1], height);
    }
    if (set.lPtNum <= 0 || faces->plAngles == nullptr) continue;
    int32_t eyes[4];
    // The point count selects the landmark layout. With 16 points the eyes are the midpoints of
    // points 0 and 3 and of points 4 and 7; with 95, of points 39 and 45 and of points 51 and 57;
    // with 4, points 0 and 1 are used directly.
    switch (set.lPtNum) {
      case 16:
        eyes[0] = (p[0] + p[6]) / 2, eyes[1] = (p[1] + p[7]) / 2, eyes[2] = (p[8] + p[14]) / 2,
        eyes[3] = (p[9] + p[15]) / 2;
        break;
      case 95:
        eyes[0] = (p[78] + p[90]) / 2, eyes[1] = (p[79] + p[91]) / 2, eyes[2] = (p[102] + p[114]) / 2,
        eyes[3] = (p[103] + p[115]) / 2;
        break;
      case 4:
        eyes[0] = p[0], eyes[1] = p[1], eyes[2] = p[2], eyes[3] = p[3];
        break;
      default:
        // An unknown layout sets the roll to 270, replacing the one passed in. The continue
        // belongs to the face loop, so the eye computation below is skipped.
        faces->plAngles[i] = 270;
        continue;
    }
    faces->plAngles[i] = RollFromEyes(eyes[0], eyes[1], eyes[2], eyes[3]);
  }
  return kOk;
}

int32_t qfvideomskd_FaceinfoResize(hMemMgr mem, float scale_x, float scale_y, const Faceinfo* source,
                                   Faceinfo* target) {
  if (source == nullptr || target == nullptr) return kMissing;
  // Written as a negated comparison so that NaN is refused along with zero and negative scales.
  if (!(scale_x > 0.0f) || !(scale_y > 0.0f)) return kBadGeometry;
  // The scale divides: it is the source size over the target size. Its inverse is held with 10
  // fraction bits and cut down, so a scale of 2 gives 512 and maps 101 to 50, while a scale of 3
  // gives 341 and maps 300 to 99, not 100. Above 1024 the factor is 0 and each coordinate becomes
  // 0.
  const auto kx = static_cast<int32_t>(1024.0f / scale_x);
  const auto ky = static_cast<int32_t>(1024.0f / scale_y);
  // The product is formed in 64 bits because a large coordinate times the factor can pass int32.
  auto map_x = [kx](int32_t v) { return static_cast<int32_t>((int64_t{v} * kx) >> 10); };
  auto map_y = [ky](int32_t v) { return static_cast<int32_t>((int64_t{v} * ky) >> 10); };
  return CopyFaces(mem, *source, target, map_x, map_y);
}

// ---- Views and sample-type conversions -----------------------------------------------------------------------------

Msk* qfvideomskd_TranToMyMask(Msk* out, const MyImg* image) {
  // The result is a view: it shares the image's pixels and owns nothing, so it must not outlive
  // the image or be released itself. A null image gives an empty record.
  if (out == nullptr) return out;
  *out = image != nullptr ? Msk{image->pData, image->lPitch, image->lWidth, image->lHeight} : Msk{};
  return out;
}
Msk* qfvideomskd_MyImgToMyMask(Msk* out, const MyImg* image) { return qfvideomskd_TranToMyMask(out, image); }

MyImg* qfvideomskd_MyMaskToMyImg(MyImg* out, const Msk* mask) {
  // This is also a view on the mask's pixels. Its row table is null, so rows have to be reached
  // through ByteRow, and it must not go to qfvideomskd_ReleaseImg, which would free the mask's
  // data and the record.
  if (out == nullptr) return out;
  *out = mask != nullptr ? MyImg{mask->lWidth, mask->lHeight, mask->lPitch, mask->lPitch * mask->lHeight, 1, 8,
                                 mask->pData,  nullptr}
                         : MyImg{};
  return out;
}

namespace {
// Compares only presence and size, not depth. The conversions below rely on the caller to pass a
// 32-bit plane for the values; on a mismatch in size they return without writing.
bool SameGrid(const MyImg* a, const MyImg* b) {
  return a != nullptr && b != nullptr && a->pData != nullptr && b->pData != nullptr && a->lWidth == b->lWidth &&
         a->lHeight == b->lHeight;
}
}  // namespace

void qfvideomskd_U1to_I32(const MyImg* bytes, MyImg* values) {
  if (!SameGrid(bytes, values)) return;
  const int32_t channels = bytes->lChannels > 0 ? bytes->lChannels : 1;
  for (int32_t y = 0; y < bytes->lHeight; ++y) {
    const uint8_t* in = ByteRow(*bytes, y);
    int32_t* out = ValueRow(*values, y);
    // Only the first channel of each pixel is widened; the output has one value a pixel.
    for (int32_t x = 0; x < bytes->lWidth; ++x) out[x] = in[x * channels];
  }
}

void U1to_I32_Thres(const MyImg* bytes, MyImg* values, int32_t threshold) {
  if (!SameGrid(bytes, values)) return;
  const int32_t channels = bytes->lChannels > 0 ? bytes->lChannels : 1;
  for (int32_t y = 0; y < bytes->lHeight; ++y) {
    const uint8_t* in = ByteRow(*bytes, y);
    int32_t* out = ValueRow(*values, y);
    for (int32_t x = 0; x < bytes->lWidth; ++x) {
      // Pixels at or below the threshold are left alone, so marks from earlier calls add up. The
      // caller clears the plane first if it wants the mask of a single image.
      if (in[x * channels] > threshold) out[x] = 255;
    }
  }
}

void qfvideomskd_I32to_U1(const MyImg* values, MyImg* bytes) {
  if (!SameGrid(bytes, values)) return;
  for (int32_t y = 0; y < bytes->lHeight; ++y) {
    const int32_t* in = ValueRow(*values, y);
    uint8_t* out = ByteRow(*bytes, y);
    // Keeps the low eight bits without saturating: 300 becomes 44, 256 becomes 0 and -1 becomes
    // 255. Values outside 0..255 have to be limited beforehand if they are to keep their order.
    for (int32_t x = 0; x < bytes->lWidth; ++x) out[x] = static_cast<uint8_t>(in[x] & 0xFF);
  }
}

int32_t qfvideomskd_RAWImg2QSE(const MyImg* source, Img* target) {
  if (source == nullptr || target == nullptr || source->pData == nullptr || target->ppu8Plane[0] == nullptr) {
    return kMissing;
  }
  // The pitches must match as well as the sizes, because the pixels move as one block with their
  // row padding. Only plane 0 is involved, and the pixel format is not compared.
  if (source->lWidth != target->lWidth || source->lHeight != target->lHeight ||
      source->lPitch != target->pi32Pitch[0]) {
    return kBadGeometry;
  }
  std::memcpy(target->ppu8Plane[0], source->pData, static_cast<size_t>(source->lSize));
  return kOk;
}

int32_t qfvideomskd_QSE2RAWImg(const Img* source, MyImg* target) {
  if (source == nullptr || target == nullptr || target->pData == nullptr || source->ppu8Plane[0] == nullptr) {
    return kMissing;
  }
  if (source->lWidth != target->lWidth || source->lHeight != target->lHeight ||
      source->pi32Pitch[0] != target->lPitch) {
    return kBadGeometry;
  }
  // The length comes from the MyImg side in both directions, so its lSize must agree with its
  // pitch and height.
  std::memcpy(target->pData, source->ppu8Plane[0], static_cast<size_t>(target->lSize));
  return kOk;
}
