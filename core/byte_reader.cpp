/*
 * Moves one shared offset through the buffer: the typed reads assemble their values from the bytes
 * Take hands out and yield 0 when it gives none.
 */
#include "core/byte_reader.h"

#include <cstring>

namespace portiva::core {

const uint8_t* ByteReader::Take(size_t n) {
  // Comparing n with the bytes left, rather than offset_ + n with the size, cannot wrap for a huge
  // n.
  if (!ok_ || n > size_ - offset_) {
    ok_ = false;
    return nullptr;
  }
  const uint8_t* at = data_ + offset_;
  offset_ += n;
  return at;
}

bool ByteReader::Read(void* destination, size_t n) {
  const uint8_t* at = Take(n);
  if (!at) return false;
  if (n) std::memcpy(destination, at, n);
  return true;
}

uint8_t ByteReader::U8() {
  const uint8_t* at = Take(1);
  return at ? at[0] : 0;
}

uint16_t ByteReader::U16() {
  const uint8_t* at = Take(2);
  return at ? static_cast<uint16_t>(at[0] | at[1] << 8) : 0;
}

uint32_t ByteReader::U32() {
  const uint8_t* at = Take(4);
  if (!at) return 0;
  return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 | static_cast<uint32_t>(at[2]) << 16 |
         static_cast<uint32_t>(at[3]) << 24;
}

float ByteReader::F32() {
  const uint32_t bits = U32();
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

}  // namespace portiva::core
