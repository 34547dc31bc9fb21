// Smoothing of the tracks updated in a frame, and the faces the frame reports.
#pragma once

#include "face_detect/tracking/context.h"

namespace portiva::face_detect {

// Smooths every track detected this frame (plState 1 becomes 2), then writes the confirmed tracks as faces into
// res: a dead band keeps a steady face's rectangle exactly, small-face detections are reported 1.3 times larger,
// faces more than half outside the tracking area are dropped, and at most lOutNumber faces are kept.
void fpqf_qfExpSmooth(QFT_FACERES* res, QMFPQF_TRACKS* tracks, const QMFPQF_CTX* ctx);

}  // namespace portiva::face_detect
