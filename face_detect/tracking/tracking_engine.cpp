#include "face_detect/tracking/tracking_engine.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

#include "face_detect/cascade/cascade_tables.h"
#include "face_detect/cascade/sparse_cascade.h"
#include "face_detect/tracking/track_table.h"
#include "face_detect/tracking/view_geometry.h"
#include "portiva/offscreen.h"

namespace portiva::face_detect {
namespace {

constexpr int32_t kScalesPerCascade = 3;
constexpr int32_t kPadding = 10;     // border of the padded scaled image, on each side
constexpr int32_t kWindowSide = 37;  // local window image
constexpr int32_t kWindowPitch = 40;
constexpr int32_t kSumStride = 256;  // entries per row of the scan's sum image
// Stages the engine leaves out: the frontal cascade's last three, each pose cascade's last.
constexpr int32_t kFrontalStagesDropped = 3;
constexpr int32_t kPoseStagesDropped = 1;

int32_t RowBytes(uint32_t depth, int32_t width, int32_t channels) {
  return ((static_cast<int32_t>(depth & 0x7fffffffu) * width * channels + 31) / 32) * 4;
}

// Geometry of the views, from the creation record and the scale.
struct Geometry {
  int32_t scale;
  double target;  // long side of the detection image
  int32_t dw, dh;
  int32_t fullStep, fullStepInv;
  int32_t cropStep, cropStepInv, midStep, midStepInv;
  int32_t cropX0, cropY0, midX0, midY0;
};

Geometry GeometryOf(int32_t width, int32_t height, int32_t scale) {
  Geometry g{};
  const int32_t longSide = std::max(width, height);
  g.scale = longSide <= 20 * scale ? longSide / 20 : scale;
  g.target = g.scale >= 9 && g.scale <= 16 ? 160.0 : (g.scale <= 1 ? 40.0 : 20.0 * g.scale);
  double r = 1.0;
  if (width <= g.target && height <= g.target) {
    g.target = longSide;
  } else {
    r = longSide / g.target;
  }
  g.dw = static_cast<int32_t>(width / r + 0.5) & ~1;
  g.dh = static_cast<int32_t>(height / r + 0.5) & ~1;
  g.fullStep = static_cast<int32_t>(0.5 + 1024.0 * r);
  // A step rounded up, on a side whose detection size was rounded up too, can carry the view's last sample one pixel
  // past the frame (164 x 102 at 160 x 100: step 1050, last row 102): such a step is lowered until the view fits.
  while (ViewExtent(g.dw, g.fullStep) > width || ViewExtent(g.dh, g.fullStep) > height) --g.fullStep;
  g.fullStepInv = static_cast<int32_t>(1024.0 / r + 0.5);
  if (longSide > 320) {
    const double f = ((longSide + 1) >> 1) / 160.0;
    g.cropX0 = (width + 1) >> 2;
    g.cropY0 = (height + 1) >> 2;
    g.cropStep = static_cast<int32_t>(0.5 + 1024.0 * f);
    g.cropStepInv = static_cast<int32_t>(1024.0 / f + 0.5);
    g.midStep = static_cast<int32_t>(0.5 + 1024.0 * 1.5 * f);
    g.midStepInv = static_cast<int32_t>(1024.0 / (1.5 * f) + 0.5);
  } else {
    g.cropX0 = (width - g.dw + 1) >> 1;
    g.cropY0 = (height - g.dh + 1) >> 1;
    g.cropStep = g.cropStepInv = 1024;
    g.midStep = 1536;
    g.midStepInv = 683;
  }
  g.midX0 = (width - ((g.midStep * g.dw + 512) >> 10) + 1) >> 1;
  g.midY0 = (height - ((g.midStep * g.dh + 512) >> 10) + 1) >> 1;
  return g;
}

int32_t ChannelsOf(uint32_t format) {
  switch (format) {
    case QSVL_FMT_BGR888:
    case QSVL_FMT_RGB888:
      return 3;
    case QSVL_FMT_BGRA8888:
      return 4;
    default:
      return 2;
  }
}

// The workspace: every image and buffer of the engine, carved in one order. Measure() adds up the slices;
// Carve() takes them from the memory manager.
class Workspace {
 public:
  Workspace(const Geometry& g, const QMFPQF_IMAGEINFO& info, int32_t maxFace) : g_(g), info_(info), n_(maxFace) {
    hw_ = (g.dw + 1) >> 1;
    hh_ = (g.dh + 1) >> 1;
    scanW_ = g.dw + 2 * kPadding;
    scanH_ = g.dh + 2 * kPadding;
    sqW_ = std::max(scanW_, kWindowSide) + 1;
    sqH_ = std::max(scanH_, kWindowSide) + 1 + 2;
    sqDepth_ = g.target > 200.0 ? QF_DEPTH_64S : QF_DEPTH_32S;
    const int32_t p = std::max((g.dw - 21) >> 1, 0) * std::max((g.dh - 21) >> 1, 0);
    capacity_ = std::max(8 * p, scanW_ * scanH_ + 1024);
  }

