/*
 * Looks up a colour's skin likelihood in an embedded byte table; a table of the wrong size counts
 * as absent and reads as 0.
 */
#include "skin_extract/tables/skin_likelihood.h"

#include "core/embedded_table.h"

PORTIVA_EMBEDDED_TABLE(portiva_skin_likelihood);

namespace portiva::skin {

const uint8_t* SkinTable() {
  const core::Bytes bytes = PORTIVA_TABLE_BYTES(portiva_skin_likelihood);
  return bytes.size == kSkinTableBytes ? bytes.data : nullptr;
}

uint8_t SkinLikelihood(uint32_t y, uint32_t u, uint32_t v) {
  const uint8_t* table = SkinTable();
  if (table == nullptr) return 0;
  // (130, 110, 150) reads byte 8 * 16384 + 55 * 128 + 75 = 138187.
  return table[((y & 0xFF) >> 4) * 16384 + ((u & 0xFF) >> 1) * 128 + ((v & 0xFF) >> 1)];
}

}  // namespace portiva::skin
