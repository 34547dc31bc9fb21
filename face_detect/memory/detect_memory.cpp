// Detection memory: 32-byte aligned blocks over the caller's pool, and image headers carved from an engine's bump
// allocator.
#include <cstddef>
#include <cstdint>

#include "face_detect/tracking/mem_storage.h"
#include "portiva/face_detect_kernels.h"
#include "portiva/memory.h"

namespace {

constexpr uint32_t kLargestBlock = 0x40000000u;
constexpr uintptr_t kBlockAlign = 32;

// Bytes per row: the row's bits rounded up to whole 32-bit words, in 64 bits (a host's wide row wrapped 32).
uint64_t RowBytes(int32_t width, uint32_t depth, int32_t channels) {
  const uint64_t bits = uint64_t{depth & 0x7FFFFFFFu} * static_cast<uint64_t>(width) * static_cast<uint64_t>(channels);
  return ((bits + 31u) >> 5) * 4u;
}

qfImage* FillHeader(void* block, int32_t width, int32_t height, uint32_t depth, int32_t channels, uint8_t* data) {
  auto* image = static_cast<qfImage*>(block);
  image->headerSize = 28;
  image->width = width;
  image->height = height;
  image->depth = depth;
  image->channels = channels;
  image->widthStep = static_cast<int32_t>(RowBytes(width, depth, channels));
  image->data = data;
  return image;
}

// The header's share of a one-block image, kept a multiple of 8 so that the pixels start aligned.
constexpr int32_t kHeaderBytes = static_cast<int32_t>((sizeof(qfImage) + 7) & ~size_t{7});

}  // namespace

void* fpqf_qfAlloc(uint32_t size, hMemMgr mem) {
  if (size > kLargestBlock) return nullptr;
  const uint32_t margin = size < 4096 ? 32u : 64u;
  auto* raw = static_cast<uint8_t*>(MMemAlloc(mem, size + 8u + margin));
  if (raw == nullptr) return nullptr;
  // The caller's area starts on a 32-byte boundary between 9 and 40 bytes in; the pool's address sits just before.
  const auto address = (reinterpret_cast<uintptr_t>(raw) + 40u) & ~(kBlockAlign - 1);
  auto* block = reinterpret_cast<uint8_t*>(address);
  void* rawWord = raw;
  static_assert(sizeof(void*) <= 8, "the word before a block holds one pointer");
  *reinterpret_cast<void**>(static_cast<void*>(block - sizeof(void*))) = rawWord;
  return block;
}

void fpqf_qfFree(void** block, hMemMgr mem) {
  if (block == nullptr || *block == nullptr) return;
  if ((reinterpret_cast<uintptr_t>(*block) & (kBlockAlign - 1)) != 0) return;
  auto* start = static_cast<uint8_t*>(*block);
  void* raw = *reinterpret_cast<void**>(static_cast<void*>(start - sizeof(void*)));
  *block = nullptr;
  MMemFree(mem, raw);
}

qfImage* fpqf_qfCreateImage(int32_t width, int32_t height, uint32_t depth, int32_t channels, qfMemManager* allocator) {
  // The block's bytes in 64 bits: in 32 the row's bits or the rows' bytes wrapped for a host's wild size, to a small
  // block under a header that claims the whole geometry. A negative size, or a block the allocator's sizes cannot
  // hold, is refused.
  if (width < 0 || height < 0 || channels < 0) return nullptr;
  const uint64_t rowBytes = RowBytes(width, depth, channels);
  const uint64_t bytes = kHeaderBytes + rowBytes * static_cast<uint64_t>(height);
  if (rowBytes > INT32_MAX || bytes > INT32_MAX) return nullptr;
  auto* block = static_cast<uint8_t*>(portiva::face_detect::fpqf_qfAllocMem(static_cast<int32_t>(bytes), allocator));
  if (block == nullptr) return nullptr;
  return FillHeader(block, width, height, depth, channels, block + kHeaderBytes);
}

qfImage* fpqf_qfCreateImageHeader(int32_t width, int32_t height, uint32_t depth, int32_t channels, uint8_t* data,
                                  qfMemManager* allocator) {
  void* block = portiva::face_detect::fpqf_qfAllocMem(kHeaderBytes, allocator);
  if (block == nullptr) return nullptr;
  return FillHeader(block, width, height, depth, channels, data);
}
