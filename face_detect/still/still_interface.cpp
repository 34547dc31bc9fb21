// The still detector's interface: creation with its workspace and ten cascades, one detection of a photograph,
// the output priority, release and the version record.
#include <algorithm>
#include <cstring>
#include <initializer_list>

#include "face_detect/cascade/cascade_tables.h"
#include "face_detect/cascade/haar_cascade.h"
#include "face_detect/cascade/sparse_cascade.h"
#include "face_detect/image/still_zoom.h"
#include "face_detect/still/face_merging.h"
#include "face_detect/still/still_detector.h"

namespace portiva::face_detect {
namespace {

constexpr int32_t kScalesPerCascade = 5;
constexpr int32_t kExtraFaces = 30;  // the face list holds this many beyond maxFace
// The largest face maximum whose face list (seven words an entry) fits one block of fpqf_qfAlloc (1 GiB); beyond
// it the list's byte count would no longer fit 32 bits.
constexpr int32_t kMostFaces = static_cast<int32_t>(0x40000000u / (7 * sizeof(int32_t))) - kExtraFaces - 1;
constexpr int32_t kCropSide = 50;
constexpr int32_t kSmallScalePadding = 10;  // the grey frame of a small scale image (still_scan.cpp)
constexpr int32_t kMaxEnlargedSide = 150;   // 7 x 21, with room for the rounding to even sides
constexpr int32_t kIntegralRow = 512;       // entries per row of the scan integrals, and the position packing
constexpr double kLeastFactor = 1.0 - 1.0 / 4503599627370496.0;  // 1 - 2^-52

int32_t DetectionSize(int32_t scale) { return scale <= 1 ? 40 : 20 * scale; }

// The workspace images and blocks, measured first and carved after.
class StillWorkspace {
 public:
  explicit StillWorkspace(int32_t d) : d_(d) {
    const int32_t half = (d + 1) >> 1;
    mask_ = half;
    // Scale images: the first is the detection image enlarged by 1.2 when its short side is 21 or less (its long
    // side then, at an aspect of at most 7, under kMaxEnlargedSide); every other is at most D on a side. One with a
    // side under 25 is framed by 10 grey pixels all round. Grids and survivors stay inside the largest.
    const int32_t enlarged = 6 * std::min(d, kMaxEnlargedSide) / 5 + 1;
    level_ = std::max(d, enlarged) + 2 * kSmallScalePadding;
    positions_ = (level_ + 1) * (level_ + 1);
  }
  int32_t Measure() {
    total_ = 0;
    Walk(nullptr, nullptr);
    return total_;
  }
  bool Carve(qfMemManager* m, QFD_ENGINE* e) { return Walk(m, e); }
  int32_t positions() const { return positions_; }