  int32_t Measure() {
    total_ = 0;
    Walk(nullptr, nullptr);
    return total_;
  }

  bool Carve(qfMemManager* manager, QMFPQF_CTX* ctx) { return Walk(manager, ctx); }
  int32_t capacity() const { return capacity_; }

 private:
  // One slice: counted, or taken.
  void* Take(qfMemManager* manager, int32_t bytes) {
    if (manager == nullptr) {
      total_ += SliceBytes(bytes);
      return nullptr;
    }
    return fpqf_qfAllocMem(bytes, manager);
  }

  bool Image(qfMemManager* manager, qfImage** out, int32_t w, int32_t h, uint32_t depth, int32_t channels,
             bool pixels = true) {
    if (manager == nullptr) {
      const int32_t header = SliceBytes(static_cast<int32_t>(sizeof(qfImage)));
      total_ += SliceBytes(header + (pixels ? h * RowBytes(depth, w, channels) : 0));
      return true;
    }
    *out = pixels ? fpqf_qfCreateImage(w, h, depth, channels, manager)
                  : fpqf_qfCreateImageHeader(w, h, depth, channels, nullptr, manager);
    return *out != nullptr;
  }

  bool Levels(qfMemManager* manager, qfImage** levels, int32_t w, int32_t h, int32_t pitch) {
    auto* block = static_cast<uint8_t*>(Take(manager, 4 * h * pitch));
    if (manager != nullptr && block == nullptr) return false;
    for (int32_t k = 0; k < 4; ++k) {
      if (!Image(manager, &levels[k], w, h, QF_DEPTH_8U, 1, false)) return false;
      if (manager != nullptr) {
        levels[k]->widthStep = pitch;
        levels[k]->data = block + static_cast<ptrdiff_t>(k) * h * pitch;
      }
    }
    return true;
  }

