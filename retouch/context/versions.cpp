// The version records of the skin retouch effects.
#include "portiva/retouch.h"
#include "portiva/skin_extract.h"

namespace {

// Holds one constant version record per effect and hands out pointers to them. The records have
// static storage, so a caller may keep a pointer for as long as the library is loaded and must not
// free it. The skin mask's version is the exception, since it is asked of the extractor.
constexpr const char* kBuildDate = "12/28/2026";
constexpr const char* kNotice = "Portiva skin retouch";

constexpr QVERSION kSkinSoften = {1, 3, 0, 1, "Portiva still skin soften 1.3.0.1", kBuildDate, kNotice};
constexpr QVERSION kFastSkinSoften = {1, 2, 0, 1, "Portiva video skin soften 1.2.0.1", kBuildDate, kNotice};
constexpr QVERSION kFoundation = {1, 1, 0, 1, "Portiva foundation 1.1.0.1", kBuildDate, kNotice};
constexpr QVERSION kSkinBright = {1, 1, 0, 1, "Portiva skin brightening 1.1.0.1", kBuildDate, kNotice};
constexpr QVERSION kSkinBronzer = {1, 0, 0, 1, "Portiva suntan 1.0.0.1", kBuildDate, kNotice};
constexpr QVERSION kRetouch = {1, 4, 0, 1, "Portiva skin retouch 1.4.0.1", kBuildDate, kNotice};
constexpr QVERSION kAutoSkinTone = {1, 0, 0, 2, "Portiva auto skin tone 1.0.0.2", kBuildDate, kNotice};
constexpr QVERSION kEyeBright = {1, 0, 0, 3, "Portiva eye brightening 1.0.0.3", kBuildDate, kNotice};

}  // namespace

extern "C" {

PORTIVA_API const QVERSION* QMR_GetSkinSoftenVersion(void) { return &kSkinSoften; }
PORTIVA_API const QVERSION* QMR_GetFastSkinSoftenVersion(void) { return &kFastSkinSoften; }
PORTIVA_API const QVERSION* QMR_GetFoundationVersion(void) { return &kFoundation; }
PORTIVA_API const QVERSION* QMR_GetSkinBrightVersion(void) { return &kSkinBright; }
PORTIVA_API const QVERSION* QMR_GetSkinBronzerVersion(void) { return &kSkinBronzer; }
// Returns the record for the retouch as a whole, not for a single effect.
PORTIVA_API const QVERSION* QMR_GetMarunaVersion(void) { return &kRetouch; }
PORTIVA_API const QVERSION* QMR_GetSkinMaskVersion(void) { return QSE_GetVersion(); }
PORTIVA_API const QVERSION* QMR_GetAutoSkinToneVersion(void) { return &kAutoSkinTone; }
PORTIVA_API const QVERSION* QMR_GetEyeBrightVersion(void) { return &kEyeBright; }

}  // extern "C"