 private:
  // Images are carved cleared.
  bool Image(qfMemManager* m, qfImage** out, int32_t w, int32_t h, uint32_t depth, bool pixels = true) {
    const int32_t row = ((static_cast<int32_t>(depth & 0x7fffffffu) * w + 31) / 32) * 4;
    if (m == nullptr) {
      total_ += SliceBytes(SliceBytes(static_cast<int32_t>(sizeof(qfImage))) + (pixels ? h * row : 0));
      return true;
    }
    *out = pixels ? fpqf_qfCreateImage(w, h, depth, 1, m) : fpqf_qfCreateImageHeader(w, h, depth, 1, nullptr, m);
    if (*out != nullptr && pixels) std::memset((*out)->data, 0, static_cast<size_t>(h) * static_cast<size_t>(row));
    return *out != nullptr;
  }
  void* Take(qfMemManager* m, int32_t bytes, bool cleared) {
    if (m == nullptr) {
      total_ += SliceBytes(bytes);
      return nullptr;
    }
    void* block = fpqf_qfAllocMem(bytes, m);
    if (block != nullptr && cleared) std::memset(block, 0, static_cast<size_t>(bytes));
    return block;
  }
  bool Walk(qfMemManager* m, QFD_ENGINE* e) {
    QFD_ENGINE scratch{};
    QFD_ENGINE& c = e != nullptr ? *e : scratch;
    if (!Image(m, &c.skinMask, mask_, mask_, QF_DEPTH_8U) || !Image(m, &c.crop, kCropSide, kCropSide, QF_DEPTH_8U)) {
      return false;
    }
    const int32_t pitch = (level_ + 3) & ~3;
    auto* levels = static_cast<uint8_t*>(Take(m, 4 * pitch * level_, true));
    if (m != nullptr && levels == nullptr) return false;
    for (int32_t k = 0; k < 4; ++k) {
      if (!Image(m, &c.levels[k], level_, level_, QF_DEPTH_8U, false)) return false;
      if (m != nullptr) {
        c.levels[k]->widthStep = pitch;
        c.levels[k]->data = levels + static_cast<ptrdiff_t>(k) * pitch * level_;
      }
    }
    if (!Image(m, &c.base, d_, d_, QF_DEPTH_8U) || !Image(m, &c.cropSum, kCropSide + 1, kCropSide + 1, QF_DEPTH_32S) ||
        !Image(m, &c.cropSqSum, kCropSide + 1, kCropSide + 1, QF_DEPTH_32S) ||
        !Image(m, &c.sqSum, kIntegralRow, level_ + 3, QF_DEPTH_32S) ||
        !Image(m, &c.sum16, kIntegralRow, level_ + 3, QF_DEPTH_16S)) {
      return false;
    }
    // The position lists are left as the pool has them: a scan reads only the entries it wrote, and the lists are
    // 8 MB at scale 24 of which a capture writes about one. They come last, so that the pieces a detection touches
    // lie together at the start, where the capture's later stages reuse their pages instead of faulting in fresh
    // ones under the lists' unwritten part.
    auto* positions = static_cast<qfSparseCandidate*>(
        Take(m, 4 * positions_ * static_cast<int32_t>(sizeof(qfSparseCandidate)), false));
    if (m != nullptr && positions == nullptr) return false;
    for (int32_t k = 0; k < 4 && m != nullptr; ++k) c.positions[k] = positions + static_cast<ptrdiff_t>(k) * positions_;
    return true;
  }

