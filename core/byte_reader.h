// ByteReader: bounds-checked little-endian reads from a table or a host's blob.
//
// Every read past the end fails, and once a read failed every later one does too, so a parser reads a whole record
// and checks ok() once.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/embedded_table.h"

namespace portiva::core {

class ByteReader {
 public:
  ByteReader(const uint8_t* data, size_t size) : data_(data), size_(data ? size : 0) {}
  explicit ByteReader(Bytes bytes) : ByteReader(bytes.data, bytes.size) {}

  bool ok() const { return ok_; }
  size_t offset() const { return offset_; }
  size_t remaining() const { return ok_ ? size_ - offset_ : 0; }

  uint8_t U8();
  uint16_t U16();
  uint32_t U32();
  int8_t I8() { return static_cast<int8_t>(U8()); }
  int16_t I16() { return static_cast<int16_t>(U16()); }
  int32_t I32() { return static_cast<int32_t>(U32()); }
  float F32();

  // Copies n bytes out; on failure the destination is left untouched.
  bool Read(void* destination, size_t n);
  // Points at the next n bytes and steps over them; null on failure.
  const uint8_t* Take(size_t n);
  bool Skip(size_t n) { return Take(n) != nullptr || n == 0; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t offset_ = 0;
  bool ok_ = true;
};

}  // namespace portiva::core
