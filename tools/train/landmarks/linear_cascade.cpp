/*
 * Fits a cascade of quantised linear regressors that move a point shape toward its labels, and a
 * linear score that tells good fits from bad ones. In each stage TrainLinear describes the image
 * around every usable current shape, solves a ridge regression for the remaining offset, rounds it
 * to an i16 table and moves the shapes with that table before the next stage starts. LinearTask
 * carries the state between stages: current shapes, truths and usable flags. TrainScore is
 * separate and works on descriptors that its caller has collected.
 */
#include "tools/train/landmarks/linear_cascade.h"

#include <mutex>

namespace portiva::train {

// `features` needs room for npts * dims + 1 entries, and ws.mag and ws.ori must already hold the
// gradients of the square that `shape` lies in.
void Describe(Workspace& ws, const LinearLayout& layout, const float* shape, int32_t* features) {
  extract_sifts(shape, layout.npts, layout.patch, layout.dims, ws.mag.image, ws.ori.image, features, ws.work.data());
  // The bias feature is 1024 rather than 1 so that a small table entry can still carry a large
  // constant offset: at shift 17 an entry of 32000 stands for 32000 / 131072 = 0.244 px per unit,
  // or 250 px after the factor 1024.
  features[layout.npts * layout.dims] = 1024;
}

void ApplyStage(const int16_t* table, const LinearLayout& layout, const int32_t* features, float* shape) {
  const int rows = layout.npts * layout.dims + 1;
  std::vector<int32_t> q(2 * layout.npts);
  cal_offsets(table, features, q.data(), layout.npts, rows);
  std::vector<float> offsets(2 * layout.npts);
  // Undoes the 2^shift scale that TrainLinear put into the table; at shift 20 a sum of 1048576 is
  // one pixel.
  const float unit = std::ldexp(1.0f, -layout.shift);
  for (int i = 0; i < 2 * layout.npts; ++i) offsets[i] = static_cast<float>(q[i]) * unit;
  update_points(shape, offsets.data(), layout.npts);
}

double MeanError(const LinearTask& task, bool validation) {
  const int n = task.layout.npts;
  double sum = 0;
  size_t count = 0;
  for (size_t i = 0; i < task.samples; ++i) {
    // With validation_from = 80, sample 85 counts only when `validation` is true. The default of
    // the largest size_t puts every sample on the training side.
    if (!task.usable[i] || (i >= task.validation_from) != validation) continue;
    for (int s = 0; s < task.starts; ++s) {
      const float* c = task.current.data() + (i * task.starts + s) * 2 * n;
      const float* t = task.truth.data() + i * 2 * n;
      for (int p = 0; p < n; ++p) sum += std::hypot(c[2 * p] - t[2 * p], c[2 * p + 1] - t[2 * p + 1]);
      count += n;
    }
  }
  // An empty selection gives 0, so a held-out error of 0.00 in the notes can simply mean that
  // nothing was held out.
  return count ? sum / static_cast<double>(count) : 0;
}

std::vector<std::vector<int16_t>> TrainLinear(LinearTask& task, const char* name) {
  const LinearLayout& layout = task.layout;
  const int rows = layout.npts * layout.dims + 1;
  const int outs = 2 * layout.npts;
  Progress progress(name);
  task.current.assign(task.samples * task.starts * outs, 0.0f);
  task.truth.assign(task.samples * outs, 0.0f);
  task.usable.assign(task.samples, 0);
  // Kept for all samples because a thread's workspace is overwritten by its next sample, while the
  // table that uses these features exists only after the whole pass.
  std::vector<int32_t> features(task.samples * task.starts * rows, 0);
  std::vector<std::vector<int16_t>> tables;
  for (int stage = 0; stage < layout.stages; ++stage) {
    // One pair of sums per thread, so that workers add without locking; they are joined after the
    // pass.
    std::vector<Eigen::MatrixXd> xtx(g_threads, Eigen::MatrixXd::Zero(rows, rows));
    std::vector<Eigen::MatrixXd> xty(g_threads, Eigen::MatrixXd::Zero(rows, outs));
    std::vector<Workspace> spaces(g_threads);
    for (auto& ws : spaces) ws.Resize(layout.side);
    ParallelFor(task.samples, [&](size_t i, int t) {
      Workspace& ws = spaces[t];
      float* truth = task.truth.data() + i * outs;
      float* start = task.current.data() + i * task.starts * outs;
      if (stage > 0 && !task.usable[i]) return;
      // The images are rebuilt in every stage, but the start is written only in the first.
      // `prepare` must therefore give the same square and truth for the same i each time, or the
      // moved shape would no longer fit its image.
      if (!task.prepare(i, ws, truth, start, stage == 0)) return;
      task.usable[i] = 1;
      const bool measured_only = i >= task.validation_from;
      Eigen::VectorXd f(rows);
      Eigen::VectorXd y(outs);
      for (int s = 0; s < task.starts; ++s) {
        int32_t* feat = features.data() + (i * task.starts + s) * rows;
        const float* cur = start + s * outs;
        Describe(ws, layout, cur, feat);
        for (int j = 0; j < rows; ++j) f[j] = feat[j];
        // Held-out samples still need their features, since the finished stage moves them too, but
        // they must not enter the sums.
        if (measured_only) continue;
        // Current minus truth: the sign has to agree with the way update_points applies the
        // offsets.
        for (int k = 0; k < outs; ++k) y[k] = cur[k] - truth[k];
        xtx[t].selfadjointView<Eigen::Lower>().rankUpdate(f);
        xty[t].noalias() += f * y.transpose();
      }
    });
    Eigen::MatrixXd a = Eigen::MatrixXd::Zero(rows, rows);
    Eigen::MatrixXd b = Eigen::MatrixXd::Zero(rows, outs);
    for (int t = 0; t < g_threads; ++t) {
      a += xtx[t];
      b += xty[t];
    }
    // rankUpdate filled only the lower triangle; this mirrors it into a full matrix for the
    // solver.
    a = a.selfadjointView<Eigen::Lower>();
    // The ridge weight follows the scale of the descriptors. The bias is left out of the mean
    // because it adds 1024 * 1024 per shape to its own diagonal entry.
    double lambda = layout.lambda * a.diagonal().head(rows - 1).mean();
    std::vector<int16_t> table(static_cast<size_t>(outs) * rows);
    for (int attempt = 0; attempt < 8; ++attempt) {
      const Eigen::MatrixXd w = Ridge(a, b, lambda, true);
      const double unit = std::ldexp(1.0, layout.shift);
      const double peak = w.cwiseAbs().maxCoeff() * unit;
      // Weights too large for i16 are fitted again with a stronger ridge: at shift 20 a weight of
      // 0.04 becomes 41943, so lambda is multiplied by 4. The eighth attempt is taken whatever its
      // peak.
      if (peak > 32000 && attempt < 7) {
        lambda *= 4;
        continue;
      }
      for (int k = 0; k < outs; ++k) {
        for (int j = 0; j < rows; ++j) table[static_cast<size_t>(k) * rows + j] = ToI16(w(j, k) * unit);
      }
      break;
    }
    // Both errors must be read before the pass below moves task.current.
    const double before = MeanError(task, false);
    const double before_validation = MeanError(task, true);
    // Moves the shapes with the rounded table, not with w, so the next stage also learns to
    // correct the rounding of this one.
    ParallelFor(task.samples, [&](size_t i, int) {
      if (!task.usable[i]) return;
      for (int s = 0; s < task.starts; ++s) {
        ApplyStage(table.data(), layout, features.data() + (i * task.starts + s) * rows,
                   task.current.data() + (i * task.starts + s) * outs);
      }
    });
    char note[200];
    std::snprintf(note, sizeof(note),
                  "stage %d: mean error %.2f -> %.2f px of the %d square, held out %.2f -> %.2f (lambda %.3g)", stage,
                  before, MeanError(task, false), layout.side, before_validation, MeanError(task, true), lambda);
    progress.Note(note);
    tables.push_back(std::move(table));
  }
  return tables;
}

std::vector<int32_t> TrainScore(const std::vector<std::vector<int32_t>>& positives,
                                const std::vector<std::vector<int32_t>>& negatives, int n, double target,
                                const char* name, int margin_rounds) {
  Progress progress(name);
  // Negatives weigh as much as positives together.
  const double negative_weight = negatives.empty() ? 0 : static_cast<double>(positives.size()) / negatives.size();
  const auto to_vector = [n](const std::vector<int32_t>& v) {
    Eigen::VectorXd f(n);
    for (int j = 0; j < n; ++j) f[j] = v[j];
    return f;
  };
  // A sample takes part while `active` says so: every sample in the first fit, then (the squared hinge) only the
  // faces that score below the target and the non-faces that score above 0, so that the fit spends itself on the
  // samples that the fixed thresholds would misjudge rather than on pulling easy ones onto the targets.
  std::vector<char> active_pos(positives.size(), 1), active_neg(negatives.size(), 1);
  Eigen::VectorXd w = Eigen::VectorXd::Zero(n);
  double lambda = 0;
  for (int round = 0; round <= margin_rounds; ++round) {
    Eigen::MatrixXd xtx = Eigen::MatrixXd::Zero(n, n);
    Eigen::VectorXd xty = Eigen::VectorXd::Zero(n);
    for (size_t i = 0; i < positives.size(); ++i) {
      if (!active_pos[i]) continue;
      const Eigen::VectorXd f = to_vector(positives[i]);
      xtx.selfadjointView<Eigen::Lower>().rankUpdate(f);
      xty += f * target;
    }
    for (size_t i = 0; i < negatives.size(); ++i) {
      // The target of a negative is 0, so it adds to xtx and nothing to xty.
      if (active_neg[i]) xtx.selfadjointView<Eigen::Lower>().rankUpdate(to_vector(negatives[i]), negative_weight);
    }
    xtx = xtx.selfadjointView<Eigen::Lower>();
    // Later rounds sum fewer samples, so a mean taken anew would change the ridge with the size of
    // the active set.
    if (round == 0) lambda = 1e-3 * xtx.diagonal().mean();  // the same ridge weight in every round
    w = Ridge(xtx, xty, lambda, false);
    // Tests all samples, not just the active ones, so one that dropped out returns as soon as the
    // new weights misjudge it.
    for (size_t i = 0; i < positives.size(); ++i) active_pos[i] = to_vector(positives[i]).dot(w) < target;
    for (size_t i = 0; i < negatives.size(); ++i) active_neg[i] = to_vector(negatives[i]).dot(w) > 0;
  }
  std::vector<int32_t> weights(n);
  // Weights are stored times 2^23 and held within 2097151 either way, which caps a weight at just
  // under 0.25.
  const double limit = std::ldexp(1.0, 21) - 1;
  for (int j = 0; j < n; ++j) {
    weights[j] = static_cast<int32_t>(std::clamp(std::round(w[j] * std::ldexp(1.0, 23)), -limit, limit));
  }
  // Report how the fixed thresholds separate the two sets.
  const auto score = [&](const std::vector<int32_t>& v) {
    float s = 0;
    // Scores with the rounded and clamped weights, so the note shows any loss from quantising.
    get_socre(v.data(), weights.data(), n, &s);
    return s;
  };
  std::vector<float> ps, ns;
  for (const auto& p : positives) ps.push_back(score(p));
  for (const auto& q : negatives) ns.push_back(score(q));
  std::sort(ps.begin(), ps.end());
  std::sort(ns.begin(), ns.end());
  const auto at = [](const std::vector<float>& v, double q) {
    // The index is q times the size, rounded down: q = 0.5 of 5 sorted values picks index 2. An
    // empty set reports 0.
    return v.empty() ? 0.0f : v[std::min(v.size() - 1, static_cast<size_t>(q * static_cast<double>(v.size())))];
  };
  char note[200];
  std::snprintf(note, sizeof(note), "positives p2 %.2f p10 %.2f p50 %.2f; negatives p50 %.2f p90 %.2f p98 %.2f",
                at(ps, 0.02), at(ps, 0.1), at(ps, 0.5), at(ns, 0.5), at(ns, 0.9), at(ns, 0.98));
  progress.Note(note);
  return weights;
}

}  // namespace portiva::train
