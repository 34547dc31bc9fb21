// The caller's image as the retouch and feature-mask components read it, without copying pixels.
#pragma once

#include "portiva/feature_mask.h"
#include "portiva/offscreen.h"
#include "portiva/retouch.h"

namespace portiva::framework {

struct Engine;

// The retouch image: packed layouts in single-buffer form, planar ones with all four planes; format number 0 and no
// planes for a layout the retouch component does not take, and for a null image.
QMR_IMAGE Img2WorkImg(const QSVL_OFFSCREEN* image);
// The descriptor with its format re-coded for the feature masks; other codes stay. Zeroed for a null image.
QSVL_OFFSCREEN FeatureMaskImageOf(const QSVL_OFFSCREEN* image);

// Every current face with its outline handed to the retouch context of slot 0, over `image`; the engine keeps the
// three as the context's (RetouchFaces), and the context drops the skin masks it kept. -2 without a context, else the
// context's code.
int32_t HandFacesToRetouch(Engine* engine, const QMR_IMAGE& image);
// The context's faces and image handed to it again as it was last handed them, whatever was detected since: it keeps
// what it works on and drops its skin masks. The codes of HandFacesToRetouch.
int32_t HandFacesToRetouchAgain(Engine* engine);

}  // namespace portiva::framework
