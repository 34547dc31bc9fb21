// Reading cascade tables in place and taking record blocks from a pool: the two loaders' shared footing.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "portiva/memory.h"

namespace portiva::face_detect {

// The words at `byteOffset` of a table. Tables are little-endian and 4-byte aligned, as the embedded ones are.
template <class T>
const T* WordsAt(const void* table, size_t byteOffset) {
  return static_cast<const T*>(static_cast<const void*>(static_cast<const uint8_t*>(table) + byteOffset));
}

// An uninitialised array of `count` (at least one) elements from `mem`; null when it has no room.
template <class T>
T* AllocateArray(hMemMgr mem, size_t count) {
  return static_cast<T*>(MMemAlloc(mem, static_cast<uint32_t>(std::max<size_t>(count, 1) * sizeof(T))));
}

}  // namespace portiva::face_detect
