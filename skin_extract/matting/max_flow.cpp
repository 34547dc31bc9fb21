// Augmenting-tree max-flow over nodes and edges held as 32-bit indices in two flat arrays: a source tree and a
// sink tree grow toward each other from the nodes with terminal capacity, each found path is augmented, and the
// nodes cut off by saturated edges are adopted again or set free. Orphan-list items come in blocks; nothing is
// allocated per node or edge, and nothing recurses.
#include <cstring>

#include "skin_extract/image/codes.h"
#include "skin_extract/image/records.h"

namespace portiva::skin {
namespace {

constexpr int32_t kNone = -1;
// lParent is either the index of the link from a node to its parent or one of these negative
// marks. kFree shares its value with kNone, which ends link lists and empties queues; the two are
// used on different fields.
constexpr int32_t kFree = -1;
constexpr int32_t kTerminal = -2;
constexpr int32_t kOrphan = -3;
constexpr int32_t kMaxNodeSlots = 81920;
// Returned for a path that ends at an orphan. The search for a new parent starts from this value
// and compares with a strict less-than, so such a path is never chosen.
constexpr uint32_t kInfiniteDistance = 2147483647u;
// Item 0 of a block is its header, so two items are the least that leave one to hand out.
constexpr int32_t kMinItemsPerBlock = 2;

// The bit keeps its old value when a node is set free, so it says something only while lParent is
// not kFree.
bool InSinkTree(const FgraphNode& n) { return (n.lFlags & 1) != 0; }

// One item for each node asked for, header included: 100 nodes give lNodeLimit 101 and blocks of
// 100 items, 99 of them usable.
int32_t ItemsPerBlock(const Fgraph& g) {
  return g.lNodeLimit - 1 > kMinItemsPerBlock ? g.lNodeLimit - 1 : kMinItemsPerBlock;
}

// A fresh block whose first item is its header (its own address, the previous block) and whose other items
// are chained into the free list.
bool AddItemBlock(hMemMgr mem, Fgraph* g) {
  const int32_t count = ItemsPerBlock(*g);
  auto* block = static_cast<FgraphItem*>(
      MMemAlloc(mem, static_cast<uint32_t>(sizeof(FgraphItem)) * static_cast<uint32_t>(count)));
  // Nothing in the graph has changed yet, so a failed allocation leaves the lists intact.
  if (block == nullptr) return false;
  block[0].llNode = static_cast<int64_t>(reinterpret_cast<intptr_t>(block));
  // The header chains the blocks together so that they can all be released later; items are never
  // returned to the allocator singly.
  block[0].pNext = g->pItemBlocks;
  g->pItemBlocks = block;
  for (int32_t k = 1; k < count; ++k) {
    block[k].llNode = 0;
    block[k].pNext = k + 1 < count ? &block[k + 1] : g->pFreeItems;
  }
  g->pFreeItems = &block[1];
  return true;
}

// Works directly on the caller's graph and owns nothing. The array pointers are cached at
// construction, so nodes and links must not be reallocated while it runs.
class Solver {
 public:
  Solver(hMemMgr mem, Fgraph* g) : mem_(mem), g_(*g), nodes_(g->pNodes), links_(g->pLinks) {}

