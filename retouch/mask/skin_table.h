// The skin likelihood of a colour, from the skin extraction's compiled-in table ([Y >> 4][U >> 1][V >> 1]).
#pragma once

#include <cstdint>

#include "skin_extract/tables/skin_likelihood.h"

namespace portiva::retouch {

inline uint32_t SkinWeightOf(uint32_t y, uint32_t u, uint32_t v) { return skin::SkinLikelihood(y, u, v); }

}  // namespace portiva::retouch
