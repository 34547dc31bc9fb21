// The augmenting-tree solver against a plain Edmonds-Karp on random small graphs: the flow must be maximal and
// the cut read from the sink flags must cost exactly that flow.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <queue>
#include <random>
#include <vector>

#include "portiva/skin_extract_segmentation.h"

namespace {

struct Edge {
  int from, to, cap, reverse;
};

struct Network {
  int nodes = 0;
  std::vector<int> source_cap, sink_cap;
  std::vector<Edge> edges;
};

int64_t EdmondsKarp(const Network& net) {
  const int n = net.nodes + 2;
  const int s = net.nodes;
  const int t = net.nodes + 1;
  std::vector<std::vector<int64_t>> cap(n, std::vector<int64_t>(n, 0));
  for (int i = 0; i < net.nodes; ++i) {
    cap[s][i] += net.source_cap[i];
    cap[i][t] += net.sink_cap[i];
  }
  for (const Edge& e : net.edges) {
    cap[e.from][e.to] += e.cap;
    cap[e.to][e.from] += e.reverse;
  }
  int64_t flow = 0;
  for (;;) {
    std::vector<int> parent(n, -1);
    parent[s] = s;
    std::queue<int> q;
    q.push(s);
    while (!q.empty() && parent[t] < 0) {
      const int u = q.front();
      q.pop();
      for (int v = 0; v < n; ++v) {
        if (parent[v] < 0 && cap[u][v] > 0) parent[v] = u, q.push(v);
      }
    }
    if (parent[t] < 0) return flow;
    int64_t push = INT64_MAX;
    for (int v = t; v != s; v = parent[v]) push = std::min(push, cap[parent[v]][v]);
    for (int v = t; v != s; v = parent[v]) cap[parent[v]][v] -= push, cap[v][parent[v]] += push;
    flow += push;
  }
}

Network RandomNetwork(std::mt19937* rng) {
  Network net;
  net.nodes = std::uniform_int_distribution<int>(2, 24)(*rng);
  std::uniform_int_distribution<int> cap(0, 20);
  for (int i = 0; i < net.nodes; ++i) {
    net.source_cap.push_back((*rng)() % 3 == 0 ? 0 : cap(*rng));
    net.sink_cap.push_back((*rng)() % 3 == 0 ? 0 : cap(*rng));
  }
  const int edges = std::uniform_int_distribution<int>(0, 3 * net.nodes)(*rng);
  std::uniform_int_distribution<int> node(0, net.nodes - 1);
  for (int k = 0; k < edges; ++k) {
    const int a = node(*rng);
    const int b = node(*rng);
    if (a != b) net.edges.push_back({a, b, cap(*rng), cap(*rng)});
  }
  return net;
}

TEST(MaxFlow, MatchesEdmondsKarpOnRandomGraphs) {
  std::mt19937 rng(20151015);
  for (int trial = 0; trial < 400; ++trial) {
    const Network net = RandomNetwork(&rng);
    Fgraph g;
    ASSERT_EQ(qfvideomskd_Alloc_Fgraph(nullptr, &g, net.nodes, 2 * static_cast<int32_t>(net.edges.size()) + 2), 0);
    for (int i = 0; i < net.nodes; ++i) ASSERT_EQ(qfvideomskd_Add_Node(&g), i);
    for (int i = 0; i < net.nodes; ++i) qfvideomskd_Set_t_Weight(&g, i, net.source_cap[i], net.sink_cap[i]);
    for (const Edge& e : net.edges) qfvideomskd_Add_Edge(&g, e.from, e.to, e.cap, e.reverse);
    ASSERT_EQ(qfvideomskd_MaxFlow(nullptr, &g), 0);
    const int64_t expected = EdmondsKarp(net);
    EXPECT_EQ(static_cast<int64_t>(g.lFlow), expected) << "trial " << trial;
    int64_t cut = 0;
    // The sink tree at the end is a minimum cut. (The flags alone are not: a freed node keeps the flag of the tree
    // it left, which the callers read as they stand.)
    auto sink_side = [&](int i) { return g.pNodes[i].lParent != -1 && (g.pNodes[i].lFlags & 1) != 0; };
    for (int i = 0; i < net.nodes; ++i) cut += sink_side(i) ? net.source_cap[i] : net.sink_cap[i];
    for (const Edge& e : net.edges) {
      if (!sink_side(e.from) && sink_side(e.to)) cut += e.cap;
      if (!sink_side(e.to) && sink_side(e.from)) cut += e.reverse;
    }
    EXPECT_EQ(cut, expected) << "trial " << trial;
    qfvideomskd_Free_Fgraph(nullptr, &g);
  }
}

TEST(MaxFlow, BuildingRulesAndLimits) {
  Fgraph g;
  ASSERT_EQ(qfvideomskd_Alloc_Fgraph(nullptr, &g, 2, 3), 0);
  EXPECT_EQ(qfvideomskd_Add_Node(&g), 0);
  EXPECT_EQ(qfvideomskd_Add_Node(&g), 1);
  EXPECT_EQ(qfvideomskd_Add_Node(&g), -1);  // no free slot
  // Terminal capacities set twice accumulate; equal ones add their common value to the flow.
  qfvideomskd_Set_t_Weight(&g, 0, 5, 5);
  EXPECT_EQ(g.pNodes[0].lTrCap, 0);
  EXPECT_EQ(g.lFlow, 5u);
  qfvideomskd_Set_t_Weight(&g, 0, 3, 0);
  EXPECT_EQ(g.pNodes[0].lTrCap, 3);
  // With three edge slots the second pair no longer fits and is dropped whole.
  EXPECT_EQ(qfvideomskd_Add_Edge(&g, 0, 1, 4, 4), 0);
  EXPECT_EQ(qfvideomskd_Add_Edge(&g, 0, 1, 9, 9), 0);
  EXPECT_EQ(g.pNodes[0].lFirstLink, 0);
  EXPECT_EQ(g.pLinks[g.pNodes[1].lFirstLink].lRCap, 4);
  EXPECT_EQ(qfvideomskd_MaxFlow(nullptr, &g), 0);
  EXPECT_EQ(g.lFlow, 5u + 0u);  // node 1 has no sink capacity: nothing more flows
  EXPECT_EQ(g.pNodes[1].lFlags & 1, 0);
  qfvideomskd_Free_Fgraph(nullptr, &g);

  EXPECT_EQ(qfvideomskd_Alloc_Fgraph(nullptr, &g, 81921, 0), 0);
  EXPECT_EQ(qfvideomskd_MaxFlow(nullptr, &g), -4007);
  qfvideomskd_Free_Fgraph(nullptr, &g);
  EXPECT_EQ(qfvideomskd_Alloc_Fgraph(nullptr, &g, 81920, 0), 0);
  EXPECT_EQ(qfvideomskd_MaxFlow(nullptr, &g), 0);
  qfvideomskd_Free_Fgraph(nullptr, &g);
  EXPECT_EQ(qfvideomskd_MaxFlow(nullptr, nullptr), -4003);
}

TEST(MaxFlow, SolvesOnAPoolAndFailsCleanlyWhenItIsShort) {
  std::vector<uint64_t> buffer(1 << 15);
  hMemMgr pool = MMemMgrCreate(buffer.data(), static_cast<uint32_t>(buffer.size() * sizeof(uint64_t)));
  std::mt19937 rng(7);
  const Network net = RandomNetwork(&rng);
  Fgraph g;
  ASSERT_EQ(qfvideomskd_Alloc_Fgraph(pool, &g, net.nodes, 2 * static_cast<int32_t>(net.edges.size()) + 2), 0);
  for (int i = 0; i < net.nodes; ++i) qfvideomskd_Add_Node(&g);
  for (int i = 0; i < net.nodes; ++i) qfvideomskd_Set_t_Weight(&g, i, net.source_cap[i], net.sink_cap[i]);
  for (const Edge& e : net.edges) qfvideomskd_Add_Edge(&g, e.from, e.to, e.cap, e.reverse);
  ASSERT_EQ(qfvideomskd_MaxFlow(pool, &g), 0);
  EXPECT_EQ(static_cast<int64_t>(g.lFlow), EdmondsKarp(net));
  qfvideomskd_Free_Fgraph(pool, &g);

  // A pool with room for the arrays but not for the first item block.
  std::vector<uint64_t> small(40);
  hMemMgr tight = MMemMgrCreate(small.data(), static_cast<uint32_t>(small.size() * sizeof(uint64_t)));
  ASSERT_EQ(qfvideomskd_Alloc_Fgraph(tight, &g, 8, 0), 0);
  EXPECT_EQ(qfvideomskd_MaxFlow(tight, &g), -201);
  qfvideomskd_Free_Fgraph(tight, &g);
}

}  // namespace
