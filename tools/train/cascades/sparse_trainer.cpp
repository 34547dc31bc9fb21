// Boosting sparse cascades.
#include "sparse_trainer.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <random>
#include <vector>

#include "face_detect/cascade/sparse_cascade.h"
#include "parallel.h"

namespace portiva::train {
namespace {

using face_detect::kLutBins;
using face_detect::SparseBin;
using face_detect::SparsePoint;

// The two lists run in step: plus[i] and minus[i] form a pair, so both must keep the same length.
// One to four pairs are used, and the response is the sum of the plus values less the sum of the
// minus values.
struct Candidate {
  std::vector<SparsePoint> plus;
  std::vector<SparsePoint> minus;
};

// What a candidate is worth under the current weights. The infinite starting loss marks a
// candidate whose bins could not be fitted: it sorts behind the others and cannot win a strict
// comparison.
struct Evaluation {
  double loss = std::numeric_limits<double>::infinity();
  int32_t offset = 0;
  int32_t scale = 0;
  LookUpTable lut{};
};

int Index(const SparsePoint& p) { return PointIndex(p.x, p.y, p.level); }

// The level has to be drawn before x and y because it sets their range. At level 3 the span is 21
// - 8 = 13, so x runs from 0 to 12 and the 8-pixel box ends at 20 at most, inside the window.
SparsePoint RandomPoint(std::mt19937_64& random) {
  SparsePoint p;
  p.level = static_cast<int32_t>(random() % 4);
  const int span = 21 - (1 << p.level);
  p.x = static_cast<int32_t>(random() % span);
  p.y = static_cast<int32_t>(random() % span);
  return p;
}

// Draws one pair in 35 % of cases, two in 35 %, three in 20 % and four in 10 %. Equal counts of
// plus and minus points let a constant added to all level values cancel out.
Candidate RandomCandidate(std::mt19937_64& random) {
  const uint64_t pick = random() % 100;
  const int pairs = pick < 35 ? 1 : (pick < 70 ? 2 : (pick < 90 ? 3 : 4));
  Candidate c;
  for (int i = 0; i < pairs; ++i) {
    c.plus.push_back(RandomPoint(random));
    c.minus.push_back(RandomPoint(random));
  }
  return c;
}

// Brings a moved point back to a valid PointIndex. The level is clamped first, since the last
// allowed position depends on it: 19 at level 0, 12 at level 3.
SparsePoint Clamp(SparsePoint p) {
  p.level = std::clamp(p.level, 0, 3);
  const int last = 20 - (1 << p.level);
  p.x = std::clamp(p.x, 0, last);
  p.y = std::clamp(p.y, 0, last);
  return p;
}

// One small random step away from `from`, which stays as it is. About one time in ten a pair is
// added and one in ten a pair dropped; the remaining draws, and those at the limit of four pairs
// or one, change a single point's x, y or level.
Candidate Mutate(const Candidate& from, std::mt19937_64& random) {
  Candidate c = from;
  const int pairs = static_cast<int>(c.plus.size());
  const uint64_t kind = random() % 10;
  if (kind == 0 && pairs < 4) {
    c.plus.push_back(RandomPoint(random));
    c.minus.push_back(RandomPoint(random));
    return c;
  }
  // The same position is erased from both lists, so the other pairs stay matched.
  if (kind == 1 && pairs > 1) {
    const auto drop = static_cast<ptrdiff_t>(random() % pairs);
    c.plus.erase(c.plus.begin() + drop);
    c.minus.erase(c.minus.begin() + drop);
    return c;
  }
  const auto which = static_cast<size_t>(random() % (2 * pairs));
  SparsePoint& p = which < static_cast<size_t>(pairs) ? c.plus[which] : c.minus[which - pairs];
  const int delta = random() % 2 == 0 ? 1 : 2;
  const int sign = random() % 2 == 0 ? 1 : -1;
  switch (random() % 3) {
    case 0:
      p.x += sign * delta;
      break;
    case 1:
      p.y += sign * delta;
      break;
    default:
      // A larger box keeps its centre, a smaller one too.
      if (sign > 0 && p.level < 3) {
        // Going up a level adds the old side to the box, so the origin moves back by half of it: a
        // 4-pixel box at 8 (centre 10) becomes an 8-pixel box at 6, centre 10 again. From level 0
        // the half rounds down to 0 and the origin stays.
        p.x -= 1 << (p.level - 0) >> 1;
        p.y -= 1 << (p.level - 0) >> 1;
        ++p.level;
      } else if (sign < 0 && p.level > 0) {
        // The level drops first, so the shift is half the new side, the reverse of the step above:
        // 8 pixels at 6 becomes 4 pixels at 8.
        --p.level;
        p.x += (1 << p.level) >> 1;
        p.y += (1 << p.level) >> 1;
      }
      break;
  }
  // A step may have left the window or, after growing, the smaller range of the new level.
  // Clamping can undo the step entirely; such a copy ties with its parent and does not replace it.
  p = Clamp(p);
  return c;
}

// The per-thread scratch of one evaluation.
struct Scratch {
  // Raw difference of every sample, in column order, filled by Differences.
  std::vector<int32_t> d;
  // Normalised responses of a subsample, which FitBins reorders freely. They are products of two
  // 32-bit values and so are held in 64 bits.
  std::vector<int64_t> t;
};

// Gives d[i], the raw response of sample i, for the whole set. It goes point by point, not sample
// by sample, because the columns are stored point-major and each pass then reads one contiguous
// array. With four pairs the result lies within +-1020.
void Differences(const Candidate& c, const SampleColumns& columns, std::vector<int32_t>* d) {
  const int n = columns.count();
  d->assign(n, 0);
  int32_t* out = d->data();
  for (const SparsePoint& p : c.plus) {
    const uint8_t* values = columns.Point(Index(p));
    for (int i = 0; i < n; ++i) out[i] += values[i];
  }
  for (const SparsePoint& p : c.minus) {
    const uint8_t* values = columns.Point(Index(p));
    for (int i = 0; i < n; ++i) out[i] -= values[i];
  }
}

// The bin parameters that spread the middle 98 % of the normalised responses over bins 1 to 46.
bool FitBins(const std::vector<int32_t>& d, const int32_t* invStd, Scratch& scratch, int32_t* offset, int32_t* scale) {
  const int n = static_cast<int>(d.size());
  // Percentiles from a few thousand samples are enough: 10000 samples give stride 4 and 2500
  // values, and sets below 4096 are used whole.
  const int stride = std::max(1, n / 2048);
  scratch.t.clear();
  for (int i = 0; i < n; i += stride) scratch.t.push_back(static_cast<int64_t>(invStd[i]) * d[i]);
  const size_t m = scratch.t.size();
  if (m < 8) return false;
  // One percent is cut at each end so that outliers don't stretch the bins. With 2500 values the
  // indices are 25 and 2474.
  const size_t lowIndex = m / 100;
  const size_t highIndex = m - 1 - m / 100;
  // nth_element places just the wanted rank, which is cheaper than a sort. The second call may
  // work on the order the first one left, since a rank does not depend on it.
  std::nth_element(scratch.t.begin(), scratch.t.begin() + static_cast<ptrdiff_t>(lowIndex), scratch.t.end());
  const int64_t low = scratch.t[lowIndex];
  std::nth_element(scratch.t.begin(), scratch.t.begin() + static_cast<ptrdiff_t>(highIndex), scratch.t.end());
  const int64_t high = scratch.t[highIndex];
  // A spread this small cannot tell samples apart, and a zero spread would divide by zero below.
  if (high - low < 1024) return false;
  // 34359738368 is 2^35. One bin is 2^35 / s wide, so low to high covers 45 bins. The offset moves
  // low to exactly one bin width, which puts low at bin 1 and high at bin 46.
  const double s = 45.0 * 34359738368.0 / static_cast<double>(high - low);
  if (s < 1.0 || s > 2147483647.0) return false;
  // The floor matches the truncated scale stored below, so offset and scale describe the same bin
  // width. A negative offset is refused: a candidate whose low end already lies more than one bin
  // above zero is dropped.
  const double o = 34359738368.0 / std::floor(s) - static_cast<double>(low);
  if (o < 0.0 || o > 2147483647.0) return false;
  *scale = static_cast<int32_t>(s);
  *offset = static_cast<int32_t>(std::lround(o));
  return true;
}

// Scores one candidate over the whole set: differences, bin parameters, weight per bin and class,
// then the table and loss fitted to those two histograms. It changes nothing shared but the
// caller's scratch, so several can run at once with a scratch of their own.
Evaluation Evaluate(const Candidate& c, const SampleColumns& columns, const std::vector<uint8_t>& labels,
                    const std::vector<double>& weights, const ClassMeans& means, const LutSmoothing& smoothing,
                    Scratch& scratch) {
  Evaluation e;
  Differences(c, columns, &scratch.d);
  // Returns with the loss still infinite, which takes the candidate out of the running.
  if (!FitBins(scratch.d, columns.invStd(), scratch, &e.offset, &e.scale)) return e;
  const int n = columns.count();
  const int32_t* invStd = columns.invStd();
  BinMasses positive{};
  BinMasses negative{};
  for (int i = 0; i < n; ++i) {
    // This must be the same binning that WeakResponse uses, or the fitted table would be read at
    // other bins than it was fitted for.
    const int32_t bin = SparseBin(e.offset, e.scale, invStd[i], scratch.d[i]);
    (labels[i] != 0 ? positive : negative)[bin] += weights[i];
  }
  const LutFit fit = FitLookUpTable(positive, negative, means, kSparseConfidenceToBin, smoothing);
  e.loss = fit.loss;
  e.lut = fit.lut;
  return e;
}

// The single-window counterpart of Evaluate: same points, same signs, same SparseBin, followed by
// the table look-up. Boosting, thresholds and mining reports all rest on this value.
int32_t WeakResponse(const SparseWeak& weak, const SparseWindow& window) {
  int32_t d = 0;
  for (const SparsePoint& p : weak.plus) d += window.levels[Index(p)];
  for (const SparsePoint& p : weak.minus) d -= window.levels[Index(p)];
  return weak.lut[SparseBin(weak.offset, weak.scale, window.invStd, d)];
}

// Gate faces count only in stages before gateStages and loose ones before looseStages; a face
// marked as both must meet both limits. Unmarked faces take part in every stage.
bool ActiveIn(const PositiveWindow& p, int stage, const SparseCascadeSpec& spec) {
  return (!p.gate || stage < spec.gateStages) && (!p.loose || stage < spec.looseStages);
}

// Stages past the end of the list use its last entry: with {0.999, 0.995}, stage 5 gets 0.995.
double RecallFor(const SparseCascadeSpec& spec, int stage) {
  if (spec.recallByStage.empty()) return 0.998;
  return spec.recallByStage[std::min<size_t>(stage, spec.recallByStage.size() - 1)];
}

// One weak classifier: random candidates, then a few rounds of local refinement of the best.
SparseWeak SelectWeak(const SampleColumns& columns, const std::vector<uint8_t>& labels,
                      const std::vector<double>& weights, const TrainSettings& settings, uint64_t seed) {
  // All random draws are made on the calling thread, here and in Mutate below, and the results are
  // stored by index. The choice therefore follows from the seed and not from how the threads share
  // the work.
  std::mt19937_64 random(seed);
  const ClassMeans means = MeansOf(labels, weights);
  // settings.candidates must be at least 1, as the winner is read from this pool at the end.
  std::vector<Candidate> pool(settings.candidates);
  for (Candidate& c : pool) c = RandomCandidate(random);
  std::vector<Scratch> scratch(settings.threads);
  std::vector<Evaluation> results(pool.size());
  // Worker numbers index `scratch`, which has settings.threads entries, so two workers don't write
  // to the same buffers.
  const auto evaluateAll = [&](const std::vector<Candidate>& list, std::vector<Evaluation>* out) {
    out->assign(list.size(), Evaluation{});
    ParallelFor(static_cast<int64_t>(list.size()), settings.threads, [&](int64_t i, int worker) {
      (*out)[i] = Evaluate(list[i], columns, labels, weights, means, settings.smoothing, scratch[worker]);
    });
  };
  evaluateAll(pool, &results);
  std::vector<size_t> order(pool.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  // Indices are sorted instead of candidates, so `pool` and `results` stay aligned. The stable
  // sort settles equal losses by draw order, which keeps runs repeatable.
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return results[a].loss < results[b].loss; });
  // The six best candidates are refined separately, so one that starts slightly worse can still
  // overtake. With full tracks this costs 6 x 4 x 24 = 576 evaluations on top of the pool.
  constexpr int kTracks = 6;
  constexpr int kRounds = 4;
  constexpr int kMutations = 24;
  std::vector<Candidate> best;
  std::vector<Evaluation> bestEval;
  for (int k = 0; k < kTracks && k < static_cast<int>(order.size()); ++k) {
    best.push_back(pool[order[k]]);
    bestEval.push_back(results[order[k]]);
  }
  // All trials of a round start from the track's best at the beginning of that round; an
  // improvement becomes the parent in the next one.
  for (int round = 0; round < kRounds; ++round) {
    std::vector<Candidate> trial;
    for (const Candidate& c : best) {
      for (int m = 0; m < kMutations; ++m) trial.push_back(Mutate(c, random));
    }
    std::vector<Evaluation> trialEval;
    evaluateAll(trial, &trialEval);
    for (size_t k = 0; k < best.size(); ++k) {
      for (int m = 0; m < kMutations; ++m) {
        // Trials were appended track by track, so those of track k start at k * kMutations. A
        // track takes only its own trials.
        const size_t i = k * kMutations + m;
        if (trialEval[i].loss < bestEval[k].loss) {
          bestEval[k] = trialEval[i];
          best[k] = trial[i];
        }
      }
    }
  }
  size_t winner = 0;
  for (size_t k = 1; k < best.size(); ++k) {
    if (bestEval[k].loss < bestEval[winner].loss) winner = k;
  }
  SparseWeak weak;
  weak.plus = best[winner].plus;
  weak.minus = best[winner].minus;
  weak.offset = bestEval[winner].offset;
  weak.scale = bestEval[winner].scale;
  weak.lut = bestEval[winner].lut;
  return weak;
}

// The library's score of a window that passes every stage: the mean of (sum - threshold) >> 10.
int32_t CascadeScore(const std::vector<SparseStageModel>& stages, const SparseWindow& window) {
  int32_t acc = 0;
  for (const SparseStageModel& stage : stages) {
    // A margin below 1 is the same test as sum <= threshold in PassesStages; the two must agree.
    // Margins are shifted before they are added: 5000 and 3000 give 4 and 2, and a mean of 3.
    const int32_t margin = StageSum(stage, window) - stage.threshold;
    if (margin < 1) return -1;
    acc += margin >> 10;
  }
  return stages.empty() ? 0 : acc / static_cast<int32_t>(stages.size());
}

// Starting weights by the windows' scores over the stages so far (TrainSettings::scoreTemperature), each class
// summing to a half, of which TrainSettings::scoreShare is placed by the scores and the rest evenly. A window the
// stages so far reject (a face below a threshold, or a misframed one) counts as scoring 0.
void WeightByScore(const std::vector<SparseStageModel>& stages, const std::vector<const SparseWindow*>& windows,
                   const std::vector<uint8_t>& labels, const TrainSettings& settings, std::vector<double>* weights) {
  std::vector<double> exponent(windows.size());
  ParallelFor(static_cast<int64_t>(windows.size()), settings.threads, [&](int64_t i, int) {
    const double score = std::max(0, CascadeScore(stages, *windows[i]));
    // The signs favour the hard samples: low-scoring faces and high-scoring negatives. At
    // temperature 2, faces scoring 0 and 2 get exponents 0 and -1, hence about 0.73 and 0.27 of
    // the part shared out by score. The temperature must be above 0, which the caller checks.
    exponent[i] = (labels[i] != 0 ? -score : score) / settings.scoreTemperature;
  });
  // Each class relative to its largest exponent, so that nothing overflows.
  double top[2] = {-1e300, -1e300};
  for (size_t i = 0; i < windows.size(); ++i) top[labels[i] != 0] = std::max(top[labels[i] != 0], exponent[i]);
  double sum[2] = {0, 0};
  for (size_t i = 0; i < windows.size(); ++i) {
    (*weights)[i] = std::exp(exponent[i] - top[labels[i] != 0]);
    sum[labels[i] != 0] += (*weights)[i];
  }
  double count[2] = {0, 0};
  for (size_t i = 0; i < windows.size(); ++i) ++count[labels[i] != 0];
  const double share = std::clamp(settings.scoreShare, 0.0, 1.0);
  for (size_t i = 0; i < windows.size(); ++i) {
    // Both parts are normalised within the class, so it sums to a half whatever its size. A share
    // of 0 gives even weights, a share of 1 follows the scores alone.
    const int c = labels[i] != 0;
    (*weights)[i] = 0.5 * (share * (*weights)[i] / std::max(sum[c], 1e-300) + (1 - share) / count[c]);
  }
}

// What the finished cascade does: the scores of the faces it keeps, and the false rate and scores of what it still
// accepts among fresh negatives.
void ReportScores(const SparseCascadeSpec& spec, const std::vector<SparseStageModel>& stages,
                  const std::vector<PositiveWindow>& positives, const std::vector<MiningSource>& sources,
                  const TrainSettings& settings, const std::vector<uint32_t>& table) {
  std::vector<int32_t> scores;
  for (const PositiveWindow& p : positives) {
    // Gate and loose faces are trained for early stages only, so the full cascade is not judged on
    // them.
    if (p.gate || p.loose) continue;
    const int32_t score = CascadeScore(stages, p.window);
    // Faces the cascade rejects are left out, so the percentiles describe kept faces and say
    // nothing about recall.
    if (score >= 0) scores.push_back(score);
  }
  std::sort(scores.begin(), scores.end());
  MiningRequest request;
  request.table = &table;
  request.quota = 500;
  request.windowBudget = 300000000;
  request.seed = settings.seed * 99991u;
  request.threads = settings.threads;
  request.skinCentres = settings.skinCentres;
  request.toneRange = settings.toneRange;
  request.paddedEvery = spec.paddedEvery;
  request.prefiltered = spec.prefiltered;
  const MiningResult mined = MineNegatives(sources, request);
  std::vector<int32_t> falseScores;
  for (const SparseWindow& w : mined.windows) falseScores.push_back(CascadeScore(stages, w));
  std::sort(falseScores.begin(), falseScores.end());
  // The quantile by rank in a sorted list, without interpolation: 200 scores at 0.05 give entry
  // 10. An empty list gives 0.
  const auto at = [](const std::vector<int32_t>& v, double q) {
    return v.empty() ? 0 : v[std::min(v.size() - 1, static_cast<size_t>(q * static_cast<double>(v.size())))];
  };
  std::printf("%s: face scores 5%% %d, median %d; false rate %.2e over %lld windows, false scores median %d, max %d\n",
              spec.name.c_str(), at(scores, 0.05), at(scores, 0.5),
              mined.scanned > 0 ? static_cast<double>(mined.accepted) / static_cast<double>(mined.scanned) : 0,
              static_cast<long long>(mined.scanned), at(falseScores, 0.5),
              falseScores.empty() ? 0 : falseScores.back());
  std::fflush(stdout);
}

// The faces of `validation` that the stages so far find (two windows passing them all) and the new stage's sums
// over each one's passing windows; the threshold is then set so that `recall` of them keep two windows above it.
// Returns the threshold, and the share of the validation faces (the core ones, neither gate nor loose) found after
// the new stage in `found`.
int32_t ValidationThreshold(const SparseCascadeSpec& spec, const std::vector<SparseStageModel>& stages,
                            const SparseStageModel& stage, int stageIndex,
                            const std::vector<ValidationFace>& validation, const TrainSettings& settings,
                            double* found) {
  // Per face: the second-highest new sum over its windows that pass the stages so far, or none.
  std::vector<int32_t> second(validation.size(), std::numeric_limits<int32_t>::min());
  // Bytes and not vector<bool>, whose packed bits would make threads writing neighbouring faces
  // race.
  std::vector<uint8_t> active(validation.size(), 0);
  ParallelFor(static_cast<int64_t>(validation.size()), settings.threads, [&](int64_t i, int) {
    const ValidationFace& face = validation[i];
    if ((face.gate && stageIndex >= spec.gateStages) || (face.loose && stageIndex >= spec.looseStages)) return;
    // The highest sums seen so far, in descending order. The last entry decides the face: the new
    // stage still finds it exactly when that sum is above the threshold.
    int32_t best[kWindowsPerFoundFace];
    std::fill(best, best + kWindowsPerFoundFace, std::numeric_limits<int32_t>::min());
    int passing = 0;
    for (const SparseWindow& w : face.windows) {
      if (!PassesStages(stages, w)) continue;
      ++passing;
      const int32_t sum = StageSum(stage, w);
      for (int k = 0; k < kWindowsPerFoundFace; ++k) {
        if (sum > best[k]) {
          // Moves the smaller sums down one place and drops the last. With two places, {5, 3}
          // becomes {9, 5} on a 9 and {5, 4} on a 4.
          std::copy_backward(best + k, best + kWindowsPerFoundFace - 1, best + kWindowsPerFoundFace);
          best[k] = sum;
          break;
        }
      }
    }
    // The stages so far have already lost this face. It stays inactive, so it has no say in the
    // threshold.
    if (passing < kWindowsPerFoundFace) return;
    active[i] = 1;
    second[i] = best[kWindowsPerFoundFace - 1];
  });
  std::vector<int32_t> sums;
  for (size_t i = 0; i < validation.size(); ++i) {
    if (active[i]) sums.push_back(second[i]);
  }
  std::sort(sums.begin(), sums.end());
  // The number of faces the stage may lose: 1000 faces at a recall of 0.998 give 2. The threshold
  // goes one below sums[2], because passing needs a sum strictly above it, so at most the two
  // lowest faces fall.
  const auto cut = static_cast<size_t>((1.0 - RecallFor(spec, stageIndex)) * static_cast<double>(sums.size()));
  const int32_t threshold = sums.empty() ? 0 : sums[std::min(cut, sums.size() - 1)] - 1;
  size_t core = 0;
  size_t kept = 0;
  for (size_t i = 0; i < validation.size(); ++i) {
    if (validation[i].gate || validation[i].loose) continue;
    ++core;
    // Applies the same cap of -1 that the caller puts on the threshold, so the share matches the
    // stage as stored. Faces lost by earlier stages count in `core` but not in `kept`, which makes
    // this the recall of the whole cascade so far.
    kept += active[i] && second[i] > std::min(threshold, -1);
  }
  *found = core > 0 ? static_cast<double>(kept) / static_cast<double>(core) : 0;
  return threshold;
}

double Share(size_t part, size_t whole) {
  return whole > 0 ? static_cast<double>(part) / static_cast<double>(whole) : 0;
}

// The misframed windows a stage takes: of those still `alive`, up to `cap`, one from each source in turn (the
// sources end where `sourceEnds` says, and the last at the list's end), each in its own order. Per source, how many.
std::vector<size_t> TakeInTurn(const std::vector<uint8_t>& alive, const std::vector<size_t>& sourceEnds, size_t cap,
                               std::vector<size_t>* taken) {
  // sourceEnds must ascend and stay within the list. With 5 live windows, one end at 3 and a cap
  // of 4, the picks are 0, 3, 1, 4 and the counts 2 and 2.
  std::vector<size_t> ends = sourceEnds;
  ends.push_back(alive.size());
  std::vector<size_t> next(ends.size(), 0);
  for (size_t s = 1; s < ends.size(); ++s) next[s] = ends[s - 1];
  std::vector<size_t> perSource(ends.size(), 0);
  // Ends at the cap or after a full round without a pick. A source that runs out is skipped, and
  // the others go on filling the cap.
  for (bool any = true; any && taken->size() < cap;) {
    any = false;
    for (size_t s = 0; s < ends.size() && taken->size() < cap; ++s) {
      while (next[s] < ends[s] && alive[next[s]] == 0) ++next[s];
      if (next[s] == ends[s]) continue;
      taken->push_back(next[s]++);
      ++perSource[s];
      any = true;
    }
  }
  return perSource;
}

std::string CheckpointPath(const TrainSettings& settings, const std::string& name) {
  return settings.checkpointFolder + "/" + name + ".stages";
}

}  // namespace

