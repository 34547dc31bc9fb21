// The face detection road: video frames through the kept tracking engine, still images through a still detector
// made and released on every call. The faces become the engine's current faces.
#include <algorithm>

#include "framework/engine/engine.h"
#include "framework/engine/log_sink.h"
#include "framework/engine/result_codes.h"
#include "framework/image/image_view.h"
#include "framework/landmarks/point_layouts.h"
#include "portiva/face_detect.h"
#include "portiva/framework.h"

namespace fw = portiva::framework;
using fw::Engine;

using portiva::framework::kNullArgument;
using portiva::framework::kOk;
using portiva::framework::kUnknownOrientation;

namespace {

constexpr int32_t kStillOrientationMode = 8;  // all four orientations
constexpr int32_t kTrackerOrientationMode = 7;
constexpr int32_t kTrackerOrientationHint = 7;
constexpr int32_t kTrackingFrames = 5;

int32_t DetectStill(Engine* engine, int32_t scale, int32_t* reinit) {
  QFD_HANDLE detector = nullptr;
  int32_t result =
      QFD_InitialFaceEngine(engine->memory, &detector, kStillOrientationMode, scale, fw::DetectorFaceLimit(*engine));
  if (result == kOk) {
    int32_t codes[QNV_MAX_FACES] = {};
    QFD_FACERES found{&engine->rect[0][0], 0, codes};
    result = QFD_StillImageFaceDetection(engine->memory, detector, &engine->image, &found, nullptr, nullptr);
    if (result == kOk) {
      const fw::PreviewFaces& preview = engine->preview;
      if (preview.given && found.count < preview.faces.lFaceNum) {
        if (found.count >= 1) {
          qnvJPrintf("Detect %d faces, less then %d in preview! FaceConsistence using Preview face!\n", found.count,
                     preview.faces.lFaceNum);
        } else {
          qnvJPrintf("No Face Detected! FaceConsistence using Preview face!\n");
        }
        int32_t preview_rects[QNV_MAX_FACES][4] = {};
        int32_t preview_codes[QNV_MAX_FACES] = {};
        const int32_t given = std::clamp(preview.faces.lFaceNum, int32_t{0}, int32_t{QNV_MAX_FACES});
        for (int32_t i = 0; i < given; ++i) {
          std::copy_n(preview.faces.rcFace[i], 4, preview_rects[i]);
          preview_codes[i] = preview.orient[i];
        }
        const QFD_FACERES input{&preview_rects[0][0], given, preview_codes};
        result = QFD_FaceDetectionInLocalRegion(engine->memory, detector, &engine->image, &found, &input, preview.width,
                                                preview.height);
      }
    }
    if (result == kOk) {
      const int32_t count = std::clamp(found.count, int32_t{0}, int32_t{QNV_MAX_FACES});
      for (int32_t i = 0; i < count && result == kOk; ++i) {
        const int32_t degrees = fw::DegreesOfCode(codes[i]);
        if (degrees < 0) result = kUnknownOrientation;
        engine->roll[i] = degrees;
      }
      if (result == kOk) engine->face_count = count;
    }
  }
  QFD_UninitialFaceEngine(engine->memory, detector);
  engine->detection_reinit = *reinit;
  return result;
}

int32_t DetectVideo(Engine* engine, int32_t scale) {
  // The tracking engine reads frames of the size and format it was made for; any other frame re-makes it.
  if (engine->tracker && !fw::SameGeometry(engine->tracker_image, engine->image)) {
    QFT_UninitialFaceEngine(engine->memory, &engine->tracker, &engine->tracked);
  }
  int32_t result = kOk;
  if (!engine->tracker) {
    result = QFT_InitialFaceEngine(engine->memory, &engine->image, &engine->tracked, &engine->tracker,
                                   kTrackerOrientationMode, scale, fw::DetectorFaceLimit(*engine));
    if (result != kOk) return result;
    engine->tracker_image = engine->image;
    QFT_SetTrackingFrameNumber(engine->tracker, kTrackingFrames);
  }
  result = QFT_FaceFeatureDetect(engine->memory, engine->tracker, &engine->image, &engine->tracked,
                                 kTrackerOrientationHint, nullptr, nullptr, nullptr, nullptr);
  if (result != kOk) return result;
  const int32_t count = std::clamp(engine->tracked.count, int32_t{0}, int32_t{QNV_MAX_FACES});
  // The tracker reports codes 1..4 only; anything else is taken as upright.
  const int32_t code = (engine->tracked.orient >= 1 && engine->tracked.orient <= 4) ? engine->tracked.orient : 1;
  const int32_t degrees = fw::DegreesOfCode(code);
  for (int32_t i = 0; i < count; ++i) {
    std::copy_n(engine->tracked.rects + 4 * i, 4, engine->rect[i]);
    engine->orient[i] = code;
    engine->roll[i] = degrees;
  }
  engine->face_count = count;
  engine->detection_reinit = 0;
  return kOk;
}

}  // namespace

extern "C" {

int32_t QNV_FaceDetect(QNV_HANDLE hHandle, const QSVL_OFFSCREEN* pImage, int32_t eModel, int32_t lScale,
                       QNV_FACERECT* pFaces) {
  Engine* engine = fw::EngineOf(hHandle);
  qnvJPrintf("\n=============QNV_FaceDetect lScale=%d, MaxFace=%d ============\n", lScale,
             engine ? engine->max_faces : 0);
  if (!engine || !pImage) return kNullArgument;
  const uint32_t started = qnvJGetCurrentTime();
  int32_t reinit = engine->detection_reinit;
  if (!fw::SameGeometry(*pImage, engine->image)) reinit = 1;
  engine->image = *pImage;

  const bool video = (eModel & QNV_MODEL_VIDEO) != 0;
  const int32_t result = video ? DetectVideo(engine, lScale) : DetectStill(engine, lScale, &reinit);
  const auto elapsed = static_cast<int32_t>(qnvJGetCurrentTime() - started);
  if (result == kOk) {
    qnvJPrintf("%s Face detect OK! lFaceNum=%d, time= %-6dms\n", fw::LabelOf(eModel), engine->face_count, elapsed);
  }
  if (result != kOk) {
    engine->detection_reinit = video ? 0 : reinit;
    qnvJPrintf("Face detect Error! res=%d, time= %-6dms\n", result, elapsed);
  }

  if (pFaces) {
    pFaces->lFaceNum = engine->face_count;
    for (int32_t i = 0; i < engine->face_count; ++i) {
      std::copy_n(engine->rect[i], 4, pFaces->rcFace[i]);
      pFaces->lRoll[i] = engine->roll[i];
    }
  }
  if (result != kOk) {
    // The tracking engine is dropped and made again by the next video frame.
    QFT_UninitialFaceEngine(engine->memory, &engine->tracker, &engine->tracked);
    qnvJPrintf("Error: %s=%d!!!\n", "QNV_FaceDetect", result);
  }
  return result;
}

}  // extern "C"