  int32_t d_;
  int32_t mask_ = 0;
  int32_t level_ = 0;
  int32_t positions_ = 0;
  int32_t total_ = 0;
};

void ReleaseEngine(hMemMgr mem, QFD_DETECTOR* detector) {
  if (detector == nullptr) return;
  QFD_ENGINE* e = detector->engine;
  if (e != nullptr) {
    for (void* block : {static_cast<void*>(e->result.rects), static_cast<void*>(e->result.codes)}) {
      void* p = block;
      fpqf_qfFree(&p, mem);
    }
    fpqf_qfDestroyMemManager(&e->memory);
    fpqf_qfDestroyMemManager(&e->memory2);
    fpqf_qfReleaseMemStorage(&e->storage, mem);
    for (qfHaarCascade*& h : e->haar) ReleaseHaarCascade(mem, &h);
    for (qfSparseCascade*& s : e->sparse) ReleaseSparseCascade(mem, &s);
  }
  for (void* block : {static_cast<void*>(e), static_cast<void*>(detector->list), static_cast<void*>(detector)}) {
    void* p = block;
    fpqf_qfFree(&p, mem);
  }
}

QFD_FACELIST* MakeFaceList(hMemMgr mem, int32_t entries) {
  const size_t header = (sizeof(QFD_FACELIST) + 31) & ~size_t{31};
  const size_t bytes = header + static_cast<size_t>(entries) * 7 * sizeof(int32_t);
  auto* block = static_cast<uint8_t*>(fpqf_qfAlloc(static_cast<uint32_t>(bytes), mem));
  if (block == nullptr) return nullptr;
  std::memset(block, 0, bytes);
  auto* list = static_cast<QFD_FACELIST*>(static_cast<void*>(block));
  auto* words = static_cast<int32_t*>(static_cast<void*>(block + header));
  list->rects = reinterpret_cast<int32_t(*)[4]>(words);
  list->valid = words + 4 * entries;
  list->confirmed = list->valid + entries;
  list->kinds = list->confirmed + entries;
  return list;
}

int32_t LoadCascades(hMemMgr mem, QFD_ENGINE* e) {
  auto haar = [&](const qfHaarCascade* base, CascadeTable table) {
    const core::Bytes bytes = CascadeTableBytes(table);
    return bytes.data == nullptr ? nullptr : fpqf_LoadLUTHidCascade(mem, base, bytes.data, kScalesPerCascade);
  };
  auto sparse = [&](const qfSparseCascade* base, CascadeTable table) {
    const core::Bytes bytes = CascadeTableBytes(table);
    return bytes.data == nullptr ? nullptr : fpqf_LoadLUTHidSparseCascade(mem, base, bytes.data, kScalesPerCascade);
  };
  if ((e->haar[0] = haar(nullptr, CascadeTable::kFaceHaar)) == nullptr) return 1;
  if ((e->haar[1] = haar(nullptr, CascadeTable::kFaceHaarYaw60)) == nullptr) return 1;
  if ((e->haar[2] = haar(e->haar[1], CascadeTable::kFaceHaarYawn60)) == nullptr) return 1;
  if ((e->haar[3] = haar(nullptr, CascadeTable::kFaceHaarRoll30)) == nullptr) return 1;
  if ((e->haar[4] = haar(e->haar[3], CascadeTable::kFaceHaarRolln30)) == nullptr) return 1;
  if ((e->sparse[0] = sparse(nullptr, CascadeTable::kSmallFaceSparseP365)) == nullptr) return 1;
  if ((e->sparse[1] = sparse(nullptr, CascadeTable::kFaceSparseYaw60)) == nullptr) return 1;
  if ((e->sparse[2] = sparse(e->sparse[1], CascadeTable::kFaceSparseYawn60)) == nullptr) return 1;
  if ((e->sparse[3] = sparse(nullptr, CascadeTable::kFaceSparseRoll30Ext)) == nullptr) return 1;
  if ((e->sparse[4] = sparse(e->sparse[3], CascadeTable::kFaceSparseRolln30Ext)) == nullptr) return 1;
  return 0;
}

}  // namespace

void StillScaleSetUp(QFD_ENGINE* e) {
  const double m = static_cast<double>(std::min(e->detWidth, e->detHeight) - 1) / 20.0;
  if (m > 1.0) {
    double p = 1.0;
    int32_t k = 0;
    while (p < m) {
      p *= 1.2;
      ++k;
    }
    e->factor = p / 1.2;
    e->thresholdFactor = (k & 1) != 0 ? e->factor : 0.0;
  } else {
    e->factor = 1.0 / 1.2;
    e->thresholdFactor = 0.0;
  }
  e->widestFace = 0;
  e->minFactor = kLeastFactor;
}

}  // namespace portiva::face_detect

namespace fd = portiva::face_detect;

