// The colour model of every confirmed track: a histogram of the inner face and a face-likelihood histogram (0..255
// per bin) against a ring around the face, rebuilt every frame; and the follow-up state the first tracks start.
#pragma once

#include <cstdint>

#include "face_detect/tracking/colour_bins.h"
#include "face_detect/tracking/context.h"

namespace portiva::face_detect {

// 0, or 1 when the last new confirmed track of the frame found no free histogram slot.
int32_t HistogramMaintenance(QMFPQF_CTX* ctx, QMFPQF_TRACKS* tracks);

// For each of the n bins with b = (k bg) >> 10 and f = face: bg = 0 when f <= b, else the ratio of f to b; returns
// the largest value stored.
int32_t UpdateHistogramNor(int32_t n, int32_t k, int32_t* bg, const int32_t* face);
// ratio = (ratio s) >> 11; P becomes the mean of P and ratio (blend) or ratio.
void UpdateHistogramPro(int32_t s, int32_t n, int32_t k, int32_t* ratio, int32_t* likelihood, int32_t blend);

// The inner face rectangle of a track (view coordinates L, T, R, B) for its cascade and the orientation code, before
// clipping.
void InnerFaceRect(const int32_t* face, int32_t cascade, int32_t orientCode, int32_t* inner);

}  // namespace portiva::face_detect