  bool Walk(qfMemManager* m, QMFPQF_CTX* ctx) {
    QMFPQF_CTX scratch{};
    QMFPQF_CTX& c = ctx != nullptr ? *ctx : scratch;
    const int32_t dw = g_.dw;
    const int32_t dh = g_.dh;
    bool ok = Image(m, &c.pFullY, dw, dh, QF_DEPTH_8U, 1) && Image(m, &c.pFullU, hw_, hh_, QF_DEPTH_8U, 1) &&
              Image(m, &c.pFullV, hw_, hh_, QF_DEPTH_8U, 1) && Image(m, &c.pStretchImg, dw, dh, QF_DEPTH_8U, 1) &&
              Image(m, &c.pInputImg, info_.lWidth, info_.lHeight, QF_DEPTH_8U, ChannelsOf(info_.u32Format), false) &&
              Image(m, &c.pDetImg, dw, dh, QF_DEPTH_8U, 1) && Image(m, &c.pSearchMask, hw_, hh_, QF_DEPTH_8U, 1) &&
              Image(m, &c.pDetU, hw_, hh_, QF_DEPTH_8U, 1) && Image(m, &c.pDetV, hw_, hh_, QF_DEPTH_8U, 1) &&
              Image(m, &c.pAuxImg, dw, dh, QF_DEPTH_8U, 1) && Image(m, &c.pWinSumImg, 38, 40, QF_DEPTH_16S, 1) &&
              Image(m, &c.pSqSumImg, sqW_, sqH_, sqDepth_, 1) &&
              Image(m, &c.pSumImg, kSumStride, scanH_ + 3, QF_DEPTH_16S, 1) &&
              Levels(m, c.pPyrImg, scanW_, scanH_, (scanW_ + 3) & ~3) &&
              Levels(m, c.pWinPyrImg, kWindowSide, kWindowSide, kWindowPitch);
    for (int32_t o = 0; ok && o < 4; ++o) {
      c.pWindows[o] = static_cast<QMFPQF_WINDOW*>(Take(m, capacity_ * static_cast<int32_t>(sizeof(QMFPQF_WINDOW))));
      ok = m == nullptr || c.pWindows[o] != nullptr;
    }
    const int32_t store = 2 * n_ * static_cast<int32_t>(sizeof(QMFPQF_CAND));
    for (int32_t o = 0; ok && o < 4; ++o) {
      c.pEndStore[o] = static_cast<QMFPQF_CAND*>(Take(m, store));
      ok = m == nullptr || c.pEndStore[o] != nullptr;
    }
    for (int32_t o = 0; ok && o < 4; ++o) {
      c.pScaleStore[o] = static_cast<QMFPQF_CAND*>(Take(m, store));
      ok = m == nullptr || c.pScaleStore[o] != nullptr;
    }
    return ok;
  }

  Geometry g_;
  QMFPQF_IMAGEINFO info_;
  int32_t n_;
  int32_t hw_ = 0, hh_ = 0, scanW_ = 0, scanH_ = 0, sqW_ = 0, sqH_ = 0;
  uint32_t sqDepth_ = QF_DEPTH_32S;
  int32_t capacity_ = 0;
  int32_t total_ = 0;
};

// Words of one track slot in the track table: sixteen single arrays, two rectangles, the observations, two histograms.
constexpr int32_t kTrackWords = 16 + 4 + 6 + 4 + kHistSlotWords;
constexpr size_t kTrackHeaderBytes = (sizeof(QMFPQF_TRACKS) + 31) & ~size_t{31};
// The largest face maximum whose track table fits one block (fpqf_qfAlloc serves up to 1 GiB); beyond it the byte
// counts of the table and the workspace would no longer fit 32 bits.
constexpr int32_t kMostTrackedFaces = static_cast<int32_t>(
    (0x40000000u - kTrackHeaderBytes - sizeof(int32_t) * kHistBins) / (sizeof(int32_t) * kTrackWords));

// The track table and its arrays, in one fpqf_qfAlloc block, zeroed.
QMFPQF_TRACKS* MakeTracks(hMemMgr mem, int32_t n) {
  const size_t words = static_cast<size_t>(n) * kTrackWords + kHistBins;
  const size_t header = kTrackHeaderBytes;
  const size_t bytes = header + words * sizeof(int32_t);
  if (bytes > 0x40000000u) return nullptr;
  auto* block = static_cast<uint8_t*>(fpqf_qfAlloc(static_cast<uint32_t>(bytes), mem));
  if (block == nullptr) return nullptr;
  std::memset(block, 0, bytes);
  auto* t = static_cast<QMFPQF_TRACKS*>(static_cast<void*>(block));
  auto* p = static_cast<int32_t*>(static_cast<void*>(block + header));
  auto take = [&](int32_t perTrack) {
    int32_t* array = p;
    p += static_cast<ptrdiff_t>(perTrack) * n;
    return array;
  };
  t->plSize = take(1);
  t->prcRect = reinterpret_cast<int32_t(*)[4]>(take(4));
  t->plState = take(1);
  t->plSizeVel = take(1);
  t->plHits = take(1);
  t->plCx = take(1);
  t->plCxVel = take(1);
  t->plCy = take(1);
  t->plCyVel = take(1);
  t->plCascade = take(1);
  t->plObs = reinterpret_cast<int32_t(*)[6]>(take(6));
  t->prcOut = reinterpret_cast<int32_t(*)[4]>(take(4));
  t->plHold = take(1);
  t->plConfirmed = take(1);
  t->plHistSlot = take(1);
  t->plSlotUsed = take(1);
  t->plDark = take(1);
  t->pHist = take(kHistSlotWords);
  t->lScratchHist = p;
  p += kHistBins;
  t->plAux1 = take(1);
  t->plAux2 = take(1);
  t->lSmoothPos = 870;
  t->lSmoothVel = 409;
  return t;
}

// Everything an engine owns, released in reverse on every failure and at destruction.
struct EngineParts {
  hMemMgr mem;
  QMFPQF_CTX* ctx = nullptr;
  QMFPQF_TRACKS* tracks = nullptr;
  QFT_ENGINE* handle = nullptr;

