// The tracking engine's records: its context (views of the frame, workspace images, scheduler and scan state), its
// track table, the candidate record of the scans and the handle that ties them together.
//
// Geometry is Q10 (1024 = 1.0) with rounding (k v + 512) >> 10. Track rectangles are inclusive (left, top, right,
// bottom) in input pixels. dw x dh is the detection image, hw x hh = ((dw + 1) >> 1) x ((dh + 1) >> 1) its chroma and
// mask planes, N the maximum face count.
#pragma once

#include <cstddef>
#include <cstdint>

#include "face_detect/tracking/mem_storage.h"
#include "portiva/face_detect.h"
#include "portiva/face_detect_kernels.h"

// One detection: seven i32, held by value in the candidate sequences.
struct QMFPQF_CAND {
  int32_t score;    // mean stage margin of the classifier; higher is better
  int32_t cascade;  // kCascadeFrontal .. kCascadeSmall
  int32_t left;     // input pixels
  int32_t top;
  int32_t width;
  int32_t group;  // in pCandSeq: 0 none yet, -1 consumed, else a group id; elsewhere the height
  int32_t count;  // detections merged into it
};
static_assert(sizeof(QMFPQF_CAND) == 28, "candidates are seven words on every target");

// A window of the full-frame scan: packed position row * 256 + column, and its normalisation 2^28 / sigma (0:
// removed for the rest of the orientation at this scale, negative: skipped once).
using QMFPQF_WINDOW = qfSparseCandidate;

struct QMFPQF_CTX {
  qfMemManager* pWorkMem;
  qfImage* pInputImg;
  qfImage* pDetImg;
  qfImage* pSearchMask;
  qfImage* pWinSumImg;
  qfImage* pSqSumImg;
  qfImage* pSumImg;
  qfImage* pPyrImg[4];
  qfImage* pWinPyrImg[4];
  int32_t bFollowUp;
  int32_t lFollowUpMode;
  int32_t lPrevTrackCount;
  int32_t lFollowUpCount;
  int32_t lScale;
  int32_t lCropStep, lCropStepInv;
  int32_t lMidStep, lMidStepInv;
  int32_t lFullStep, lFullStepInv;
  int32_t bToneStretched;
  int32_t bDarkScene;
  int32_t lBrightness;
  int32_t bStillMode;
  int32_t bCancelled;
  int32_t lRotPhase;
  int32_t lDarkTry;
  int32_t lEnhance;
  int32_t lMaskPhase;
  int32_t lFrameCycle;
  int32_t bEarlyResult;
  int32_t bProfileCascades;
  int32_t bRollCascades;
  int32_t bBufferUpdated;
  int32_t lCropX0, lCropY0;
  int32_t lMidX0, lMidY0;
  int32_t bWholeImage;
  int32_t bCentralOnly;
  int32_t bRotSign;
  int32_t lQuadBase, lQuadFrames;
  int32_t lQuadFull;
  int32_t lQuadLocal;
  int32_t lNextKind;
  qfImage* pFullY;
  qfImage* pFullU;
  qfImage* pFullV;
  qfImage* pStretchImg;
  int32_t lViewCount[4];
  int32_t lFrameMode;
  QFT_FACERES* pFaceRes;
  int32_t bTracking;
  int32_t rcDetectArea[4];
  int32_t rcTrackArea[4];
  qfImage* pDetU;
  qfImage* pDetV;
  qfImage* pAuxImg;
  int32_t lFormat;
  int32_t lOrientMode;
  int32_t lOrientCode;
  int32_t lFrameCount;
  int32_t lMaxFace;
  int32_t bFullDetect;
  int32_t bKeepFaces;
  int32_t lOutPriority;
  int32_t lOutNumber;
  int32_t lTrackFrames;
  int32_t rcCentral[4];
  QMFPQF_WINDOW* pWindows[4];
  int32_t lWindowCapacity;
  int32_t lNextCandId;
  qfSparseCascade* pCascadeYaw60;
  qfSparseCascade* pCascadeYawn60;
  qfSparseCascade* pCascadeRoll30;
  qfSparseCascade* pCascadeRolln30;
  qfSparseCascade* pCascadeFrontal;
  qfSparseCascade* pCascadeSmall;
  qfSeq* pCandSeq;
  qfSeq* pGroupSeq;
  qfSeq* pTmpSeq;
  qfSeq* pKnownFaceSeq;
  int32_t bMono;
  // State of the full-frame scan.
  int32_t lScanW, lScanH;
  int32_t lScanScaleQ10;
  double dScanScale;
  int32_t bCarryScale;
  int32_t lCarryCount[4][6];
  int32_t lWindowCount[4];
  QMFPQF_CAND* pEndStore[4];
  int32_t lEndStoreCount[4];
  QMFPQF_CAND* pScaleStore[4];
  int32_t lScaleStoreCount[4];
  int32_t bNothingNew;
  int32_t bPadded;
  uint32_t lWorkDone;
  int32_t bStretchDone;
  int32_t lTrackLevel;
  int32_t lRotIndex;
  int32_t bWriteFaceRes;
  int32_t bMidFits;      // the mid view lies inside the frame
  int32_t bOutOfMemory;  // a step of this frame could not get its scratch memory; the frame reports 4
};