int32_t QFD_InitialFaceEngine(hMemMgr mem, QFD_HANDLE* out, int32_t orientMode, int32_t scale, int32_t maxFace) {
  if (out == nullptr || maxFace < 1) return 2;
  if (maxFace > fd::kMostFaces) return 4;
  auto* detector = static_cast<QFD_DETECTOR*>(fpqf_qfAlloc(sizeof(QFD_DETECTOR), mem));
  if (detector == nullptr) return 4;
  std::memset(detector, 0, sizeof(*detector));
  auto fail = [&](int32_t code) {
    fd::ReleaseEngine(mem, detector);
    return code;
  };
  auto* e = static_cast<QFD_ENGINE*>(fpqf_qfAlloc(sizeof(QFD_ENGINE), mem));
  if (e == nullptr) return fail(4);
  std::memset(e, 0, sizeof(*e));
  detector->engine = e;
  detector->result = &e->result;
  const int32_t entries = maxFace + fd::kExtraFaces;
  e->faceCapacity = maxFace;
  e->scale = scale;
  e->result.rects = static_cast<int32_t*>(fpqf_qfAlloc(16u * static_cast<uint32_t>(entries), mem));
  e->result.codes = static_cast<int32_t*>(fpqf_qfAlloc(4u * static_cast<uint32_t>(entries), mem));
  detector->list = fd::MakeFaceList(mem, entries);
  if (e->result.rects == nullptr || e->result.codes == nullptr || detector->list == nullptr) return fail(4);
  e->orientMode = orientMode >= 2 && orientMode <= 9 ? orientMode : 2;
  const int32_t d = fd::DetectionSize(scale);
  // The cascades are loaded before the workspace is made: both come from the caller's pool one after the other, and
  // the cascades' blocks, which are written whole, then lie next to the workspace's images instead of beyond its
  // mostly unwritten position lists, so that a capture's later stages reuse their pages.
  const int32_t loaded = fd::LoadCascades(mem, e);
  if (loaded != 0) return fail(loaded);
  fd::StillWorkspace workspace(d);
  e->memory = fd::fpqf_qfCreateMemManager(workspace.Measure(), mem);
  if (e->memory == nullptr) return fail(4);
  if (!workspace.Carve(e->memory, e)) return fail(4);
  e->detWidth = e->detHeight = d;
  e->currentFactor = 1.0f;
  e->ratio = 1.0f;
  e->format = QSVL_FMT_I420;
  e->outLimit = maxFace;
  e->imageWidth = e->imageHeight = 20 * scale;
  fd::StillScaleSetUp(e);
  e->rotation = e->orientMode == 4 ? 2 : (e->orientMode == 5 ? 3 : 1);
  // The Haar cascades only ever read the verification crop's integrals.
  for (qfHaarCascade* h : e->haar) fpqf_qfInitialCascade(h, e->cropSum, e->cropSqSum, e->sum16);
  for (qfSparseCascade* s : e->sparse) qfInitialSparseCascade_32shift(s, e->cropSum, e->sqSum, e->sum16, e->levels, 0);
  *out = detector;
  return 0;
}

int32_t QFD_UninitialFaceEngine(hMemMgr mem, QFD_HANDLE handle) {
  fd::ReleaseEngine(mem, handle);
  return 0;
}

int32_t QFD_SetFaceOutPriority(QFD_HANDLE handle, uint32_t priority) {
  if (handle == nullptr) return 2;
  handle->engine->outPriority = priority < 3 ? static_cast<int32_t>(priority) : 0;
  return 0;
}

