// The feature-mask component's own format codes for the fuzzers' layouts.
#pragma once

#include <cstdint>
#include <optional>

#include "fuzz/support/frames.h"
#include "portiva/feature_mask.h"

namespace portiva::fuzz {

// Leaves out YV12, BGR565, RGBA8888 and BGRA8888, for which the function below returns 0. NV21
// comes first and is thus the layout an exhausted input draws.
inline constexpr Layout kFeatureMaskLayouts[] = {
    Layout::kNv21,   Layout::kNv12, Layout::kI420,   Layout::kI422,   Layout::kLp422,
    Layout::kYuv444, Layout::kYuyv, Layout::kY1vy0u, Layout::kUyvy,   Layout::kYuvPacked,
    Layout::kY8u4v4, Layout::kGray, Layout::kRgb888, Layout::kBgr888, Layout::kRgb565,
};

inline uint32_t FeatureMaskCode(Layout layout) {
  switch (layout) {
    case Layout::kNv21:
      return QFM_FMT_YUV420VU;
    case Layout::kNv12:
      return QFM_FMT_YUV420LP;
    case Layout::kI420:
      return QFM_FMT_YUV420PLANAR;
    case Layout::kI422:
      return QFM_FMT_YUV422PLANAR;
    case Layout::kLp422:
      return QFM_FMT_YUV422LP;
    case Layout::kYuv444:
      return QFM_FMT_YUV444PLANAR;
    case Layout::kYuyv:
      return QFM_FMT_YUYV;
    case Layout::kY1vy0u:
      return QFM_FMT_Y1VY0U;
    case Layout::kUyvy:
      return QFM_FMT_UYVY;
    case Layout::kYuvPacked:
      return QFM_FMT_YUV;
    case Layout::kY8u4v4:
      return QFM_FMT_Y8U4V4;
    case Layout::kGray:
      return QFM_FMT_GRAY1;
    // The two 24-bit names cross over because these codes are matched to byte order in memory: the
    // renderer writes kRgb888 as B, G, R and kBgr888 as R, G, B.
    case Layout::kRgb888:
      return QFM_FMT_BGR;
    case Layout::kBgr888:
      return QFM_FMT_RGB;
    case Layout::kRgb565:
      return QFM_FMT_RGB16;
    default:
      return 0;
  }
}

// Touches every byte of a mask the engine handed out, so that a mask whose rectangle and pitch promise more than
// its buffer holds is seen.
inline void ReadAll(const qfmAreaMask& mask) {
  // The data pointer is taken as the rectangle's top-left pixel, so left and top only enter the
  // size. An empty or inverted rectangle reads nothing.
  if (!mask.pData) return;
  const int32_t w = mask.lRight - mask.lLeft;
  const int32_t h = mask.lBottom - mask.lTop;
  // Volatile, so the compiler cannot drop reads whose sum nobody uses.
  volatile uint32_t sum = 0;
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) sum = sum + mask.pData[static_cast<int64_t>(y) * mask.lPitch + x];
  }
}

inline void ReadAll(const qfmCurve& curve) {
  volatile int64_t sum = 0;
  // The count is in points of two integers each; a null pointer or a count of 0 or less ends the
  // loop at once.
  for (int32_t k = 0; curve.pPoints && k < 2 * curve.lCount; ++k) sum = sum + curve.pPoints[k];
}

// Asks the engine for every mask and curve, and reads them.
inline void AskForEverything(QFM_HANDLE engine, const QSVL_OFFSCREEN& image) {
  qfmAreaMask left{}, right{}, lip{}, mouth{};
  // Masks are read only after a return of 0; after a failure their contents are not relied on.
  if (QFM_GetEyeMask(engine, &left, &right) == 0) ReadAll(left), ReadAll(right);
  if (QFM_GetLipMask(engine, &lip) == 0) ReadAll(lip);
  if (QFM_GetMouthMask(engine, &mouth) == 0) ReadAll(mouth);
  qfmCurve a{}, b{};
  if (QFM_GetEyebrowCurve(engine, &a, &b) == 0) ReadAll(a), ReadAll(b);
  if (QFM_GetEyeCurve(engine, &a, &b) == 0) ReadAll(a), ReadAll(b);
  if (QFM_GetLipCurve(engine, &a, &b) == 0) ReadAll(a), ReadAll(b);
  if (QFM_GetFloatLipCurve(engine, &a, &b) == 0) ReadAll(a), ReadAll(b);
  if (QFM_GetCheekCurve(engine, &a) == 0) ReadAll(a);
  // Runs last, after the masks and curves have been read.
  QFM_AutoEyeLineFix(engine, &image);
}

}  // namespace portiva::fuzz
