/*
 * Trains a four-stage cascade that moves 25 points toward their labels inside an upright 200-pixel
 * square. At each stage GrowForests builds ten trees per point from pixel-pair ratios, a ridge
 * regression turns the leaves reached into point offsets, and ApplyLbfStage moves the samples. The
 * next stage learns from those moved shapes, so stages must run in order. Samples past the
 * training range are moved and measured but take no part in the fitting.
 */
#include "tools/train/landmarks/lbf_cascade.h"

#include <numeric>
#include <random>

namespace portiva::train {
namespace {

constexpr int kPoints = 25;
constexpr int kTrees = 10;
constexpr int kDepth = 5;
// A full binary tree of depth 5 has 2^5 - 1 = 31 split nodes and 32 leaves.
constexpr int kNodes = 31;
constexpr int kPool = 200;        // candidate sample offsets per point and stage
constexpr int kCandidates = 160;  // pixel pairs tried per node
constexpr int kThresholds = 4;    // thresholds tried per pair
constexpr int kLeafColumns = kPoints * kTrees * 32;
// 8000 leaf rows and one bias row of 50 values, then two entries that training leaves at zero.
constexpr size_t kStageEntries = 8001 * 50 + 2;
// The search radius shrinks by stage, as the shapes should be closer to the truth by then.
constexpr float kRadius[4] = {30, 20, 12, 7};  // pixels of the 200 square

// The frame sampler of the library, for the pool: the 2 x 2 mean of first bytes at a Q3 position, or -1 outside.
int16_t Sample(const Gray& g, const int64_t* f, float x, float y) {
  const int64_t px = static_cast<int32_t>((x)*8.0f);
  const int64_t py = static_cast<int32_t>((y)*8.0f);
  // Q3 positions times Q11 coefficients give Q14, which the shift brings down to whole pixels. At
  // scale 1, x = 10.5 is 84, and 84 * 2048 >> 14 is 10.
  const int64_t c = (f[0] * px + f[1] * py + f[2]) >> 14;
  const int64_t r = (f[3] * px + f[4] * py + f[5]) >> 14;
  // The limit is size - 2 because the mean also reads the next column and row.
  if (c < 0 || r < 0 || c > g.width - 2 || r > g.height - 2) return -1;
  const auto ci = static_cast<int>(c), ri = static_cast<int>(r);
  return static_cast<int16_t>((g.At(ci, ri) + g.At(ci + 1, ri) + g.At(ci, ri + 1) + g.At(ci + 1, ri + 1)) >> 2);
}

void Fixed(const float* m, int64_t* f) {
  for (int i = 0; i < 6; ++i) {
    const int64_t v = static_cast<int32_t>(m[i] * 2048.0f);
    // Elements 2 and 5 are translations, which no Q3 position multiplies, so they take the extra
    // factor 8 to reach Q14.
    f[i] = (i == 2 || i == 5) ? v * 8 : v;
  }
}

// Scaling both greys by the same gain leaves the ratio alone: 120 and 80 give 0.2, and so do 60
// and 40. Two black pixels have no ratio and give NaN.
float Ratio(int a, int b) {
  if (a + b == 0) return std::numeric_limits<float>::quiet_NaN();
  return static_cast<float>(a - b) / static_cast<float>(a + b);
}

struct Offset {
  float dx, dy;
};

// Grows one tree of depth 5 for one point on the samples `subset`.
void GrowTree(const std::vector<int16_t>& pool, size_t n_samples, int point, const std::vector<Offset>& offsets,
              const std::vector<std::array<float, 2>>& residual, std::vector<int> subset, std::mt19937_64& rng,
              float* tree) {
  std::vector<std::vector<int>> members(kNodes);
  members[0] = std::move(subset);
  const auto value = [&](int sample, int k) {
    return pool[(static_cast<size_t>(sample) * kPoints + point) * kPool + k];
  };
  (void)n_samples;
  // Nodes are stored as a heap, with the children of j at 2j + 1 and 2j + 2, so rising order fills
  // a node's members before it is split.
  for (int j = 0; j < kNodes; ++j) {
    std::vector<int>& in = members[j];
    float* node = tree + j * 5;
    int best_a = 0, best_b = 1;
    float best_threshold = 0;
    double best_gain = -1;
    // Smaller nodes keep pair 0 and 1 with threshold 0. They are still written, so a walk finds a
    // complete node at each level.
    if (in.size() >= 4) {
      for (int c = 0; c < kCandidates; ++c) {
        const int a = static_cast<int>(rng() % kPool);
        int b = static_cast<int>(rng() % kPool);
        if (b == a) b = (a + 1) % kPool;
        for (int t = 0; t < kThresholds; ++t) {
          // The threshold is the ratio of a random member, so it falls where the data lies.
          const int pick = in[rng() % in.size()];
          const int va = value(pick, a), vb = value(pick, b);
          if (va < 0 || vb < 0) continue;
          const float threshold = Ratio(va, vb);
          // NaN differs from itself, so this drops a threshold taken from two black pixels.
          if (!(threshold == threshold)) continue;
          double sl[2] = {0, 0}, sr[2] = {0, 0};
          int nl = 0, nr = 0;
          for (int s : in) {
            const int ia = value(s, a), ib = value(s, b);
            if (ia < 0 || ib < 0) continue;
            const float f = Ratio(ia, ib);
            // A NaN ratio compares false and goes right, here and in the final split alike.
            if (f < threshold) {
              sl[0] += residual[s][0], sl[1] += residual[s][1], ++nl;
            } else {
              sr[0] += residual[s][0], sr[1] += residual[s][1], ++nr;
            }
          }
          if (nl == 0 || nr == 0) continue;
          // High when the residuals on a side agree. For x residuals 2, 2, -2, -2, parting the
          // signs gives 16 / 2 + 16 / 2 = 16, while mixing them gives 0.
          const double gain = (sl[0] * sl[0] + sl[1] * sl[1]) / nl + (sr[0] * sr[0] + sr[1] * sr[1]) / nr;
          if (gain > best_gain) {
            best_gain = gain;
            best_a = a;
            best_b = b;
            best_threshold = threshold;
          }
        }
      }
    }
    node[0] = offsets[best_a].dx;
    node[1] = offsets[best_a].dy;
    node[2] = offsets[best_b].dx;
    node[3] = offsets[best_b].dy;
    node[4] = best_threshold;
    // Nodes 15 to 30 are the last level; their two outcomes are leaves, so no members are passed
    // on.
    if (2 * j + 2 >= kNodes) continue;
    for (int s : in) {
      const int ia = value(s, best_a), ib = value(s, best_b);
      // A sample that reads outside the frame leaves the tree here and does not shape deeper
      // nodes.
      if (ia < 0 || ib < 0) continue;
      const float f = Ratio(ia, ib);
      members[f < best_threshold ? 2 * j + 1 : 2 * j + 2].push_back(s);
    }
    std::vector<int>().swap(in);
  }
}

// Grows the 250 trees of one stage on the first n samples, into `forest`.
void GrowForests(const std::vector<LbfSample>& samples, const std::vector<View>& views, size_t n, uint64_t seed,
                 int stage, float* forest) {
  std::mt19937_64 rng(seed + 101 * stage);
  // Candidate offsets around each point, on the 1/8 grid the nodes keep.
  std::vector<std::vector<Offset>> offsets(kPoints);
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
  for (auto& list : offsets) {
    while (list.size() < kPool) {
      const float dx = unit(rng), dy = unit(rng);
      // Rejecting draws outside the unit circle keeps the offsets evenly spread over a disc.
      if (dx * dx + dy * dy > 1) continue;
      list.push_back({std::round(dx * kRadius[stage] * 8) / 8, std::round(dy * kRadius[stage] * 8) / 8});
    }
  }
  // Samples are read once and shared by the trees of a stage: 25 * 200 values of two bytes, or
  // 10,000 bytes per sample.
  std::vector<int16_t> pool(n * kPoints * kPool);
  ParallelFor(n, [&](size_t i, int) {
    const LbfSample& s = samples[i];
    int64_t f[6];
    Fixed(s.to_frame, f);
    const Gray& g = views[s.view].frame;
    for (int p = 0; p < kPoints; ++p) {
      for (int k = 0; k < kPool; ++k) {
        pool[(i * kPoints + p) * kPool + k] =
            Sample(g, f, s.current[2 * p] + offsets[p][k].dx, s.current[2 * p + 1] + offsets[p][k].dy);
      }
    }
  });
  ParallelFor(kPoints, [&](size_t p, int) {
    // A generator per point makes its trees independent of the order in which points are
    // processed.
    std::mt19937_64 point_rng(seed + 7919 * stage + 31 * p);
    std::vector<std::array<float, 2>> residual(n);
    for (size_t i = 0; i < n; ++i) {
      residual[i] = {samples[i].truth[2 * p] - samples[i].current[2 * p],
                     samples[i].truth[2 * p + 1] - samples[i].current[2 * p + 1]};
    }
    for (int t = 0; t < kTrees; ++t) {
      std::vector<int> subset;
      for (size_t i = 0; i < n; ++i) {
        // Each tree sees about 70% of the samples, which makes the ten trees of a point differ.
        if (point_rng() % 10 < 7) subset.push_back(static_cast<int>(i));
      }
      GrowTree(pool, n, static_cast<int>(p), offsets[p], residual, std::move(subset), point_rng,
               forest + (p * kTrees + t) * kNodes * 5);
    }
  });
}

}  // namespace

void ApplyLbfStage(const LbfModel& model, int stage, const FOT_FRAME& frame, LbfSample& sample) {
  int32_t leaves[kPoints * kTrees];
  const float* forest = model.forests.data() + static_cast<size_t>(stage) * kPoints * kTrees * kNodes * 5;
  // The leaves must be read from the current shape before update_points changes it.
  extract_lbf_large(sample.current, kPoints, &frame, forest, leaves, sample.to_frame, kTrees);
  float offsets[50];
  cal_offsets_lbf(model.leaves.data() + stage * kStageEntries, leaves, kPoints * kTrees, kPoints, offsets);
  update_points(sample.current, offsets, kPoints);
}

LbfModel TrainLbf(std::vector<LbfSample>& samples, const std::vector<View>& views, uint64_t seed,
                  size_t validation_from, const std::vector<float>* kept_forests) {
  LbfModel model;
  // Room for five stages, though the loop below trains four; given forests replace the whole array
  // and must have the same layout.
  model.forests.assign(static_cast<size_t>(5) * kPoints * kTrees * kNodes * 5, 0.0f);
  if (kept_forests) model.forests = *kept_forests;
  model.leaves.assign(4 * kStageEntries, 0);
  const size_t all = samples.size();
  const size_t n = std::min(all, validation_from);  // the samples that train
  Progress progress("25-point forests and leaf tables");
  const auto error = [&](bool validation) {
    double sum = 0;
    const size_t first = validation ? n : 0, last = validation ? all : n;
    for (size_t i = first; i < last; ++i) {
      const LbfSample& s = samples[i];
      for (int p = 0; p < kPoints; ++p)
        sum += std::hypot(s.current[2 * p] - s.truth[2 * p], s.current[2 * p + 1] - s.truth[2 * p + 1]);
    }
    return last > first ? sum / (static_cast<double>(last - first) * kPoints) : 0.0;
  };
  for (int stage = 0; stage < 4; ++stage) {
    float* forest = model.forests.data() + static_cast<size_t>(stage) * kPoints * kTrees * kNodes * 5;
    if (!kept_forests) {
      GrowForests(samples, views, n, seed, stage, forest);
      progress.Note(("stage " + std::to_string(stage) + ": forests grown").c_str());
    }

    // Leaves as the library reaches them, then one ridge regression over all 8000 leaves.
    std::vector<int32_t> leaves(n * kPoints * kTrees);
    ParallelFor(n, [&](size_t i, int) {
      const FOT_FRAME frame = FrameOf(views[samples[i].view].frame);
      extract_lbf_large(samples[i].current, kPoints, &frame, forest, leaves.data() + i * kPoints * kTrees,
                        samples[i].to_frame, kTrees);
    });
    // 8000 x 8000 floats take 256 MB, and the full matrix built from it below takes as much again.
    Eigen::MatrixXf xtx = Eigen::MatrixXf::Zero(kLeafColumns, kLeafColumns);
    Eigen::MatrixXf xty = Eigen::MatrixXf::Zero(kLeafColumns, 50);
    Eigen::VectorXf xmean = Eigen::VectorXf::Zero(kLeafColumns);
    Eigen::VectorXf ymean = Eigen::VectorXf::Zero(50);
    std::vector<int> columns;
    for (size_t i = 0; i < n; ++i) {
      columns.clear();
      for (int t = 0; t < kPoints * kTrees; ++t) {
        const int32_t leaf = leaves[i * kPoints * kTrees + t];
        // Leaf 5 of tree 3 is column 101. A tree whose leaf is out of range adds no column.
        if (leaf >= 0 && leaf < 32) columns.push_back(32 * t + leaf);
      }
      float y[50];
      // The tables hold offsets in 1/1024 pixel, so a residual of 2.5 becomes 2560.
      for (int k = 0; k < 50; ++k) y[k] = (samples[i].truth[k] - samples[i].current[k]) * 1024.0f;
      for (int a : columns) {
        xmean[a] += 1;
        for (int b : columns) {
          // Only the lower triangle is summed; selfadjointView mirrors it afterwards.
          if (b <= a) xtx(a, b) += 1;
        }
        for (int k = 0; k < 50; ++k) xty(a, k) += y[k];
      }
      for (int k = 0; k < 50; ++k) ymean[k] += y[k];
    }
    const auto count = static_cast<float>(n);
    xmean /= count;
    ymean /= count;
    Eigen::MatrixXf a = xtx.selfadjointView<Eigen::Lower>();
    // Subtracting the means keeps the bias out of the ridge penalty; it is recovered after the
    // solve.
    a -= count * xmean * xmean.transpose();
    xty -= count * xmean * ymean.transpose();
    // A tree spreads its samples over 32 leaves, so count / 32 is the average leaf's share. With
    // 64000 samples and weight 0.5, lambda is 1000.
    const float lambda = g_leaf_lambda * count / 32.0f;
    // The columns of one tree depend on each other and unreached leaves are zero, so without this
    // term the matrix would be singular and the Cholesky solve could fail.
    a.diagonal().array() += lambda;
    progress.Note("solving the leaf regression");
    const Eigen::MatrixXf w = a.llt().solve(xty);
    const Eigen::VectorXf bias = ymean - w.transpose() * xmean;
    int16_t* table = model.leaves.data() + stage * kStageEntries;
    for (int r = 0; r < kLeafColumns; ++r) {
      for (int k = 0; k < 50; ++k) table[static_cast<size_t>(r) * 50 + k] = ToI16(w(r, k));
    }
    for (int k = 0; k < 50; ++k) table[static_cast<size_t>(8000) * 50 + k] = ToI16(bias[k]);
    // Both errors are taken before the shapes move, since the next step overwrites them.
    const double before = error(false), before_validation = error(true);
    // Held-out samples move too, so their error at the next stage starts from the right shapes.
    // The caller's samples end at their final shapes.
    ParallelFor(all, [&](size_t i, int) {
      const FOT_FRAME frame = FrameOf(views[samples[i].view].frame);
      ApplyLbfStage(model, stage, frame, samples[i]);
    });
    char note[200];
    std::snprintf(note, sizeof(note), "stage %d: mean error %.2f -> %.2f px of the 200 square, held out %.2f -> %.2f",
                  stage, before, error(false), before_validation, error(true));
    progress.Note(note);
  }
  return model;
}

}  // namespace portiva::train
