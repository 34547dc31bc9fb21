// Versions: the framework's own record, the component records it hands out, and the creation report.
#include "framework/engine/versions.h"

#include "framework/engine/engine.h"
#include "portiva/face_detect.h"
#include "portiva/feature_mask.h"
#include "portiva/framework.h"
#include "portiva/landmark.h"
#include "portiva/reshape.h"
#include "portiva/retouch.h"

namespace portiva::framework {
namespace {

constexpr QVERSION kFrameworkVersion = {
    1, 0, 0, 1, "Portiva framework 1.0.0.1", "12/28/2026", "Portiva face beautification framework"};

// The landmark tracker and the tracking engine carry their texts inline; the record points at them, and the
// records they come from are constant, so one conversion serves the life of the process.
template <class Inline>
QVERSION PointAt(const Inline* record) {
  if (!record) return QVERSION{};
  return {record->lCodebase, record->lMajor,    record->lMinor,   record->lBuild,
          record->Version,   record->BuildDate, record->CopyRight};
}

const QVERSION& ReshapingVersion() {
  // Filled once (thread-safe static initialisation): engines on two threads may ask at the same time.
  static const QVERSION version = [] {
    QVERSION v{};
    KLV_GetVersion(&v);
    return v;
  }();
  return version;
}

const char* TextOf(void (*getter)(QVERSION*)) {
  QVERSION v{};
  getter(&v);
  return v.pcVersion ? v.pcVersion : "";
}
const char* TextOf(const QVERSION* version) { return version && version->pcVersion ? version->pcVersion : ""; }

}  // namespace

const QVERSION& FrameworkVersion() { return kFrameworkVersion; }

void LogComponentVersions() {
  qnvJPrintf("Nivelle - %s\n", kFrameworkVersion.pcVersion);
  const FOT_VERSION* landmarks = FOT_GetVersion();
  const QMFPQF_VERSION* tracking = Quorvel_Face_Tracking_GetVersion();
  qnvJPrintf("%s\n", TextOf(Quorvel_Face_Detection_GetVersion()));
  qnvJPrintf("%s\n", tracking ? tracking->Version : "");
  qnvJPrintf("%s\n", landmarks ? landmarks->Version : "");
  qnvJPrintf("%s\n", TextOf(QMR_GetSkinMaskVersion()));
  qnvJPrintf("%s\n", TextOf(QMR_GetMarunaVersion()));
  qnvJPrintf("%s\n", TextOf(QFM_GetCommonVersion()));
  qnvJPrintf("%s\n", TextOf(&ReshapingVersion()));
  qnvJPrintf("%s\n", TextOf(QMR_GetEyeBrightVersion()));
  qnvJPrintf("%s\n", TextOf(QMR_GetSkinSoftenVersion()));
  qnvJPrintf("%s\n", TextOf(QMR_GetFastSkinSoftenVersion()));
  qnvJPrintf("%s\n", TextOf(QMR_GetSkinBrightVersion()));
  qnvJPrintf("%s\n", TextOf(QMR_GetFoundationVersion()));
  qnvJPrintf("%s\n", TextOf(QMR_GetSkinBronzerVersion()));
  qnvJPrintf("%s\n", TextOf(KLV_GetTZoneHighLightVersion));
  qnvJPrintf("%s\n", TextOf(KLV_GetEyeEnlargementVersion));
  qnvJPrintf("%s\n", TextOf(KLV_GetSmileDefineVersion));
  qnvJPrintf("%s\n", TextOf(KLV_GetCheekLiftVersion));
  qnvJPrintf("%s\n", TextOf(KLV_GetSlenderFaceVersion));
}

}  // namespace portiva::framework

namespace fw = portiva::framework;

extern "C" {

const QVERSION* QNV_GetIntegrateVersion(QNV_HANDLE /*hHandle*/) { return &fw::FrameworkVersion(); }

const QVERSION* QNV_GetConfigVersion(QNV_HANDLE hHandle) {
  const fw::Engine* engine = fw::EngineOf(hHandle);
  if (!engine) return nullptr;
  // One record per thread, so that engines on two threads never rewrite each other's text pointer.
  thread_local QVERSION version{};
  version.pcVersion = engine->style_name;
  return &version;
}

const QVERSION* QNV_GetKelvoVersion(void) { return &fw::ReshapingVersion(); }
const QVERSION* QNV_GetFaceDetectionVersion(void) { return Quorvel_Face_Detection_GetVersion(); }
const QVERSION* QNV_GetFaceMakeupVersion(void) { return QFM_GetCommonVersion(); }
const QVERSION* QNV_GetFaceMaskVersion(void) { return QMR_GetSkinMaskVersion(); }
const QVERSION* QNV_GetMarunaVersion(void) { return QMR_GetMarunaVersion(); }

const QVERSION* QNV_GetOutlineVersion(void) {
  static const QVERSION version = fw::PointAt(FOT_GetVersion());
  return &version;
}

const QVERSION* QNV_GetFaceTrackingVersion(void) {
  static const QVERSION version = fw::PointAt(Quorvel_Face_Tracking_GetVersion());
  return &version;
}

}  // extern "C"