  void Release() {
    if (ctx != nullptr) {
      for (qfSparseCascade** c : {&ctx->pCascadeSmall, &ctx->pCascadeYaw60, &ctx->pCascadeYawn60, &ctx->pCascadeRoll30,
                                  &ctx->pCascadeRolln30, &ctx->pCascadeFrontal}) {
        ReleaseSparseCascade(mem, c);
      }
      fpqf_qfDestroyMemManager(&ctx->pWorkMem);
    }
    void* block = ctx;
    fpqf_qfFree(&block, mem);
    block = tracks;
    fpqf_qfFree(&block, mem);
    block = handle;
    fpqf_qfFree(&block, mem);
    ctx = nullptr;
    tracks = nullptr;
    handle = nullptr;
  }
};

void InitialiseContext(QMFPQF_CTX* c, const Geometry& g, const QMFPQF_IMAGEINFO& info, int32_t orientMode,
                       int32_t maxFace, QFT_FACERES* res) {
  c->lScale = g.scale;
  c->lFullStep = g.fullStep;
  c->lFullStepInv = g.fullStepInv;
  c->lCropStep = g.cropStep;
  c->lCropStepInv = g.cropStepInv;
  c->lMidStep = g.midStep;
  c->lMidStepInv = g.midStepInv;
  c->lCropX0 = g.cropX0;
  c->lCropY0 = g.cropY0;
  c->lMidX0 = g.midX0;
  c->lMidY0 = g.midY0;
  c->lBrightness = 255;
  c->bBufferUpdated = 1;
  c->bCentralOnly = 1;
  c->lQuadBase = 1;
  c->lQuadFull = -1;
  c->lQuadLocal = -1;
  c->lNextKind = 3;
  c->pFaceRes = res;
  c->bTracking = 1;
  c->rcDetectArea[2] = c->rcTrackArea[2] = info.lWidth - 1;
  c->rcDetectArea[3] = c->rcTrackArea[3] = info.lHeight - 1;
  c->lFormat = static_cast<int32_t>(info.u32Format);
  c->lOrientMode = orientMode;
  c->lOrientCode = orientMode == 4 ? 2 : (orientMode == 5 ? 3 : 1);
  c->lMaxFace = maxFace;
  c->bFullDetect = 1;
  c->lOutNumber = maxFace;
  c->lTrackFrames = 2;
  c->rcCentral[0] = (32 * g.dw + 80) / 160;
  c->rcCentral[1] = (35 * g.dh + 60) / 120;
  c->rcCentral[2] = (127 * g.dw + 80) / 160;
  c->rcCentral[3] = (85 * g.dh + 60) / 120;
  c->bMono = info.u32Format == QSVL_FMT_MONOUYV422 ? 1 : 0;
  c->lTrackLevel = 2;
}

qfSparseCascade* Load(hMemMgr mem, const qfSparseCascade* base, const void* table) {
  return table == nullptr ? nullptr : fpqf_LoadLUTHidSparseCascade(mem, base, table, kScalesPerCascade);
}

int32_t LoadCascades(hMemMgr mem, QMFPQF_CTX* c, const TrackingTables& t) {
  c->pCascadeFrontal = Load(mem, nullptr, t.frontal);
  if (c->pCascadeFrontal == nullptr) return 1;
  c->pCascadeSmall = Load(mem, nullptr, t.small);
  if (c->pCascadeSmall == nullptr) return 1;
  c->pCascadeYaw60 = Load(mem, nullptr, t.yaw60);
  if (c->pCascadeYaw60 == nullptr) return 1;
  c->pCascadeYawn60 = Load(mem, c->pCascadeYaw60, t.yawn60);
  if (c->pCascadeYawn60 == nullptr) return 1;
  c->pCascadeRoll30 = Load(mem, nullptr, t.roll30);
  if (c->pCascadeRoll30 == nullptr) return 1;
  c->pCascadeRolln30 = Load(mem, c->pCascadeRoll30, t.rolln30);
  if (c->pCascadeRolln30 == nullptr) return 1;
  auto bind = [c](qfSparseCascade* cascade) {
    fpqf_InitialSparseCascade(cascade, c->pWinSumImg, c->pSqSumImg, c->pSumImg, c->pPyrImg, c->pWinPyrImg);
  };
  bind(c->pCascadeFrontal);
  c->pCascadeFrontal->nStages -= kFrontalStagesDropped;
  for (qfSparseCascade* cascade :
       {c->pCascadeSmall, c->pCascadeYaw60, c->pCascadeYawn60, c->pCascadeRoll30, c->pCascadeRolln30}) {
    bind(cascade);
  }
  for (qfSparseCascade* cascade : {c->pCascadeYaw60, c->pCascadeYawn60, c->pCascadeRoll30, c->pCascadeRolln30}) {
    cascade->nStages -= kPoseStagesDropped;
  }
  return 0;
}

}  // namespace

bool IsEngineFormat(uint32_t format) {
  switch (format) {
    case QSVL_FMT_RGB565:
    case QSVL_FMT_BGR565:
    case QSVL_FMT_BGR888:
    case QSVL_FMT_RGB888:
    case QSVL_FMT_BGRA8888:
    case QSVL_FMT_YUYV:
    case QSVL_FMT_UYVY:
    case QSVL_FMT_I420:
    case QSVL_FMT_I422H:
    case QSVL_FMT_YV12:
    case QSVL_FMT_NV12:
    case QSVL_FMT_NV21:
    case QSVL_FMT_LPI422H:
    case QSVL_FMT_NEGUYV422:
    case QSVL_FMT_MONOUYV422:
      return true;
    default:
      return false;
  }
}

int32_t OrientCodeOfMode(int32_t mode, int32_t current) {
  if (mode <= 3) return 1;
  if (mode == 4) return 2;
  if (mode == 5) return 3;
  if (mode == 6) return 4;
  return current;
}

TrackingTables BuiltInTrackingTables() {
  return {CascadeTableBytes(CascadeTable::kFaceSparse).data,
          CascadeTableBytes(CascadeTable::kSmallFaceSparse).data,
          CascadeTableBytes(CascadeTable::kFaceSparseYaw60).data,
          CascadeTableBytes(CascadeTable::kFaceSparseYawn60).data,
          CascadeTableBytes(CascadeTable::kFaceSparseRoll30).data,
          CascadeTableBytes(CascadeTable::kFaceSparseRolln30).data};
}

int32_t CreateTrackingEngine(hMemMgr mem, const QMFPQF_IMAGEINFO* info, QFT_FACERES* res, QFT_HANDLE* out,
                             int32_t orientMode, int32_t scale, int32_t maxFace, const TrackingTables& tables) {
  if (res == nullptr || out == nullptr || info == nullptr || maxFace <= 0 || info->lWidth < 1 || info->lHeight < 1 ||
      !IsEngineFormat(info->u32Format)) {
    return 2;
  }
  if (maxFace > kMostTrackedFaces) return 4;
  if (orientMode < 1 || orientMode > 9) orientMode = 1;
  const Geometry g = GeometryOf(info->lWidth, info->lHeight, scale);
  if (g.dw < 2 || g.dh < 2) return 2;
  EngineParts parts{mem};
  auto fail = [&](int32_t code) {
    parts.Release();
    void* rects = res->rects;
    fpqf_qfFree(&rects, mem);
    res->rects = nullptr;
    return code;
  };
  parts.ctx = static_cast<QMFPQF_CTX*>(fpqf_qfAlloc(sizeof(QMFPQF_CTX), mem));
  if (parts.ctx == nullptr) return fail(4);
  std::memset(parts.ctx, 0, sizeof(QMFPQF_CTX));
  res->rects = static_cast<int32_t*>(fpqf_qfAlloc(16u * static_cast<uint32_t>(maxFace), mem));
  if (res->rects == nullptr) return fail(4);
  res->count = 0;
  parts.tracks = MakeTracks(mem, maxFace);
  if (parts.tracks == nullptr) return fail(4);
  QMFPQF_CTX* c = parts.ctx;
  InitialiseContext(c, g, *info, orientMode, maxFace, res);
  Workspace workspace(g, *info, maxFace);
  c->pWorkMem = fpqf_qfCreateMemManager(workspace.Measure(), mem);
  if (c->pWorkMem == nullptr) return fail(4);
  // The workspace starts clean: integrals, windows and stores never hold stale bytes.
  std::memset(c->pWorkMem->base, 0, static_cast<size_t>(c->pWorkMem->capacity));
  if (!workspace.Carve(c->pWorkMem, c)) return fail(4);
  c->pInputImg->widthStep = info->lPitch;
  c->lWindowCapacity = workspace.capacity();
  c->bMidFits = MidViewFits(*c) ? 1 : 0;
  const int32_t loaded = LoadCascades(mem, c, tables);
  if (loaded != 0) return fail(loaded);
  parts.handle = static_cast<QFT_ENGINE*>(fpqf_qfAlloc(sizeof(QFT_ENGINE), mem));
  if (parts.handle == nullptr) return fail(4);
  *parts.handle = {c->pCascadeFrontal, c, parts.tracks};
  *out = parts.handle;
  return 0;
}

}  // namespace portiva::face_detect