  // Nodes with positive lTrCap become roots of the source tree, negative ones roots of the sink
  // tree, and the rest start free. The loop then grows from one active node at a time and ends
  // when no active node is left. Capacities are used up in place, and the flow is added to what
  // lFlow already holds.
  int32_t Run() {
    for (int32_t i = 0; i < g_.lNodeNum; ++i) {
      FgraphNode& n = nodes_[i];
      // Must be cleared before SetActive, which takes any other value to mean that the node is
      // already queued.
      n.lNext = kNone;
      n.lTimeStamp = 0;
      n.lFlags = 0;
      if (n.lTrCap > 0) {
        n.lParent = kTerminal, n.lDist = 1;
        SetActive(i);
      } else if (n.lTrCap < 0) {
        n.lFlags = 1, n.lParent = kTerminal, n.lDist = 1;
        SetActive(i);
      } else {
        n.lParent = kFree;
      }
    }
    int32_t current = kNone;
    for (;;) {
      int32_t i = current;
      // After an augmentation the same node is tried again, since it may have more paths to offer.
      // Its self-link is removed first, and it is dropped if adoption has set it free.
      if (i != kNone) {
        nodes_[i].lNext = kNone;
        if (nodes_[i].lParent == kFree) i = kNone;
      }
      if (i == kNone) i = NextActive();
      if (i == kNone) return kOk;
      const int32_t path = Grow(i);
      // A new time makes the distance stamps of earlier adoptions stale. It must advance before
      // Adopt, as Origin trusts any node stamped with the current time.
      ++g_.lTime;
      if (path == kNone) {
        current = kNone;
        continue;
      }
      nodes_[i].lNext = i;  // the current node is not queued again
      current = i;
      if (!Augment(path) || !Adopt()) return kOutOfMemory;
    }
  }

 private:
  // Links are made in pairs; the sister is the same edge in the opposite direction.
  FgraphLink& Sister(int32_t a) { return links_[links_[a].lSister]; }

  // Appends to the queue for the next round. The last node links to itself, so lNext differs from
  // kNone for each queued node, including the tail, and a second call does nothing.
  void SetActive(int32_t i) {
    if (nodes_[i].lNext != kNone) return;
    if (g_.lQueueNextLast != kNone) {
      nodes_[g_.lQueueNextLast].lNext = i;
    } else {
      g_.lQueueNextFirst = i;
    }
    g_.lQueueNextLast = i;
    nodes_[i].lNext = i;
  }

  int32_t NextActive() {
    for (;;) {
      if (g_.lQueueCurFirst == kNone) {
        // The current queue is used up, so the one filled meanwhile takes its place.
        g_.lQueueCurFirst = g_.lQueueNextFirst;
        g_.lQueueCurLast = g_.lQueueNextLast;
        g_.lQueueNextFirst = g_.lQueueNextLast = kNone;
        if (g_.lQueueCurFirst == kNone) return kNone;
      }
      const int32_t i = g_.lQueueCurFirst;
      if (nodes_[i].lNext == i) {
        g_.lQueueCurFirst = g_.lQueueCurLast = kNone;
      } else {
        g_.lQueueCurFirst = nodes_[i].lNext;
      }
      nodes_[i].lNext = kNone;
      // A node may have been set free after it was queued; it is dropped here rather than searched
      // for at that moment.
      if (nodes_[i].lParent != kFree) return i;
    }
  }

  // Grows i's tree over its edges; returns the edge from the source tree to the sink tree when the trees meet.
  int32_t Grow(int32_t i) {
    FgraphNode& n = nodes_[i];
    const bool sink = InSinkTree(n);
    for (int32_t a = n.lFirstLink; a != kNone; a = links_[a].lNext) {
      // Flow runs away from the source and towards the sink, so a source node needs room from i to
      // j and a sink node room from j to i, which the sister holds.
      const int32_t residual = sink ? Sister(a).lRCap : links_[a].lRCap;
      if (residual <= 0) continue;
      const int32_t j = links_[a].lHead;
      FgraphNode& m = nodes_[j];
      if (m.lParent == kFree) {
        m.lFlags = sink ? 1 : 0;
        // Parent links point from child to parent, hence the sister of the link that was followed.
        m.lParent = links_[a].lSister;
        m.lTimeStamp = n.lTimeStamp;
        m.lDist = n.lDist + 1;
        SetActive(j);
      } else if (InSinkTree(m) != sink) {
        // The result must run from the source tree to the sink tree. When i is on the sink side, a
        // runs the other way and its sister is returned.
        return sink ? links_[a].lSister : a;
      } else if (static_cast<uint32_t>(m.lTimeStamp) <= static_cast<uint32_t>(n.lTimeStamp) &&
                 static_cast<uint32_t>(m.lDist) > static_cast<uint32_t>(n.lDist)) {
        // A neighbour in the same tree is hung below i when its stamp is no newer and its distance
        // larger, which shortens later paths: with i at distance 2, a neighbour at 5 moves to 3.
        m.lParent = links_[a].lSister;
        m.lTimeStamp = n.lTimeStamp;
        m.lDist = n.lDist + 1;
      }
    }
    return kNone;
  }

