// Tone stretch of dark detection images: a fixed sigmoid curve, or a logarithmic stretch of the image's own range.
#pragma once

#include <cstdint>

#include "portiva/face_detect_kernels.h"

namespace portiva::face_detect {

// trunc(2^20 ln(1 + i)), i = 0..255.
extern const int32_t fpqf_qfLogTab[256];
// A curve that rises steeply from 0 and flattens toward 194.
extern const uint8_t sigmoidTable[256];

// The tone table of the log stretch over the range [minLog, maxLog] of the image's fpqf_qfLogTab values; an empty
// image maps everything to 0.
void BuildLogStretchTable(int32_t minLog, int32_t maxLog, bool empty, int32_t* table);

// Maps src into dst (which may be src): mode 1 through sigmoidTable, any other mode by the log stretch of src's
// range. table is scratch for 256 entries.
void LogTransform(const qfImage* src, qfImage* dst, int32_t* table, int32_t mode);

}  // namespace portiva::face_detect