// The inner clamp limits the confidence to +-4 before scaling; the outer one keeps the rounded
// product within 16 bits, symmetric about zero, whatever the factor.
int16_t ConfidenceBin(double confidence, double factor) {
  return static_cast<int16_t>(std::clamp(std::lround(factor * std::clamp(confidence, -4.0, 4.0)), -32767L, 32767L));
}

// Thresholds and look-up entries are scaled by the same ratio, so a stage's comparison keeps its
// meaning apart from rounding and the limit in ConfidenceBin. If the words don't parse, *ok is
// false and the result is empty.
std::vector<uint32_t> RescaledSparseTable(const std::vector<uint32_t>& words, bool* ok) {
  std::vector<SparseStageModel> stages;
  *ok = ParseSparseTable(words, &stages);
  if (!*ok) return {};
  constexpr double kRatio = kSparseConfidenceToBin / kEarlierSparseConfidenceToBin;
  for (SparseStageModel& stage : stages) {
    stage.threshold = static_cast<int32_t>(std::lround(stage.threshold * kRatio));
    for (SparseWeak& weak : stage.weaks) {
      for (int16_t& bin : weak.lut) bin = ConfidenceBin(bin / kEarlierSparseConfidenceToBin, kSparseConfidenceToBin);
    }
  }
  return SparseTableWords(stages);
}