  // Pushes the smallest residual along source root, tail, e, head, sink root. With 5 on e, 7 and 4
  // on tree links, 9 at the source root and -3 at the sink root, 3 units pass; the roots are left
  // with 6 and 0, and the sink root becomes an orphan.
  bool Augment(int32_t e) {
    const int32_t tail = links_[links_[e].lSister].lHead;
    const int32_t head = links_[e].lHead;
    int32_t bottleneck = links_[e].lRCap;
    int32_t i = tail;
    for (; nodes_[i].lParent != kTerminal; i = links_[nodes_[i].lParent].lHead) {
      // In the source tree flow goes from parent to child, against the parent link, so the
      // sister's residual counts. In the sink tree below it goes along the parent link.
      const int32_t cap = Sister(nodes_[i].lParent).lRCap;
      bottleneck = cap < bottleneck ? cap : bottleneck;
    }
    bottleneck = nodes_[i].lTrCap < bottleneck ? nodes_[i].lTrCap : bottleneck;
    for (i = head; nodes_[i].lParent != kTerminal; i = links_[nodes_[i].lParent].lHead) {
      const int32_t cap = links_[nodes_[i].lParent].lRCap;
      bottleneck = cap < bottleneck ? cap : bottleneck;
    }
    // A sink root stores its remaining capacity as a negative number.
    bottleneck = -nodes_[i].lTrCap < bottleneck ? -nodes_[i].lTrCap : bottleneck;

    Sister(e).lRCap += bottleneck;
    links_[e].lRCap -= bottleneck;
    for (i = tail;;) {
      // Taken into a local because OrphanFront overwrites lParent further down.
      const int32_t a = nodes_[i].lParent;
      if (a == kTerminal) break;
      links_[a].lRCap += bottleneck;
      Sister(a).lRCap -= bottleneck;
      const int32_t next = links_[a].lHead;
      // A saturated link cuts i off from its parent. The walk runs towards the root and each
      // orphan goes to the front, so those nearer the root are handled first.
      if (Sister(a).lRCap == 0 && !OrphanFront(i)) return false;
      i = next;
    }
    nodes_[i].lTrCap -= bottleneck;
    if (nodes_[i].lTrCap == 0 && !OrphanFront(i)) return false;
    for (i = head;;) {
      const int32_t a = nodes_[i].lParent;
      if (a == kTerminal) break;
      Sister(a).lRCap += bottleneck;
      links_[a].lRCap -= bottleneck;
      const int32_t next = links_[a].lHead;
      if (links_[a].lRCap == 0 && !OrphanFront(i)) return false;
      i = next;
    }
    nodes_[i].lTrCap += bottleneck;
    if (nodes_[i].lTrCap == 0 && !OrphanFront(i)) return false;
    g_.lFlow += static_cast<uint32_t>(bottleneck);
    return true;
  }

  FgraphItem* NewItem(int32_t node) {
    FgraphItem* item = qfvideomskd_Fgraph_NewItem(mem_, &g_);
    if (item != nullptr) item->llNode = node;
    return item;
  }

  bool OrphanFront(int32_t i) {
    FgraphItem* item = NewItem(i);
    if (item == nullptr) return false;
    nodes_[i].lParent = kOrphan;
    item->pNext = g_.pOrphanFirst;
    g_.pOrphanFirst = item;
    if (g_.pOrphanLast == nullptr) g_.pOrphanLast = item;
    return true;
  }

  bool OrphanBack(int32_t i) {
    FgraphItem* item = NewItem(i);
    if (item == nullptr) return false;
    nodes_[i].lParent = kOrphan;
    item->pNext = nullptr;
    if (g_.pOrphanLast != nullptr) {
      g_.pOrphanLast->pNext = item;
    } else {
      g_.pOrphanFirst = item;
    }
    g_.pOrphanLast = item;
    return true;
  }

