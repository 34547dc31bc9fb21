// Tables compiled into the library as binary files (each component's tables/ folder, linked by
// portiva_embed_table in its CMakeLists.txt). Declare one at namespace scope in the file that reads it:
//
//   PORTIVA_EMBEDDED_TABLE(portiva_gradient_angles);
//   ...
//   const core::Bytes angles = PORTIVA_TABLE_BYTES(portiva_gradient_angles);
//
// The bytes are little-endian and only 16-byte aligned at their start; read them with ByteReader or memcpy.
#pragma once

#include <cstddef>
#include <cstdint>

namespace portiva::core {

struct Bytes {
  const uint8_t* data = nullptr;
  size_t size = 0;
};

}  // namespace portiva::core

#define PORTIVA_EMBEDDED_TABLE(symbol) extern "C" const uint8_t symbol[], symbol##_end[]
#define PORTIVA_TABLE_BYTES(symbol) (::portiva::core::Bytes{symbol, static_cast<size_t>(symbol##_end - symbol)})