struct QMFPQF_TRACKS {
  int32_t lTrackCount;
  int32_t lSmoothPos;  // Q10 weight of the new measurement in the centre smoothing
  int32_t lSmoothVel;  // Q10 weight of the new movement in the trend smoothing
  int32_t* plSize;
  int32_t (*prcRect)[4];
  int32_t* plState;  // 1 detected this frame, 2 smoothed
  int32_t* plSizeVel;
  int32_t* plHits;
  int32_t* plCx;
  int32_t* plCxVel;
  int32_t* plCy;
  int32_t* plCyVel;
  int32_t* plCascade;
  int32_t (*plObs)[6];  // previous and current centre x, centre y, size
  int32_t (*prcOut)[4];
  int32_t* plHold;
  int32_t* plConfirmed;
  int32_t* plHistSlot;  // 1-based, 0 none
  int32_t* plSlotUsed;
  int32_t* plDark;
  int32_t* pHist;         // N slots of kHistSlotWords
  int32_t* lScratchHist;  // kHistBins
  int32_t* plAux1;        // yaw alternation of local re-detection
  int32_t* plAux2;        // enhancement under which the track was last re-detected
};

// What QFT_HANDLE points to.
struct QFT_ENGINE {
  qfSparseCascade* frontal;
  QMFPQF_CTX* ctx;
  QMFPQF_TRACKS* tracks;
};

namespace portiva::face_detect {

inline constexpr int32_t kCascadeFrontal = 0;
inline constexpr int32_t kCascadeYaw60 = 1;
inline constexpr int32_t kCascadeYawn60 = 2;
inline constexpr int32_t kCascadeRoll30 = 3;
inline constexpr int32_t kCascadeRolln30 = 4;
inline constexpr int32_t kCascadeSmall = 5;

// Histogram bins per model: 11 x 11 x 11 colour (or dark) bins; mono engines use the first 64.
inline constexpr int32_t kHistBins = 1331;
inline constexpr int32_t kMonoBins = 64;
// One slot: the face histogram, then the likelihood histogram.
inline constexpr int32_t kHistSlotWords = 2 * kHistBins;

// The slot's face histogram and likelihood histogram (slot is 1-based).
inline int32_t* FaceHistOf(const QMFPQF_TRACKS& tracks, int32_t slot) {
  return tracks.pHist + static_cast<ptrdiff_t>(slot - 1) * kHistSlotWords;
}
inline int32_t* LikelihoodOf(const QMFPQF_TRACKS& tracks, int32_t slot) { return FaceHistOf(tracks, slot) + kHistBins; }

// Input size.
inline int32_t InputWidth(const QMFPQF_CTX& ctx) { return ctx.pInputImg->width; }
inline int32_t InputHeight(const QMFPQF_CTX& ctx) { return ctx.pInputImg->height; }

// Q10 product with rounding.
constexpr int32_t MulQ10(int32_t k, int32_t v) { return (k * v + 512) >> 10; }

}  // namespace portiva::face_detect