  // Takes one orphan at a time out of the list and settles it together with the descendants it
  // orphans before the rest of the list is put back. OrphanBack therefore appends to the short
  // inner list, not behind the waiting orphans.
  bool Adopt() {
    while (g_.pOrphanFirst != nullptr) {
      FgraphItem* rest = g_.pOrphanFirst->pNext;
      FgraphItem* rest_last = rest != nullptr ? g_.pOrphanLast : nullptr;
      g_.pOrphanFirst->pNext = nullptr;
      g_.pOrphanLast = g_.pOrphanFirst;
      while (g_.pOrphanFirst != nullptr) {
        FgraphItem* item = g_.pOrphanFirst;
        g_.pOrphanFirst = item->pNext;
        if (g_.pOrphanFirst == nullptr) g_.pOrphanLast = nullptr;
        // Read before the item goes back to the free list, because ProcessOrphan may take the same
        // item again.
        const auto i = static_cast<int32_t>(item->llNode);
        item->pNext = g_.pFreeItems;
        g_.pFreeItems = item;
        if (!ProcessOrphan(i)) return false;
      }
      g_.pOrphanFirst = rest;
      g_.pOrphanLast = rest_last;
    }
    return true;
  }

  // The distance from j to its tree's terminal through valid parents, marking the walked nodes with this time;
  // infinite when the walk meets an orphan.
  uint32_t Origin(int32_t j) {
    const auto time = static_cast<uint32_t>(g_.lTime);
    uint32_t d = 0;
    for (int32_t k = j;;) {
      FgraphNode& n = nodes_[k];
      // A node already stamped in this adoption has a known distance, so the walk can stop there.
      if (static_cast<uint32_t>(n.lTimeStamp) == time) {
        d += static_cast<uint32_t>(n.lDist);
        break;
      }
      const int32_t a = n.lParent;
      ++d;
      if (a == kTerminal) {
        n.lTimeStamp = g_.lTime;
        n.lDist = 1;
        break;
      }
      if (a == kOrphan) return kInfiniteDistance;
      k = links_[a].lHead;
    }
    // A second walk stores the distances found. If j is two links above a stamped node at distance
    // 3, d is 5: j gets 5, the next node 4, and the walk stops at the stamped one.
    uint32_t mark = d;
    for (int32_t k = j; static_cast<uint32_t>(nodes_[k].lTimeStamp) != time; k = links_[nodes_[k].lParent].lHead) {
      nodes_[k].lTimeStamp = g_.lTime;
      nodes_[k].lDist = static_cast<int32_t>(mark--);
    }
    return d;
  }

  bool ProcessOrphan(int32_t i) {
    const bool sink = InSinkTree(nodes_[i]);
    int32_t best = kNone;
    uint32_t best_d = kInfiniteDistance;
    // Room on the link between a neighbour and i, in the direction flow would take if that
    // neighbour were i's parent.
    auto residual_toward_i = [&](int32_t a0) { return sink ? links_[a0].lRCap : Sister(a0).lRCap; };
    for (int32_t a0 = nodes_[i].lFirstLink; a0 != kNone; a0 = links_[a0].lNext) {
      if (residual_toward_i(a0) <= 0) continue;
      const int32_t j = links_[a0].lHead;
      if (InSinkTree(nodes_[j]) != sink || nodes_[j].lParent == kFree) continue;
      // i is still marked as an orphan, so a path leading through i itself comes back infinite.
      // That keeps i from adopting its own descendant and closing a loop.
      const uint32_t d = Origin(j);
      if (d < best_d) best = a0, best_d = d;
    }
    FgraphNode& n = nodes_[i];
    if (best != kNone) {
      n.lParent = best;
      n.lTimeStamp = g_.lTime;
      n.lDist = static_cast<int32_t>(best_d + 1);
      return true;
    }
    // No valid parent was found, so i leaves its tree. Neighbours with room towards it become
    // active again, since they may reclaim it, and its children become orphans in turn so that no
    // parent link leads to a free node.
    n.lParent = kFree;
    for (int32_t a0 = n.lFirstLink; a0 != kNone; a0 = links_[a0].lNext) {
      const int32_t j = links_[a0].lHead;
      FgraphNode& m = nodes_[j];
      if (InSinkTree(m) != sink || m.lParent == kFree) continue;
      if (residual_toward_i(a0) > 0) SetActive(j);
      if (m.lParent != kTerminal && m.lParent != kOrphan && links_[m.lParent].lHead == i && !OrphanBack(j)) {
        return false;
      }
    }
    return true;
  }

