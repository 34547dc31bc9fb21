// The top engine: one PortivaEngine per camera stream over a preview framework engine, a temporary framework engine
// on a private pool for every capture, and four sliders turned into feature parameters. Every method holds the
// object's mutex for its whole run, so calls on one handle run one at a time.
#pragma once

#include <cstdint>
#include <mutex>

#include "portiva/beauty_engine.h"
#include "portiva/framework.h"

namespace portiva::framework {

class PortivaEngine {
 public:
  PortivaEngine() = default;
  PortivaEngine(const PortivaEngine&) = delete;
  PortivaEngine& operator=(const PortivaEngine&) = delete;
  ~PortivaEngine() { Uninit(); }

  // Checks and copies the parameters and makes the preview engine; 0, 2 or the framework's code.
  int32_t Init(const QDE_PARAMETERS* params);
  // The preview road: faces, key points (when `key_points` is given), the reset, then the sliders' effects.
  int32_t Process(const QSVL_OFFSCREEN* source, QDE_PROCESS_RESULT* result, QNV_POINTS* key_points);
  // The key-point road: mode 0 the preview engine, mode 1 a temporary still engine, any other mode no faces.
  int32_t Process(int32_t mode, const QSVL_OFFSCREEN* source, int32_t* face_count, QNV_POINTS* key_points);
  // The capture road on a temporary engine, over a pool laid on a block of its own that it gives back before it
  // returns; `result` and `key_points` may be null.
  int32_t BeautyForCapture(const QSVL_OFFSCREEN* source, QSVL_OFFSCREEN* target, QDE_PROCESS_RESULT* result,
                           QNV_POINTS* key_points);
  void GetProperty(QDE_PROPERTY* property);
  void SetProperty(const QDE_PROPERTY* property);
  const char* GetVersion();
  // Drives the simple beauty interface on an empty image descriptor: 1,000 preview rounds of detection, landmarks,
  // soften and shaping, then one still round. Nothing calls it; it answers QTV_Create's code when that fails, else
  // QTV_Release's.
  int32_t Test_NewAPI();

 private:
  // The preview engine on the system heap, with the no-outline switch and the preview face limit.
  int32_t Init_QNV();
  void Release_QNV();
  // Frees the parameter copy and the version text and releases the preview engine.
  void Uninit();
  // No engine, no parameter copy, no version text.
  void Reset();
  static int32_t DetectAndLocate(QNV_HANDLE engine, const QSVL_OFFSCREEN* source, int32_t model, int32_t scale,
                                 QNV_FACERECT* faces, QNV_POINTS* outlines);
  // Detection, landmarks, key points and the reset on `engine`; the faces go into `result` when it is given. The
  // reset's result.
  static int32_t FaceDetect(QNV_HANDLE engine, const QSVL_OFFSCREEN* source, int32_t model, int32_t scale,
                            QNV_FACERECT* faces, QNV_POINTS* key_points, QNV_PARAM* param, QDE_PROCESS_RESULT* result);
  // The sliders into `param`, then QNV_Process from the source into the result record's output image.
  int32_t FaceBeauty(const QSVL_OFFSCREEN* source, QNV_PARAM* param, QDE_PROCESS_RESULT* result);
  void SetSliders(QNV_PARAM* param, int32_t soften_level) const;

  QNV_HANDLE preview_ = nullptr;
  QDE_PARAMETERS* params_ = nullptr;
  char* version_ = nullptr;
  QDE_PROPERTY property_{};
  int32_t max_preview_faces_ = 1;
  int32_t max_capture_faces_ = 1;
  int32_t no_outline_ = 0;
  std::mutex mutex_;
};

}  // namespace portiva::framework