namespace fd = portiva::face_detect;

int32_t QMFPQF_InitialFaceEngine(hMemMgr mem, const QMFPQF_IMAGEINFO* info, QFT_FACERES* res, QFT_HANDLE* out,
                                 int32_t orientMode, int32_t scale, int32_t maxFace) {
  return fd::CreateTrackingEngine(mem, info, res, out, orientMode, scale, maxFace, fd::BuiltInTrackingTables());
}

int32_t QMFPQF_UninitialFaceEngine(hMemMgr mem, QFT_HANDLE* handle, QFT_FACERES* res) {
  if (handle != nullptr && *handle != nullptr) {
    fd::EngineParts parts{mem, (*handle)->ctx, (*handle)->tracks, *handle};
    parts.Release();
    *handle = nullptr;
  }
  if (res != nullptr && res->rects != nullptr) {
    void* rects = res->rects;
    fpqf_qfFree(&rects, mem);
    res->rects = nullptr;
  }
  return 0;
}

int32_t QMFPQF_TuneRectangleStability(QFT_HANDLE handle, int32_t level) {
  if (handle == nullptr) return 2;
  int32_t weight = 514;
  if (level < 0) {
    weight = 1024;
  } else if (level <= 10) {
    weight = 1024 - 51 * level;
  }
  handle->tracks->lSmoothPos = weight;
  return 0;
}