  hMemMgr mem_;
  Fgraph& g_;
  FgraphNode* nodes_;
  FgraphLink* links_;
};

}  // namespace
}  // namespace portiva::skin

using namespace portiva::skin;  // NOLINT(google-build-using-namespace): the exported names live at global scope

int32_t qfvideomskd_Alloc_Fgraph(hMemMgr mem, Fgraph* graph, int32_t nodes, int32_t links) {
  if (graph == nullptr) return kMissing;
  *graph = Fgraph{};
  // The limit counts single links, and each added edge takes two of them. The graph has just been
  // overwritten without freeing anything, so it must not hold live arrays on entry.
  graph->lLinkLimit = links;
  graph->lNodeLimit = nodes + 1;
  // Index 0 is a valid node, so empty queues need kNone rather than the zero left by the reset.
  graph->lQueueNextFirst = graph->lQueueNextLast = kNone;
  graph->lQueueCurFirst = graph->lQueueCurLast = kNone;
  if (links > 0) {
    // The allocator takes a 32-bit size; a larger request is refused before the cast could shorten
    // it. On a failure here or below, arrays already obtained stay in the graph for
    // qfvideomskd_Free_Fgraph.
    if (static_cast<uint64_t>(links) * sizeof(FgraphLink) > UINT32_MAX) return kOutOfMemory;
    graph->pLinks = static_cast<FgraphLink*>(MMemAlloc(mem, static_cast<uint32_t>(links * sizeof(FgraphLink))));
    if (graph->pLinks == nullptr) return kOutOfMemory;
    std::memset(static_cast<void*>(graph->pLinks), 0, static_cast<size_t>(links) * sizeof(FgraphLink));
  }
  if (nodes > 0) {
    if (static_cast<uint64_t>(nodes) * sizeof(FgraphNode) > UINT32_MAX) return kOutOfMemory;
    graph->pNodes = static_cast<FgraphNode*>(MMemAlloc(mem, static_cast<uint32_t>(nodes * sizeof(FgraphNode))));
    if (graph->pNodes == nullptr) return kOutOfMemory;
    std::memset(static_cast<void*>(graph->pNodes), 0, static_cast<size_t>(nodes) * sizeof(FgraphNode));
  }
  return kOk;
}

int32_t qfvideomskd_Add_Node(Fgraph* graph) {
  // lNodeLimit is one above the number asked for: with 3 nodes the limit is 4, indices 0 to 2 are
  // given out and the next call returns -1.
  if (graph == nullptr || graph->pNodes == nullptr || graph->lNodeNum >= graph->lNodeLimit - 1) return -1;
  const int32_t i = graph->lNodeNum++;
  FgraphNode& n = graph->pNodes[i];
  n.lFirstLink = kNone;
  n.lParent = kFree;
  n.lNext = kNone;
  return i;
}

int32_t qfvideomskd_Add_Edge(Fgraph* graph, int32_t i, int32_t j, int32_t capacity, int32_t reverse_capacity) {
  if (graph == nullptr) return kMissing;
  if (i < 0 || j < 0 || i >= graph->lNodeNum || j >= graph->lNodeNum) return kBadGeometry;
  const int32_t a = graph->lLinkNum;
  if (a > INT32_MAX - 2) return kOk;
  graph->lLinkNum += 2;
  if (a + 1 >= graph->lLinkLimit || graph->pLinks == nullptr) return kOk;  // no room: the pair is dropped
  FgraphLink* links = graph->pLinks;
  // Both links go to the front of their node's list, and each stores the other's index as its
  // sister, which the solver depends on.
  links[a] = {j, graph->pNodes[i].lFirstLink, a + 1, capacity};
  graph->pNodes[i].lFirstLink = a;
  links[a + 1] = {i, graph->pNodes[j].lFirstLink, a, reverse_capacity};
  graph->pNodes[j].lFirstLink = a + 1;
  return kOk;
}

