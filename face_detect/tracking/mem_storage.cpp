/*
 * Provides arena storage and growable sequences on top of the memory pool, plus grouping of
 * sequence elements and a simple slice allocator. A storage is a chain of equal blocks filled from
 * the front; sequences take their headers and runs of elements from it and give nothing back one
 * by one, so their memory lives until the storage is released. A child storage borrows blocks from
 * its parent and returns them on release, which makes it the way to get temporary space. Pushing
 * never moves existing elements, and the grouping code relies on this by linking its nodes with
 * plain pointers.
 */
#include "face_detect/tracking/mem_storage.h"

#include <cstddef>
#include <cstring>

#include "portiva/face_detect_kernels.h"

namespace portiva::face_detect {
namespace {

constexpr int32_t AlignDown8(int64_t v) { return static_cast<int32_t>(v & ~int64_t{7}); }
constexpr int32_t AlignUp8(int32_t v) { return (v + 7) & ~7; }

constexpr int32_t kBlockHeader = AlignUp8(static_cast<int32_t>(sizeof(qfMemBlock)));
// A run's header, padded so that its elements start 8-aligned.
constexpr int32_t kRunHeader = AlignUp8(static_cast<int32_t>(sizeof(qfSeqBlock)));

// The largest single request a fresh block can serve.
int32_t UsableBytes(const qfMemStorage& storage) { return AlignDown8(storage.blockSize - kBlockHeader); }

// Free space is counted back from the block's end, so this is valid only while top is not null.
uint8_t* NextFreeByte(const qfMemStorage& storage) {
  return reinterpret_cast<uint8_t*>(storage.top) + storage.blockSize - storage.freeSpace;
}

// Expects that top has no successor, since the new block becomes the end of the chain. The rest of
// the old top is given up: freeSpace describes the top block only.
void LinkAfterTop(qfMemStorage* storage, qfMemBlock* block) {
  block->prev = storage->top;
  block->next = nullptr;
  if (storage->top != nullptr) {
    storage->top->next = block;
  } else {
    storage->bottom = block;
  }
  storage->top = block;
  storage->freeSpace = storage->blockSize - kBlockHeader;
}

// Detaches the parent's top block, which the parent has just made fresh; its top and free space stay as they were
// before the call.
qfMemBlock* BorrowFromParent(qfMemStorage* parent, hMemMgr mem) {
  // The parent must go on filling its old block after the loan, so its position is saved before
  // fpqf_qfStorageNextBlock moves it on. That call can itself borrow from a grandparent.
  qfMemBlock* savedTop = parent->top;
  const int32_t savedFree = parent->freeSpace;
  if (fpqf_qfStorageNextBlock(parent, mem) != 0) return nullptr;
  qfMemBlock* block = parent->top;
  if (block->prev != nullptr) {
    block->prev->next = block->next;
  } else {
    parent->bottom = block->next;
  }
  if (block->next != nullptr) block->next->prev = block->prev;
  // The parent had no other block, so it goes back to being empty and not to a top that is no
  // longer in its chain.
  if (parent->bottom == nullptr) {
    parent->top = nullptr;
    parent->freeSpace = 0;
  } else {
    parent->top = savedTop;
    parent->freeSpace = savedFree;
  }
  return block;
}

}  // namespace

qfMemStorage* fpqf_qfCreateMemStorage(int32_t blockSize, hMemMgr mem) {
  auto* storage = static_cast<qfMemStorage*>(fpqf_qfAlloc(sizeof(qfMemStorage), mem));
  if (storage == nullptr) return nullptr;
  std::memset(storage, 0, sizeof(*storage));
  storage->signature = kStorageSignature;
  // Rounding up to a multiple of 8 keeps block ends aligned, which the free-space arithmetic
  // builds on.
  storage->blockSize = blockSize < 1 ? kDefaultBlockSize : AlignUp8(blockSize);
  return storage;
}

qfMemStorage* fpqf_qfCreateChildMemStorage(qfMemStorage* parent, hMemMgr mem) {
  if (parent == nullptr) return nullptr;
  // Parent and child must have the same block size, because blocks move between them without a
  // size of their own being recorded.
  qfMemStorage* child = fpqf_qfCreateMemStorage(parent->blockSize, mem);
  if (child != nullptr) child->parent = parent;
  return child;
}

int32_t fpqf_qfStorageNextBlock(qfMemStorage* storage, hMemMgr mem) {
  if (storage == nullptr) return 2;
  // Blocks behind the top are spares, such as those a released child gave back, and are used
  // before new memory is asked for. Their contents count as free.
  if (storage->top != nullptr && storage->top->next != nullptr) {
    storage->top = storage->top->next;
    storage->freeSpace = storage->blockSize - kBlockHeader;
    return 0;
  }
  qfMemBlock* block = nullptr;
  if (storage->parent != nullptr) {
    block = BorrowFromParent(storage->parent, mem);
  } else {
    block = static_cast<qfMemBlock*>(fpqf_qfAlloc(static_cast<uint32_t>(storage->blockSize), mem));
  }
  if (block == nullptr) return 4;
  LinkAfterTop(storage, block);
  return 0;
}

// Bump allocation: hands out the next bytes of the top block, or of a new one if they do not fit.
// The memory is not cleared. Null means a negative size, a request larger than a block can hold,
// or no memory.
uint8_t* fpqf_qfStorageTake(qfMemStorage* storage, int32_t size, hMemMgr mem) {
  if (storage == nullptr || size < 0) return nullptr;
  if (storage->top == nullptr || storage->freeSpace < size) {
    if (size > UsableBytes(*storage)) return nullptr;
    if (fpqf_qfStorageNextBlock(storage, mem) != 0) return nullptr;
  }
  uint8_t* space = NextFreeByte(*storage);
  // Rounding the remainder down keeps the next address aligned: 104 free bytes less 10 leaves 94,
  // stored as 88.
  storage->freeSpace = AlignDown8(storage->freeSpace - size);
  return space;
}

// Frees a root storage's blocks, or returns a child's to its parent, and clears the caller's
// pointer. Everything allocated from the storage becomes invalid. A child has to be released
// before its parent, whose record is read and changed here.
int32_t fpqf_qfReleaseMemStorage(qfMemStorage** pStorage, hMemMgr mem) {
  if (pStorage == nullptr) return 2;
  qfMemStorage* storage = *pStorage;
  *pStorage = nullptr;
  if (storage == nullptr) return 0;
  qfMemStorage* parent = storage->parent;
  qfMemBlock* previousGiven = nullptr;
  for (qfMemBlock* block = storage->bottom; block != nullptr;) {
    // Read before the block is freed or relinked, as both destroy the link.
    qfMemBlock* next = block->next;
    if (parent == nullptr) {
      void* raw = block;
      fpqf_qfFree(&raw, mem);
    } else if (parent->top == nullptr) {
      block->prev = block->next = nullptr;
      parent->bottom = parent->top = block;
      parent->freeSpace = parent->blockSize - kBlockHeader;
      previousGiven = block;
    } else {
      // Behind the parent's top (or the block given before), so that the parent hands it out next.
      qfMemBlock* after = previousGiven != nullptr ? previousGiven : parent->top;
      // Inserting each block after the one given before keeps their order and leaves the parent's
      // top and its fill level alone.
      block->prev = after;
      block->next = after->next;
      if (after->next != nullptr) after->next->prev = block;
      after->next = block;
      previousGiven = block;
    }
    block = next;
  }
  storage->bottom = storage->top = nullptr;
  storage->freeSpace = 0;
  void* record = storage;
  fpqf_qfFree(&record, mem);
  return 0;
}

// Only the header is allocated here; the first push creates the first run. A header larger than
// qfSeq is allowed, and its extra bytes are zeroed too.
qfSeq* fpqf_qfCreateSeq(uint32_t flags, int32_t headerSize, int32_t elemSize, qfMemStorage* storage, hMemMgr mem) {
  if (storage == nullptr || headerSize < kSeqHeaderMin || elemSize < 1) return nullptr;
  const int32_t usableRun = AlignDown8(storage->blockSize - kBlockHeader - kRunHeader);
  if (elemSize > usableRun) return nullptr;  // not even one element would fit a run
  const int32_t bytes = headerSize > static_cast<int32_t>(sizeof(qfSeq)) ? headerSize : sizeof(qfSeq);
  auto* seq = static_cast<qfSeq*>(static_cast<void*>(fpqf_qfStorageTake(storage, AlignUp8(bytes), mem)));
  if (seq == nullptr) return nullptr;
  std::memset(seq, 0, static_cast<size_t>(bytes));
  seq->flags = kSeqSignature | (flags & 0xffffu);
  seq->headerSize = headerSize;
  seq->elemSize = elemSize;
  seq->storage = storage;
  // Growth aims at about 1024 bytes per run: 24-byte elements give 42 per step. Elements over 1024
  // bytes give 0, raised to 1, and small blocks lower the step to what one run can hold.
  int32_t step = 1024 / elemSize;
  if (usableRun < step * elemSize) step = usableRun / elemSize;
  seq->deltaElems = step < 1 ? 1 : step;
  return seq;
}

namespace {

// Adds the run at the end of a circular list, so first->prev is always the last run, and points
// the write position at its start. The start index builds on the last run's count, which must be
// final by then.
void AppendRun(qfSeq* seq, qfSeqBlock* block, int32_t bytes) {
  if (seq->first == nullptr) {
    block->prev = block->next = block;
    block->startIndex = 0;
    seq->first = block;
  } else {
    qfSeqBlock* last = seq->first->prev;
    block->prev = last;
    block->next = seq->first;
    last->next = block;
    seq->first->prev = block;
    block->startIndex = last->startIndex + last->count;
  }
  block->count = 0;
  seq->ptr = block->data;
  seq->blockMax = block->data + bytes;
}

}  // namespace

// Makes room for at least one more element, trying the cheapest source first: runs kept by
// fpqf_qfClearSeq, then growth in place, then a new run. Returns 1 on success and 0 on failure.
int32_t fpqf_qfSeqAddBlock(qfSeq* seq, hMemMgr mem) {
  if (seq == nullptr) return 0;
  const int32_t e = seq->elemSize;
  const int32_t d = seq->deltaElems;
  if (seq->freeBlocks != nullptr) {
    qfSeqBlock* block = seq->freeBlocks;
    seq->freeBlocks = block->next;
    // In a kept run, count holds its capacity in bytes; it is passed by value before AppendRun
    // resets the field to 0.
    AppendRun(seq, block, block->count);
    return 1;
  }
  qfMemStorage* storage = seq->storage;
  if (seq->first != nullptr && seq->blockMax != nullptr && storage->top != nullptr) {
    // A gap of 0 to 7 bytes is just alignment padding, so the last run is also the last thing
    // taken from the storage and can grow where it is, with no new header.
    const int64_t gap = NextFreeByte(*storage) - seq->blockMax;
    if (gap >= 0 && gap < 8 && storage->freeSpace >= e) {
      const int32_t room = storage->freeSpace / e;
      seq->blockMax += (room < d ? room : d) * e;
      storage->freeSpace = AlignDown8(reinterpret_cast<uint8_t*>(storage->top) + storage->blockSize - seq->blockMax);
      return 1;
    }
  }
  int32_t run = d * e + kRunHeader;
  if (storage->top == nullptr || storage->freeSpace < run) {
    // Decides whether the rest of the current block is worth using. For 42 elements per step it
    // must hold more than 14 plus the header and 7 bytes; otherwise a new block is started. With
    // steps of 5 or fewer, room for one element is enough.
    const int32_t least = (d > 5 ? d / 3 : 1) * e + kRunHeader + 7;
    if (storage->top == nullptr || storage->freeSpace <= least) {
      if (fpqf_qfStorageNextBlock(storage, mem) != 0) return 0;
      if (storage->freeSpace < run) run = ((storage->freeSpace - kRunHeader) / e) * e + kRunHeader;
      if (run - kRunHeader < e) return 0;
    } else {
      // Uses the rest of the block, cut down to whole elements.
      run = ((storage->freeSpace - kRunHeader) / e) * e + kRunHeader;
    }
  }
  uint8_t* space = fpqf_qfStorageTake(storage, run, mem);
  if (space == nullptr) return 0;
  auto* block = static_cast<qfSeqBlock*>(static_cast<void*>(space));
  block->data = space + kRunHeader;
  AppendRun(seq, block, run - kRunHeader);
  return 1;
}

// Returns the address of the new element, which stays valid until the sequence is cleared or its
// storage released. A null element reserves the slot without writing to it, so it holds whatever
// was there.
uint8_t* fpqf_qfSeqPush(qfSeq* seq, const void* element, hMemMgr mem) {
  if (seq == nullptr) return nullptr;
  if (seq->ptr == nullptr || seq->ptr + seq->elemSize > seq->blockMax) {
    if (fpqf_qfSeqAddBlock(seq, mem) == 0) return nullptr;
  }
  uint8_t* slot = seq->ptr;
  if (element != nullptr) std::memcpy(slot, element, static_cast<size_t>(seq->elemSize));
  seq->first->prev->count += 1;
  seq->total += 1;
  seq->ptr += seq->elemSize;
  return slot;
}

// Negative indexes count from the end, and one overrun wraps to the front: with 5 elements, -1
// gives the last and 6 gives the second, while -6 and 10 give null. An empty sequence always gives
// null.
uint8_t* fpqf_qfGetSeqElem(const qfSeq* seq, int32_t index, qfSeqBlock** block) {
  if (seq == nullptr) return nullptr;
  const int32_t total = seq->total;
  if (index < 0) {
    index += total;
  } else if (index >= total) {
    index -= total;
  }
  if (index < 0 || index >= total) return nullptr;
  qfSeqBlock* run = seq->first;
  if (index >= run->prev->startIndex) {
    run = run->prev;  // most reads are near the end
  } else {
    while (index >= run->startIndex + run->count) run = run->next;
  }
  if (block != nullptr) *block = run;
  return run->data + static_cast<ptrdiff_t>(index - run->startIndex) * seq->elemSize;
}

// Empties the sequence but keeps its runs for reuse; no memory goes back to the storage. The runs
// are stacked from last to first, so the first one is on top and is filled first again.
void fpqf_qfClearSeq(qfSeq* seq) {
  if (seq == nullptr || seq->first == nullptr) return;
  qfSeqBlock* last = seq->first->prev;
  // The last run may be partly filled, so its capacity comes from blockMax. Earlier runs count as
  // full, and theirs comes from their element count.
  int32_t bytes = static_cast<int32_t>(seq->blockMax - last->data);
  qfSeqBlock* run = last;
  for (;;) {
    qfSeqBlock* previous = run->prev;
    const bool wasFirst = run == seq->first;
    run->count = bytes;
    run->next = seq->freeBlocks;
    seq->freeBlocks = run;
    if (wasFirst) break;
    run = previous;
    // Has to be worked out before the next round overwrites count with bytes.
    bytes = run->count * seq->elemSize;
  }
  seq->first = nullptr;
  seq->total = 0;
  seq->ptr = seq->blockMax = nullptr;
}

// A writer advances only its own pointer, so the sequence's counts are stale until this call. The
// current run's count comes from the pointer difference and the total from a walk over all runs.
int32_t fpqf_qfSeqWriterFlush(qfSeqWriter* writer) {
  if (writer == nullptr) return 2;
  qfSeq* seq = writer->seq;
  seq->ptr = writer->ptr;
  if (writer->block != nullptr) {
    writer->block->count = static_cast<int32_t>((writer->ptr - writer->block->data) / seq->elemSize);
    int32_t total = 0;
    const qfSeqBlock* run = seq->first;
    do {
      total += run->count;
      run = run->next;
    } while (run != seq->first);
    seq->total = total;
  }
  return 0;
}

qfSeq* fpqf_qfSeqWriterClose(qfSeqWriter* writer) {
  if (writer == nullptr) return nullptr;
  fpqf_qfSeqWriterFlush(writer);
  qfSeq* seq = writer->seq;
  qfMemStorage* storage = seq->storage;
  if (seq->blockMax != nullptr && storage->top != nullptr) {
    // If the run is the last thing in the storage, its unused tail is given back. A later push
    // finds blockMax equal to ptr and goes through fpqf_qfSeqAddBlock, which can grow the run in
    // place again.
    const int64_t gap = NextFreeByte(*storage) - seq->blockMax;
    if (gap >= 0 && gap < 8) {
      storage->freeSpace = AlignDown8(reinterpret_cast<uint8_t*>(storage->top) + storage->blockSize - seq->ptr);
      seq->blockMax = seq->ptr;
    }
  }
  writer->ptr = nullptr;
  return seq;
}

// Places the reader on the first element. For an empty sequence it returns 0 too, but leaves block
// and ptr null. The limit is taken from the run's count at this moment, so pending writer output
// must be flushed first.
int32_t fpqf_qfSeqReaderOpen(qfSeq* seq, qfSeqReader* reader) {
  if (seq == nullptr || reader == nullptr) return 2;
  std::memset(reader, 0, sizeof(*reader));
  reader->headerSize = static_cast<int32_t>(sizeof(qfSeqReader));
  reader->seq = seq;
  if (seq->first != nullptr) {
    qfSeqBlock* first = seq->first;
    qfSeqBlock* last = first->prev;
    reader->block = first;
    reader->ptr = reader->blockMin = first->data;
    reader->blockMax = first->data + static_cast<ptrdiff_t>(first->count) * seq->elemSize;
    reader->deltaIndex = first->startIndex;
    reader->prevElem = last->data + static_cast<ptrdiff_t>(last->count - 1) * seq->elemSize;
  }
  return 0;
}

namespace {

// A node of a union-find forest, one per sequence element. A null parent marks a root; a null
// element marks one left out of the grouping.
struct PartitionNode {
  PartitionNode* parent;
  const void* element;
  int32_t rank;
};

PartitionNode* RootOf(PartitionNode* node) {
  while (node->parent != nullptr) node = node->parent;
  return node;
}

// Hangs every node on the way directly under the root, which keeps later RootOf walks short.
void CompressPath(PartitionNode* node, PartitionNode* root) {
  while (node != root && node->parent != nullptr) {
    PartitionNode* next = node->parent;
    node->parent = root;
    node = next;
  }
}

}  // namespace

// Splits the elements into classes: two share a class if the predicate links them directly or
// through others. Writes one label per element, in order, and returns the number of classes. It
// returns 0 on failure as well, when *labels may be null or incomplete. The predicate is called
// for every ordered pair, so a link in either direction is enough, and the cost grows with the
// square of the count.
int32_t fpqf_qfPartitionSeq(hMemMgr mem, qfSeq* seq, qfMemStorage* storage, qfSeq** labels,
                            qfPartitionPredicate predicate, void* userdata, int32_t skipNegative) {
  if (seq == nullptr || labels == nullptr || predicate == nullptr) return 0;
  if (storage == nullptr) storage = seq->storage;
  if (storage == nullptr) return 0;
  // Nodes go to a child storage so that they can be dropped at the end, while the labels stay in
  // `storage` for the caller.
  qfMemStorage* nodeStorage = fpqf_qfCreateChildMemStorage(storage, mem);
  qfSeq* nodes = fpqf_qfCreateSeq(0, kSeqHeaderMin, sizeof(PartitionNode), nodeStorage, mem);
  *labels = fpqf_qfCreateSeq(0, kSeqHeaderMin, sizeof(int32_t), storage, mem);
  bool ok = nodes != nullptr && *labels != nullptr;
  ForEachSeqElem(seq, [&](uint8_t* element) {
    if (!ok) return;
    int32_t first = 0;
    std::memcpy(&first, element, sizeof(first));
    // The sign test reads the element's first four bytes as an int32, so skipNegative needs
    // elements that begin with one.
    const PartitionNode node{nullptr, skipNegative != 0 && first < 0 ? nullptr : element, 0};
    ok = fpqf_qfSeqPush(nodes, &node, mem) != nullptr;
  });
  int32_t classes = 0;
  if (ok) {
    ForEachSeqElem(nodes, [&](uint8_t* a) {
      auto* ni = static_cast<PartitionNode*>(static_cast<void*>(a));
      if (ni->element == nullptr) return;
      PartitionNode* r1 = RootOf(ni);
      ForEachSeqElem(nodes, [&](uint8_t* b) {
        auto* nj = static_cast<PartitionNode*>(static_cast<void*>(b));
        if (nj == ni || nj->element == nullptr) return;
        if (predicate(ni->element, nj->element, userdata) == 0) return;
        PartitionNode* r2 = RootOf(nj);
        if (r2 != r1) {
          // The lower tree goes under the higher one. When a's root loses, r1 must follow the new
          // root, because it is kept for the rest of the inner loop.
          if (r1->rank > r2->rank) {
            r2->parent = r1;
          } else {
            r1->parent = r2;
            if (r1->rank == r2->rank) r2->rank += 1;
            r1 = r2;
          }
        }
        CompressPath(nj, r1);
        CompressPath(ni, r1);
      });
    });
    ForEachSeqElem(nodes, [&](uint8_t* a) {
      auto* node = static_cast<PartitionNode*>(static_cast<void*>(a));
      int32_t label = -1;
      if (node->element != nullptr) {
        PartitionNode* root = RootOf(node);
        // Once merging is over, a root's rank is reused for its class number, stored inverted so
        // that it is negative: class 0 as -1, class 1 as -2. If only the first and third of three
        // elements are linked, the labels are 0, 1, 0.
        if (root->rank >= 0) root->rank = ~classes++;
        label = ~root->rank;
      }
      if (ok) ok = fpqf_qfSeqPush(*labels, &label, mem) != nullptr;
    });
  }
  fpqf_qfReleaseMemStorage(&nodeStorage, mem);
  return ok ? classes : 0;
}

// Puts the record and its slice area in one pool allocation. The sum is formed in 64 bits, so a
// large size is refused and does not wrap.
qfMemManager* fpqf_qfCreateMemManager(int32_t size, hMemMgr mem) {
  if (size < 1) return nullptr;
  constexpr int32_t kHeader = AlignUp8(static_cast<int32_t>(sizeof(qfMemManager)));
  const uint64_t bytes = uint64_t{kHeader} + static_cast<uint64_t>(size) + kSliceAlign;
  if (bytes > UINT32_MAX) return nullptr;
  auto* raw = static_cast<uint8_t*>(MMemAlloc(mem, static_cast<uint32_t>(bytes)));
  if (raw == nullptr) return nullptr;
  // The pool guarantees 4-byte alignment; the slices hold pointers, so the area starts on 8.
  auto* manager = static_cast<qfMemManager*>(static_cast<void*>(raw));
  // Moves the start up to the next multiple of kSliceAlign; the extra kSliceAlign bytes requested
  // above cover that shift.
  const uintptr_t area = (reinterpret_cast<uintptr_t>(raw) + kHeader + kSliceAlign - 1) & ~uintptr_t{kSliceAlign - 1};
  manager->base = reinterpret_cast<uint8_t*>(area);
  manager->mem = mem;
  manager->used = 0;
  manager->capacity = size;
  manager->fallback = nullptr;
  return manager;
}

// Slices cannot be freed singly; they go with the manager. Without a manager the memory comes
// straight from fpqf_qfAlloc and is not tracked here.
void* fpqf_qfAllocMem(int32_t size, qfMemManager* manager) {
  if (size < 0) return nullptr;
  if (manager == nullptr) return fpqf_qfAlloc(static_cast<uint32_t>(size), nullptr);
  const int32_t bytes = SliceBytes(size);
  if (manager->capacity - manager->used >= bytes) {
    void* slice = manager->base + manager->used;
    manager->used += bytes;
    return slice;
  }
  // A block of its own, chained through its first word so that the manager frees it.
  constexpr int32_t kLink = AlignUp8(static_cast<int32_t>(sizeof(void*)));
  auto* block = static_cast<uint8_t*>(fpqf_qfAlloc(static_cast<uint32_t>(bytes) + kLink, manager->mem));
  if (block == nullptr) return nullptr;
  std::memcpy(block, &manager->fallback, sizeof(void*));
  manager->fallback = block;
  // The caller's address lies behind the link word, so it is not the start of the allocation and
  // must not be freed directly.
  return block + kLink;
}

void fpqf_qfDestroyMemManager(qfMemManager** pManager) {
  if (pManager == nullptr || *pManager == nullptr) return;
  qfMemManager* manager = *pManager;
  for (void* block = manager->fallback; block != nullptr;) {
    // The link lies inside the block, so it is copied out before the block is freed.
    void* next = nullptr;
    std::memcpy(&next, block, sizeof(void*));
    fpqf_qfFree(&block, manager->mem);
    block = next;
  }
  MMemFree(manager->mem, manager);
  *pManager = nullptr;
}

}  // namespace portiva::face_detect
