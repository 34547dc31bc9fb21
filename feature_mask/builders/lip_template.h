// The template lip builder, shared by the lip and mouth masks and the point-driven lip builder.
#pragma once

#include <cstdint>

#include "portiva/feature_mask_kernels.h"

namespace portiva::feature_mask {

// What the builder makes of the template: the lip mask closes the template's opening for the pieces and cuts the
// opening back out afterwards; the lip line carries the template's own opening and trims without restoring.
enum class LipUse { kLipMask, kLipLine };

// Lip points p (six, P4 and P5 written when flag != 0), a template plane and its six key points t. Creates `out`;
// 0 with no mask when the points span no area.
int32_t CreateLipMaskByTemplate(hMemMgr mem, int32_t* p, qfmAreaMask* out, const qfmMask& tpl, const int32_t* t,
                                int32_t flag, LipUse use = LipUse::kLipMask);

}  // namespace portiva::feature_mask