int32_t qfvideomskd_Set_t_Weight(Fgraph* graph, int32_t i, int32_t source_capacity, int32_t sink_capacity) {
  if (graph == nullptr) return kMissing;
  if (i < 0 || i >= graph->lNodeNum) return kBadGeometry;
  FgraphNode& n = graph->pNodes[i];
  int64_t cs = source_capacity;
  int64_t ct = sink_capacity;
  // Repeated calls add up: what is left from earlier calls goes back to its own side first. The
  // part that source and sink share is booked as flow at once and only the difference is kept.
  // Weights (10, 4) add 4 and leave 6; then (1, 9) compares 7 with 9, adds 7 and leaves -2.
  if (n.lTrCap > 0) {
    cs += n.lTrCap;
  } else {
    ct -= n.lTrCap;
  }
  graph->lFlow += static_cast<uint32_t>(cs < ct ? cs : ct);
  const int64_t residual = cs - ct;
  // Clamped to a symmetric range so that the solver can negate the value without overflow.
  n.lTrCap = static_cast<int32_t>(residual > INT32_MAX ? INT32_MAX : (residual < -INT32_MAX ? -INT32_MAX : residual));
  return kOk;
}

FgraphItem* qfvideomskd_Fgraph_NewItem(hMemMgr mem, Fgraph* graph) {
  if (graph == nullptr) return nullptr;
  if (graph->pFreeItems == nullptr && !AddItemBlock(mem, graph)) return nullptr;
  FgraphItem* item = graph->pFreeItems;
  graph->pFreeItems = item->pNext;
  item->pNext = nullptr;
  return item;
}

void qfvideomskd_Fgraph_SetOrphan(hMemMgr mem, Fgraph* graph, int32_t node) {
  if (graph == nullptr || node < 0 || node >= graph->lNodeNum) return;
  // Obtained before the node is marked; without an item the node keeps its parent.
  FgraphItem* item = qfvideomskd_Fgraph_NewItem(mem, graph);
  if (item == nullptr) return;
  graph->pNodes[node].lParent = kOrphan;
  item->llNode = node;
  item->pNext = graph->pOrphanFirst;
  graph->pOrphanFirst = item;
  if (graph->pOrphanLast == nullptr) graph->pOrphanLast = item;
}

int32_t qfvideomskd_MaxFlow(hMemMgr mem, Fgraph* graph) {
  if (graph == nullptr) return kMissing;
  if (graph->lNodeLimit - 1 > kMaxNodeSlots) return kGraphTooLarge;
  if (graph->lNodeNum > 0 && (graph->pNodes == nullptr)) return kMissing;
  // A new run begins with a fresh block. Earlier blocks stay chained through pItemBlocks and are
  // released with the graph.
  graph->pFreeItems = nullptr;
  if (!AddItemBlock(mem, graph)) return kOutOfMemory;
  graph->lQueueNextFirst = graph->lQueueNextLast = kNone;
  graph->lQueueCurFirst = graph->lQueueCurLast = kNone;
  graph->lTime = 0;
  graph->pOrphanFirst = graph->pOrphanLast = nullptr;
  return Solver(mem, graph).Run();
}

int32_t qfvideomskd_Free_Fgraph(hMemMgr mem, Fgraph* graph) {
  if (graph == nullptr) return kOk;
  if (graph->pNodes != nullptr) MMemFree(mem, graph->pNodes);
  if (graph->pLinks != nullptr) MMemFree(mem, graph->pLinks);
  for (FgraphItem* block = graph->pItemBlocks; block != nullptr;) {
    // The link to the previous block lies inside the block, so it must be read before the block is
    // freed.
    FgraphItem* previous = block->pNext;
    MMemFree(mem, block);
    block = previous;
  }
  *graph = Fgraph{};
  return kOk;
}