int32_t QMFPQF_EnableFaceTracking(QFT_HANDLE handle, int32_t enable) {
  if (handle == nullptr) return 2;
  QMFPQF_CTX* c = handle->ctx;
  if (enable == c->bTracking) return 0;
  c->bTracking = enable;
  c->lDarkTry = c->lEnhance = c->lRotPhase = 0;
  c->lPrevTrackCount = 0;
  c->bFollowUp = 0;
  if (enable == 0) {
    c->lFrameCount = 0;
    c->lOrientCode = fd::OrientCodeOfMode(c->lOrientMode, c->lOrientCode);
    fd::DropAllTracks(handle->tracks, c->lMaxFace);
    if (c->pFaceRes != nullptr) c->pFaceRes->count = 0;
  }
  return 0;
}

int32_t QMFPQF_SetProcessArea(QFT_HANDLE handle, const QMFPQF_AREA* area) {
  if (handle == nullptr) return 2;
  QMFPQF_CTX* c = handle->ctx;
  const int32_t w = fd::InputWidth(*c);
  const int32_t h = fd::InputHeight(*c);
  if (area == nullptr) {
    for (int32_t* r : {c->rcDetectArea, c->rcTrackArea}) {
      r[0] = r[1] = 0;
      r[2] = w - 1;
      r[3] = h - 1;
    }
    return 0;
  }
  for (const int32_t* r : {area->rcDetect, area->rcTrack}) {
    if (r[0] < 0 || r[2] >= w || r[1] < 0 || r[3] >= h) return 2;
  }
  std::memcpy(c->rcDetectArea, area->rcDetect, sizeof(c->rcDetectArea));
  std::memcpy(c->rcTrackArea, area->rcTrack, sizeof(c->rcTrackArea));
  return 0;
}