int32_t QFD_StillImageFaceDetection(hMemMgr mem, QFD_HANDLE handle, const QSVL_OFFSCREEN* image, QFD_FACERES* result,
                                    QFD_FACEPROC callback, void* param) {
  if (image == nullptr || handle == nullptr || result == nullptr || result->rects == nullptr ||
      result->codes == nullptr) {
    return 2;
  }
  if (!fd::IsStillFormat(image->u32Format) || image->i32Width < 2 || image->i32Height < 2) return 2;
  QFD_ENGINE* e = handle->engine;
  QFD_FACELIST* list = handle->list;
  const int32_t w = image->i32Width & ~1;
  int32_t h = image->i32Height & ~1;
  if (w == h) h = static_cast<int32_t>(w * 0.99);
  if (w > 7 * h || 7 * w < h) return 0;
  e->localRegion = 0;
  e->outOfMemory = 0;
  if (e->scale <= 1) e->scale = 2;
  const float reference = e->scale < 2 ? 40.0f : 20.0f * static_cast<float>(e->scale);
  const float ratio = reference >= static_cast<float>(w) && reference >= static_cast<float>(h)
                          ? 1.0f
                          : static_cast<float>(std::max(w, h)) / reference;
  e->ratio = e->currentFactor = ratio;
  e->orientLock = 0;
  e->rotation = 1;
  e->imageWidth = w;
  e->imageHeight = h;
  e->detWidth = static_cast<int32_t>(static_cast<float>(w) / ratio + 0.5f) & ~1;
  e->detHeight = static_cast<int32_t>(static_cast<float>(h) / ratio + 0.5f) & ~1;
  e->skinMask->width = e->detWidth / 2;
  e->skinMask->height = e->detHeight / 2;
  // A 2 x 2 photograph loses a row to the square rule above and leaves a detection image without one: no face fits.
  if (e->skinMask->width < 1 || e->skinMask->height < 1) {
    result->count = 0;
    return 0;
  }
  fd::StillScaleSetUp(e);
  e->storage = fd::fpqf_qfCreateMemStorage(0, mem);
  if (e->storage == nullptr) return 4;
  const int32_t entries = e->faceCapacity + fd::kExtraFaces;
  std::memset(list->valid, 0, sizeof(int32_t) * static_cast<size_t>(entries));
  std::memset(list->confirmed, 0, sizeof(int32_t) * static_cast<size_t>(entries));
  std::memset(list->kinds, 0, sizeof(int32_t) * static_cast<size_t>(entries));
  std::memset(list->rects, 0, sizeof(list->rects[0]) * static_cast<size_t>(entries));
  list->count = 0;
  e->format = image->u32Format;
  e->image = image;
  e->callbackSet = callback != nullptr ? 1 : 0;
  ZoomFDAndToGray_YUV422(e, list, 1);
  int32_t code = fd::fpqf_qfHaarDetectObjects(mem, handle, e->storage, callback, param);
  fd::fpqf_qfFDExpSmooth(&e->result, list, e);
  const auto k = static_cast<int32_t>(ratio * 1024.0f);
  for (int32_t f = 0; f < e->result.count; ++f) {
    int32_t* r = e->result.rects + 4 * f;
    for (int32_t c = 0; c < 4; ++c) r[c] = (r[c] * k) >> 10;
    r[0] = std::max(r[0], 0);
    r[1] = std::max(r[1], 0);
    r[2] = std::min(r[2], w - 1);
    r[3] = std::min(r[3], h - 1);
  }
  const int32_t count = std::min(e->result.count, e->faceCapacity);
  std::memcpy(result->codes, e->result.codes, sizeof(int32_t) * static_cast<size_t>(count));
  std::memcpy(result->rects, e->result.rects, 4 * sizeof(int32_t) * static_cast<size_t>(count));
  result->count = count;
  e->image = nullptr;
  if (code == 0 && e->outOfMemory != 0) code = 4;
  return code;
}

namespace {

constexpr char kNotice[] = "Copyright (c) 2026, Quorvel. All rights reserved.";
const QVERSION pfqfFD_Version = {3, 0, 12021, 177, "Quorvel_FaceDetection_3.0.12021.177", "12/28/2026", kNotice};

}  // namespace

const QVERSION* Quorvel_Face_Detection_GetVersion(void) { return &pfqfFD_Version; }

int32_t TransformImageCoordinatestoDetectionCoordinatesFD(int32_t x, int32_t y, int32_t size, const QFD_ENGINE* engine,
                                                          int32_t* outX, int32_t* outY, int32_t* outSize) {
  const auto k = static_cast<int32_t>(1024.0f / engine->currentFactor + 0.5f);
  *outX = (k * x + 512) >> 10;
  *outY = (k * y + 512) >> 10;
  *outSize = (k * size + 512) >> 10;
  return *outX;
}
