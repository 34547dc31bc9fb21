// The effect levels and switches of a context. No setter clamps: levels are read when an effect runs.
#include "retouch/context/context.h"

using namespace portiva::retouch;

extern "C" {

// Stores effect settings in the context without running anything, so a change shows when an effect
// next reads it. The setters fall into three kinds: some store what they get and return a status,
// some return the value they replace, and some take a negative level to mean that the present one
// stays. The edge-line switch is the exception, as it goes to a process-wide atomic.
PORTIVA_API int32_t QMR_SetAutoSkinToneParam(QMR_HANDLE hHandle, int32_t lLevel1, int32_t lLevel2, int32_t lLevel3,
                                             int32_t lPathSwitch, int32_t lMaskSwitch) {
  if (hHandle == nullptr) return kNullArgument;
  hHandle->auto_tone[0] = lLevel1;
  hHandle->auto_tone[1] = lLevel2;
  hHandle->auto_tone[2] = lLevel3;
  hHandle->auto_tone_path = lPathSwitch;
  hHandle->auto_tone_mask = lMaskSwitch;
  return kOk;
}

PORTIVA_API int32_t QMR_EnableMultiThread(QMR_HANDLE hHandle, int32_t bEnable) {
  if (hHandle == nullptr) return kNullArgument;
  hHandle->multithread = bEnable;
  return kOk;
}

PORTIVA_API int32_t QMR_SetFoundationModel(QMR_HANDLE hHandle, int32_t lModel) {
  if (hHandle == nullptr) return kNullArgument;
  hHandle->foundation_model = lModel;
  return kOk;
}

// Returns the level it replaces, not a status; on a fresh context that is 50.
PORTIVA_API int32_t QMR_SetSoftenLevel(QMR_HANDLE hHandle, int32_t lLevel) {
  if (hHandle == nullptr) return kNullArgument;
  const int32_t previous = hHandle->soften;
  hHandle->soften = lLevel;
  return previous;
}

// The two levels are tested apart, so (-1, 30) changes ruddy and leaves white alone.
PORTIVA_API int32_t QMR_SetSoftenWhiteLevel(QMR_HANDLE hHandle, int32_t lWhite, int32_t lRuddy) {
  if (hHandle == nullptr) return kNullArgument;
  if (lWhite >= 0) hHandle->white = lWhite;
  if (lRuddy >= 0) hHandle->ruddy = lRuddy;
  return kOk;
}

// Writes the same field as QMR_SetSoftenWhiteLevel, but stores a negative level too and returns
// the old one.
PORTIVA_API int32_t QMR_SetSkinWhiteLevel(QMR_HANDLE hHandle, int32_t lWhite) {
  if (hHandle == nullptr) return kNullArgument;
  const int32_t previous = hHandle->white;
  hHandle->white = lWhite;
  return previous;
}

PORTIVA_API int32_t QMR_SetSoftenBlackLevel(QMR_HANDLE hHandle, int32_t lLevel) {
  if (hHandle == nullptr) return kNullArgument;
  if (lLevel >= 0) hHandle->black = lLevel;
  return kOk;
}

// A negative level keeps the old level, yet the colour is stored in either case.
PORTIVA_API int32_t QMR_SetSoftenFoundationParam(QMR_HANDLE hHandle, int32_t lLevel, uint32_t u32Colour) {
  if (hHandle == nullptr) return kNullArgument;
  if (lLevel >= 0) hHandle->foundation = lLevel;
  hHandle->foundation_colour = u32Colour;
  return kOk;
}

PORTIVA_API int32_t QMR_SetSoftenContrastLevel(QMR_HANDLE hHandle, int32_t lLevel) {
  if (hHandle == nullptr) return kNullArgument;
  if (lLevel >= 0) hHandle->contrast = lLevel;
  return kOk;
}

PORTIVA_API int32_t QMR_SetSoftenModel(QMR_HANDLE hHandle, uint32_t u32Model) {
  if (hHandle == nullptr) return kNullArgument;
  const uint32_t previous = hHandle->soften_model;
  hHandle->soften_model = u32Model;
  return static_cast<int32_t>(previous);
}

// The handle is ignored, so null is accepted. MR31FLT_NL loads the flag once per call, so a level
// already being filtered keeps the setting it began with.
PORTIVA_API int32_t QMR_EnableEdgeLineFix(QMR_HANDLE /*hHandle*/, int32_t bEnable) {
  g_bMR31EdgeLineFix.store(bEnable, std::memory_order_relaxed);
  return kOk;
}

}  // extern "C"
