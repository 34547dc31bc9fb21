// The compiled-in skin-likelihood table, shared by the skin extraction and the skin retouch component.
//
// Format of skin_likelihood.bin: 262,144 bytes, 16 luma slices of 128 x 128 chroma cells; the byte of a full-range
// BT.601 colour (Y, U, V) lies at (Y >> 4) * 16384 + (U >> 1) * 128 + (V >> 1). Each byte is a skin likelihood,
// 0 not skin to 255 certainly skin. A slice holds one lobe along the line from gray toward the cheek colours of its
// luma, 255 at its core. Remade by tools/tables/skin_likelihood from the training faces.
#pragma once

#include <cstdint>

namespace portiva::skin {

inline constexpr uint32_t kSkinTableBytes = 262144;

// The likelihood of one colour (0 everywhere when the library was built without the table).
uint8_t SkinLikelihood(uint32_t y, uint32_t u, uint32_t v);

// The whole table, or null when the library was built without it.
const uint8_t* SkinTable();

}  // namespace portiva::skin
