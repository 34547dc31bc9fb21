// Block storages, growable sequences over them, the union-find partition of a sequence, and the bump allocator that
// holds each engine's fixed workspace. Both face engines keep their variable-length data here: candidate windows,
// groups, labels and known faces.
//
// A storage hands out space from equal-size blocks (fpqf_qfAlloc blocks of the caller's memory handle). A child
// storage borrows its blocks from its parent and gives them back on release, so that a frame's root storage recycles
// them scan after scan. A sequence lives in a storage and dies with it; clearing a sequence keeps its runs for its own
// reuse. Everything here belongs to one thread at a time.
//
// Record sizes follow the pointer width; callers pass header sizes of at least kSeqHeaderMin (56, the 32-bit size of
// a sequence header) and get at least the real record.
#pragma once

#include <cstdint>

#include "portiva/memory.h"

struct qfMemBlock {
  qfMemBlock* prev;
  qfMemBlock* next;
};

struct qfMemStorage {
  uint32_t signature;  // kStorageSignature
  qfMemBlock* bottom;  // first block of the chain
  qfMemBlock* top;     // block currently handed out
  qfMemStorage* parent;
  int32_t blockSize;  // bytes, a multiple of 8
  int32_t freeSpace;  // bytes still free at the end of the top block, a multiple of 8
};

// A run of elements inside a storage; the runs of a sequence form a ring.
struct qfSeqBlock {
  qfSeqBlock* prev;
  qfSeqBlock* next;
  int32_t startIndex;  // index of its first element in the sequence
  int32_t count;       // elements in it (byte size while it waits on the free list)
  uint8_t* data;       // first element, 8-aligned, right after the header
};

struct qfSeq {
  uint32_t flags;  // kSeqSignature | the low 16 bits of the creation flags
  int32_t headerSize;
  void* links[4];  // zeroed, unused
  int32_t total;
  int32_t elemSize;
  uint8_t* blockMax;   // end of the current run's element area
  uint8_t* ptr;        // where the next element goes
  int32_t deltaElems;  // growth step in elements
  qfMemStorage* storage;
  qfSeqBlock* freeBlocks;  // runs emptied by clearing, reused first
  qfSeqBlock* first;       // ring of runs; first->prev is the last
};

struct qfSeqWriter {
  int32_t headerSize;
  qfSeq* seq;
  qfSeqBlock* block;
  uint8_t* ptr;
  uint8_t* blockMin;
  uint8_t* blockMax;
};

struct qfSeqReader {
  int32_t headerSize;
  qfSeq* seq;
  qfSeqBlock* block;
  uint8_t* ptr;
  uint8_t* blockMin;
  uint8_t* blockMax;
  int32_t deltaIndex;  // start index of the block
  uint8_t* prevElem;   // the last element of the sequence
};

// The bump allocator of an engine's workspace.
struct qfMemManager {
  uint8_t* base;  // start of the area, right after the header
  hMemMgr mem;    // the owner's memory handle
  int32_t used;
  int32_t capacity;
  void* fallback;  // chain of blocks taken from the pool when the area was full; freed with the manager
};

namespace portiva::face_detect {

inline constexpr uint32_t kStorageSignature = 0x42890000u;
inline constexpr uint32_t kSeqSignature = 0x42990000u;
inline constexpr int32_t kDefaultBlockSize = 8064;
inline constexpr int32_t kSeqHeaderMin = 56;

// Storages.
qfMemStorage* fpqf_qfCreateMemStorage(int32_t blockSize, hMemMgr mem);
qfMemStorage* fpqf_qfCreateChildMemStorage(qfMemStorage* parent, hMemMgr mem);
// 2 for a null pointer; otherwise frees (root) or hands back (child) every block, frees the record, clears *storage
// and returns 0.
int32_t fpqf_qfReleaseMemStorage(qfMemStorage** storage, hMemMgr mem);
uint8_t* fpqf_qfStorageTake(qfMemStorage* storage, int32_t size, hMemMgr mem);
// 0, 2 for a null storage, 4 when no block can be had.
int32_t fpqf_qfStorageNextBlock(qfMemStorage* storage, hMemMgr mem);

// Sequences.
qfSeq* fpqf_qfCreateSeq(uint32_t flags, int32_t headerSize, int32_t elemSize, qfMemStorage* storage, hMemMgr mem);
uint8_t* fpqf_qfSeqPush(qfSeq* seq, const void* element, hMemMgr mem);
uint8_t* fpqf_qfGetSeqElem(const qfSeq* seq, int32_t index, qfSeqBlock** block);
void fpqf_qfClearSeq(qfSeq* seq);
// 1 when the sequence has room for at least one more element, 0 on failure.
int32_t fpqf_qfSeqAddBlock(qfSeq* seq, hMemMgr mem);
int32_t fpqf_qfSeqWriterFlush(qfSeqWriter* writer);
qfSeq* fpqf_qfSeqWriterClose(qfSeqWriter* writer);
int32_t fpqf_qfSeqReaderOpen(qfSeq* seq, qfSeqReader* reader);

// Non-zero when a and b belong to one class.
using qfPartitionPredicate = uint32_t (*)(const void* a, const void* b, void* userdata);
// Splits the elements into classes (every ordered pair of distinct elements is tested) and returns their number;
// *labels gets one i32 label per element, classes numbered in order of first appearance, -1 for an element skipped
// by skipNegative (its first i32 negative). Labels come from `storage`, or from the sequence's own when null.
int32_t fpqf_qfPartitionSeq(hMemMgr mem, qfSeq* seq, qfMemStorage* storage, qfSeq** labels,
                            qfPartitionPredicate predicate, void* userdata, int32_t skipNegative);

// Calls fn(element) for every element in order.
template <class Fn>
void ForEachSeqElem(const qfSeq* seq, Fn&& fn) {
  if (seq == nullptr || seq->first == nullptr) return;
  const qfSeqBlock* block = seq->first;
  do {
    uint8_t* element = block->data;
    for (int32_t i = 0; i < block->count; ++i, element += seq->elemSize) fn(element);
    block = block->next;
  } while (block != seq->first);
}

// Rounding of every slice: slices hold pointers, so 8 bytes on every target.
inline constexpr int32_t kSliceAlign = 8;
constexpr int32_t SliceBytes(int32_t size) { return (size + kSliceAlign - 1) & ~(kSliceAlign - 1); }

qfMemManager* fpqf_qfCreateMemManager(int32_t size, hMemMgr mem);
// A slice of `size` bytes (rounded to kSliceAlign); beyond the capacity a block of the owner's pool, which the
// manager frees with itself. A null manager takes an fpqf_qfAlloc block of the system heap.
void* fpqf_qfAllocMem(int32_t size, qfMemManager* manager);
void fpqf_qfDestroyMemManager(qfMemManager** manager);

}  // namespace portiva::face_detect