int32_t QMFPQF_UpdateBufferSignaled(QFT_HANDLE handle) { return handle == nullptr ? 2 : handle->ctx->bBufferUpdated; }

int32_t QMFPQF_SetFaceOutPriority(QFT_HANDLE handle, uint32_t priority) {
  if (handle == nullptr) return 2;
  handle->ctx->lOutPriority = priority <= 3 ? static_cast<int32_t>(priority) : 0;
  return 0;
}

int32_t QMFPQF_SetFaceOutNumber(QFT_HANDLE handle, int32_t number) {
  if (handle == nullptr) return 2;
  const int32_t n = handle->ctx->lMaxFace;
  handle->ctx->lOutNumber = number >= 1 ? (number < n ? number : n) : n;
  return 0;
}

int32_t QMFPQF_SetTrackingFrameNumber(QFT_HANDLE handle, int32_t frames) {
  if (handle == nullptr) return 2;
  if (frames >= 0) handle->ctx->lTrackFrames = frames;
  return 0;
}

int32_t QFT_TrackingFaceLevel(QFT_HANDLE handle, int32_t level) {
  if (handle == nullptr) return 2;
  handle->ctx->lTrackLevel = level;
  return 0;
}

int32_t QFT_WriteFaceRes(QFT_HANDLE handle, uint32_t flag) {
  if (handle == nullptr) return 2;
  if (flag > 1) return 2;
  handle->ctx->bWriteFaceRes = static_cast<int32_t>(flag);
  return 0;
}

namespace {

constexpr QMFPQF_VERSION pfqfFT_Version = {
    3, 0, 12021, 177, "Quorvel_FaceTracking_3.0.12021.177", "12/28/2026", "Copyright Quorvel. All rights reserved."};

}  // namespace

const QMFPQF_VERSION* Quorvel_Face_Tracking_GetVersion(void) { return &pfqfFT_Version; }