int32_t StageSum(const SparseStageModel& stage, const SparseWindow& window) {
  int32_t sum = 0;
  for (const SparseWeak& weak : stage.weaks) sum += WeakResponse(weak, window);
  return sum;
}

// A window must be strictly above every threshold, and the first stage to reject ends the test.
// With no stages yet, everything passes.
bool PassesStages(const std::vector<SparseStageModel>& stages, const SparseWindow& window) {
  for (const SparseStageModel& stage : stages) {
    if (StageSum(stage, window) <= stage.threshold) return false;
  }
  return true;
}

// Adds one stage at a time: mine negatives the stages so far accept, keep the faces they accept,
// boost the weak classifiers, set the threshold, save. Returns false with `error` set when the
// checkpoint cannot be parsed or written; *table is written only once the stages are done.
bool TrainSparseCascade(const SparseCascadeSpec& spec, const PositiveSource& positivesOf,
                        const ValidationSource& validationOf, const std::vector<MiningSource>& sources,
                        const TrainSettings& settings, std::vector<uint32_t>* table, std::string* error) {
  std::vector<SparseStageModel> stages;
  std::vector<uint32_t> words;
  const std::string checkpoint = CheckpointPath(settings, spec.name);
  if (ReadWords(checkpoint, &words)) {
    if (!ParseSparseTable(words, &stages)) {
      *error = checkpoint + " is broken; delete it to start this table again";
      return false;
    }
    std::printf("%s: resuming after %zu stages\n", spec.name.c_str(), stages.size());
  }
  // A checkpoint can run past the stages asked for, when the stages after them are taken from an earlier table.
  if (stages.size() > spec.stageSizes.size()) stages.resize(spec.stageSizes.size());
  // The misframed windows that every stage so far accepts.
  const std::vector<SparseWindow> noMisframed;
  const std::vector<SparseWindow>& misframed = spec.misframed != nullptr ? *spec.misframed : noMisframed;
  std::vector<uint8_t> misframedAlive(misframed.size(), 1);
  const auto rejectMisframed = [&](const SparseStageModel& stage) {
    ParallelFor(static_cast<int64_t>(misframed.size()), settings.threads, [&](int64_t i, int) {
      if (misframedAlive[i] && StageSum(stage, misframed[i]) <= stage.threshold) misframedAlive[i] = 0;
    });
  };
  // The checkpoint holds stages but not this state, so a resumed run replays them to find which
  // misframed windows are still accepted.
  for (const SparseStageModel& stage : stages) rejectMisframed(stage);
  // Lives outside the loop because the last stage's faces are reused for the final report. Within
  // a stage `windows` points into it, so it must not change until that stage is finished.
  std::vector<PositiveWindow> positives;
  for (size_t s = stages.size(); s < spec.stageSizes.size(); ++s) {
    const auto started = std::chrono::steady_clock::now();
    const int stage = static_cast<int>(s);
    // Negatives that the stages so far accept.
    MiningRequest request;
    // The request keeps a pointer to `words`, which must stay unchanged until mining returns. The
    // first stage passes null, having no stages to filter with.
    words = SparseTableWords(stages);
    request.table = stages.empty() ? nullptr : &words;
    // The late stages decide the false rate: they mine more windows, over a larger budget.
    const bool late = stage >= spec.looseStages && (spec.unrunFrom == 0 || stage < spec.unrunFrom);
    // Late stages begin at looseStages and end before unrunFrom, where 0 means no end. Unless
    // lateNegatives is set, they ask for half as many again: 4000 becomes 6000.
    request.quota =
        late ? (spec.lateNegatives > 0 ? spec.lateNegatives : spec.negativesPerStage * 3 / 2) : spec.negativesPerStage;
    request.windowBudget = late ? spec.miningBudget * 3 : spec.miningBudget;
    // The stage number goes into the seed, so stages get different seeds and a resumed stage gets
    // the one it would have had in an unbroken run.
    request.seed = settings.seed * 1000003u + s;
    request.threads = settings.threads;
    request.skinCentres = settings.skinCentres;
    request.toneRange = settings.toneRange;
    request.paddedEvery = spec.paddedEvery;
    request.prefiltered = spec.prefiltered;
    const MiningResult mined = MineNegatives(sources, request);
    const double falseRate =
        mined.scanned > 0 ? static_cast<double>(mined.accepted) / static_cast<double>(mined.scanned) : 0;
    if (mined.windows.size() < 50) {
      std::printf("%s: stage %d: only %zu negatives left in %lld windows; the cascade rejects everything mined\n",
                  spec.name.c_str(), stage, mined.windows.size(), static_cast<long long>(mined.scanned));
    }
    // Faces rendered afresh for this stage, those of its kinds that the stages so far accept.
    positives = positivesOf(stage);
    std::vector<uint8_t> passing(positives.size(), 0);
    ParallelFor(static_cast<int64_t>(positives.size()), settings.threads, [&](int64_t i, int) {
      passing[i] = ActiveIn(positives[i], stage, spec) && PassesStages(stages, positives[i].window);
    });
    // The order is fixed: faces, then mined negatives, then misframed windows. `labels`, `weights`
    // and `sums` share these indices, and later code takes the first positiveCount entries as the
    // faces.
    std::vector<const SparseWindow*> windows;
    std::vector<uint8_t> labels;
    for (size_t i = 0; i < positives.size(); ++i) {
      if (!passing[i]) continue;
      windows.push_back(&positives[i].window);
      labels.push_back(1);
    }
    const size_t positiveCount = windows.size();
    for (const SparseWindow& w : mined.windows) {
      windows.push_back(&w);
      labels.push_back(0);
    }
    size_t misframedPassing = 0;
    for (uint8_t a : misframedAlive) misframedPassing += a;
    std::vector<size_t> taken;
    std::vector<size_t> takenPerSource;
    if (stage >= spec.misframedFrom) {
      // The cap follows the negatives actually mined, not the quota: 4000 mined at a share of 0.25
      // allow 1000 misframed windows.
      const auto cap = static_cast<size_t>(spec.misframedShare * static_cast<double>(mined.windows.size()));
      takenPerSource = TakeInTurn(misframedAlive, spec.misframedSourceEnds, cap, &taken);
      for (size_t i : taken) {
        windows.push_back(&misframed[i]);
        labels.push_back(0);
      }
    }
    std::string perSource;
    if (takenPerSource.size() > 1) {
      for (size_t n : takenPerSource) perSource += (perSource.empty() ? " (" : " / ") + std::to_string(n);
      perSource += ")";
    }
    const size_t negativeCount = windows.size() - positiveCount;
    SampleColumns columns;
    columns.Build(windows);
    std::vector<double> weights(windows.size());
    for (size_t i = 0; i < windows.size(); ++i) {
      // Each class starts with a total weight of a half, so the larger one does not dominate: 1000
      // faces get 0.0005 each, however many negatives there are.
      weights[i] = labels[i] != 0 ? 0.5 / static_cast<double>(std::max<size_t>(positiveCount, 1))
                                  : 0.5 / static_cast<double>(std::max<size_t>(negativeCount, 1));
    }
    // Replaces the even weights. It needs at least one finished stage, since the scores come from
    // those.
    if (settings.scoreTemperature > 0 && stage >= settings.scoreWeightedFrom && !stages.empty()) {
      WeightByScore(stages, windows, labels, settings, &weights);
    }
    std::vector<int32_t> sums(windows.size(), 0);
    SparseStageModel model;
    double roughness = 0;
    for (int k = 0; k < spec.stageSizes[s]; ++k) {
      SparseWeak weak = SelectWeak(columns, labels, weights, settings, request.seed * 7919u + static_cast<uint64_t>(k));
      roughness += Roughness(weak.lut) / spec.stageSizes[s];
      double norm = 0;
      for (size_t i = 0; i < windows.size(); ++i) {
        const int32_t response = WeakResponse(weak, *windows[i]);
        sums[i] += response;
        // The response is turned back into a confidence, positive when it agrees with the label. A
        // confidence of 1 on the right side multiplies the weight by about 0.37, on the wrong side
        // by 2.72, so the next weak classifier turns to what is still wrong.
        const double margin = (labels[i] != 0 ? 1.0 : -1.0) * response / kSparseConfidenceToBin;
        weights[i] *= std::exp(-margin);
        norm += weights[i];
      }
      // Brings the total back to 1. The two classes need no longer hold a half each.
      for (double& w : weights) w /= norm;
      model.weaks.push_back(std::move(weak));
    }
    // The threshold that keeps the stage's recall: of the validation faces, or of the positive windows.
    const std::vector<ValidationFace> validation = validationOf ? validationOf(stage) : std::vector<ValidationFace>{};
    double validationFound = 0;
    if (!validation.empty()) {
      model.threshold = ValidationThreshold(spec, stages, model, stage, validation, settings, &validationFound);
    } else {
      // Without validation faces the training faces set the threshold, by the same rule as
      // ValidationThreshold: the sum at the cut, less one. The faces are the first entries of
      // `sums`.
      std::vector<int32_t> positiveSums(sums.begin(), sums.begin() + static_cast<ptrdiff_t>(positiveCount));
      std::sort(positiveSums.begin(), positiveSums.end());
      const auto cut = static_cast<size_t>((1.0 - RecallFor(spec, stage)) * static_cast<double>(positiveCount));
      model.threshold = positiveSums.empty() ? 0 : positiveSums[std::min(cut, positiveSums.size() - 1)] - 1;
    }
    // Stage thresholds stay negative, as the table formats have them: a stage asks at most for a sum above -1.
    model.threshold = std::min(model.threshold, -1);
    // Counted with the capped threshold. The cap can only lower it, so it may keep more faces than
    // the recall asks for, and more negatives with them.
    size_t kept = 0;
    for (size_t i = 0; i < positiveCount; ++i) kept += sums[i] > model.threshold ? 1 : 0;
    size_t negativesPassing = 0;
    for (size_t i = positiveCount; i < windows.size(); ++i) negativesPassing += sums[i] > model.threshold ? 1 : 0;
    // Must come before `model` is moved into `stages` below, which leaves it without its weak
    // classifiers.
    rejectMisframed(model);
    size_t misframedAfter = 0;
    for (uint8_t a : misframedAlive) misframedAfter += a;
    stages.push_back(std::move(model));
    words = SparseTableWords(stages);
    // Saved after every stage, so an interrupted run repeats only the stage it was in.
    if (!settings.checkpointFolder.empty() && !WriteWords(checkpoint, words, error)) return false;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf(
        "%s stage %2d (%3d weak): threshold %7d  windows kept %.4f of %zu  validation faces found %.4f  negatives "
        "%zu  false rate before %.2e  stage passes %.3f of them  roughness %.2f  misframed %zu taken%s, passing "
        "%.3f -> %.3f  %.0f s\n",
        spec.name.c_str(), stage, spec.stageSizes[s], stages.back().threshold,
        positiveCount > 0 ? static_cast<double>(kept) / static_cast<double>(positiveCount) : 0, positiveCount,
        validationFound, negativeCount, falseRate,
        negativeCount > 0 ? static_cast<double>(negativesPassing) / static_cast<double>(negativeCount) : 0, roughness,
        taken.size(), perSource.c_str(), Share(misframedPassing, misframed.size()),
        Share(misframedAfter, misframed.size()), seconds);
    std::fflush(stdout);
  }
  *table = SparseTableWords(stages);
  // No stage was trained in this run if the checkpoint was already complete, so the last stage's
  // faces are rendered for the report.
  if (positives.empty()) positives = positivesOf(static_cast<int>(stages.size()) - 1);
  ReportScores(spec, stages, positives, sources, settings, *table);
  return true;
}

}  // namespace portiva::train
