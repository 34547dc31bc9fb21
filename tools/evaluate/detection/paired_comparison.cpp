// Paired comparison of two judging runs.
#include "paired_comparison.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <vector>

#include "judged_trials.h"

namespace portiva::evaluate {
namespace {

// Reads one run's trials and reduces them to measures. A failure is printed here, so the caller
// only has to stop.
bool Load(const std::string& folder, std::vector<Measure>* measures) {
  std::vector<FaceTrial> faces;
  std::vector<PictureTrial> pictures;
  std::string error;
  if (!ReadTrials(folder, &faces, &pictures, &error)) {
    std::fprintf(stderr, "evaluate_detection: %s\n", error.c_str());
    return false;
  }
  *measures = JudgedMeasures(faces, pictures);
  return true;
}

// The trials of a measure that went otherwise in the two runs: more found, oversized or false under A, under B.
// False when the runs' trials differ.
bool Discordant(const Measure& a, const Measure& b, int64_t* moreA, int64_t* moreB) {
  // The loop below only looks up A's keys in B, so the equal count is what rules out a trial that
  // B alone has.
  if (a.name != b.name || a.keys.size() != b.keys.size()) return false;
  // Values are paired by key, so the two runs may list their trials in different orders.
  std::map<std::string, int> ofB;
  for (size_t i = 0; i < b.keys.size(); ++i) ofB[b.keys[i]] = b.values[i];
  *moreA = *moreB = 0;
  // Only the direction of a difference counts, not its size: a picture with 3 false faces under A
  // and 1 under B adds one to moreA. Ties add to neither.
  for (size_t i = 0; i < a.keys.size(); ++i) {
    const auto it = ofB.find(a.keys[i]);
    if (it == ofB.end()) return false;
    *moreA += a.values[i] > it->second ? 1 : 0;
    *moreB += it->second > a.values[i] ? 1 : 0;
  }
  return true;
}

}  // namespace

double SignTestP(int64_t first, int64_t second) {
  const int64_t n = first + second;
  const int64_t low = std::min(first, second);
  // An even split is the least uneven there can be, so p is 1. Past this line low is below n / 2.
  if (n == 0 || 2 * low == n) return 1;
  // The lower tail P(X <= low) of Binomial(n, 1/2), summed in logarithms so that large n does not underflow.
  const double logHalf = std::log(0.5) * static_cast<double>(n);
  double tail = 0;
  // For 1 against 7, n is 8 and the tail is (1 + 8) / 256 = 0.035, which doubles to p = 0.070.
  for (int64_t i = 0; i <= low; ++i) {
    const double logChoose = std::lgamma(static_cast<double>(n) + 1) - std::lgamma(static_cast<double>(i) + 1) -
                             std::lgamma(static_cast<double>(n - i) + 1);
    tail += std::exp(logChoose + logHalf);
  }
  // Doubling covers the equally uneven splits the other way. The cap trims rounding when the tail
  // is about one half, as for 3 against 4.
  return std::min(1.0, 2 * tail);
}

int ComparePaired(const std::string& a, const std::string& b) {
  std::vector<Measure> ofA, ofB;
  if (!Load(a, &ofA) || !Load(b, &ofB)) return 1;
  // Measures are paired by position below, so both lists must be equally long; Discordant then
  // checks each pair's name.
  if (ofA.size() != ofB.size()) {
    std::fprintf(stderr, "evaluate_detection: %s and %s judged different groups of faces\n", a.c_str(), b.c_str());
    return 1;
  }
  std::printf("A: %s\nB: %s\n\n", a.c_str(), b.c_str());
  std::printf("| measure | A | B | B - A | more under A | more under B | sign test p |\n");
  std::printf("| --- | --- | --- | --- | --- | --- | --- |\n");
  for (size_t m = 0; m < ofA.size(); ++m) {
    int64_t moreA = 0, moreB = 0;
    // A mismatch can surface after earlier rows were printed, so a return of 1 may leave a partial
    // table on stdout.
    if (!Discordant(ofA[m], ofB[m], &moreA, &moreB)) {
      std::fprintf(stderr, "evaluate_detection: %s and %s judged different trials for \"%s\"\n", a.c_str(), b.c_str(),
                   ofA[m].name.c_str());
      return 1;
    }
    const char* unit = ofA[m].percent ? " %" : "";
    const double figureA = ofA[m].Figure();
    const double figureB = ofB[m].Figure();
    // The difference is taken before rounding: 90.04 and 90.16 print as 90.0 and 90.2 but differ
    // by +0.1.
    std::printf("| %s | %.1f%s | %.1f%s | %+.1f | %lld | %lld | %.3g |\n", ofA[m].name.c_str(), figureA, unit, figureB,
                unit, figureB - figureA, static_cast<long long>(moreA), static_cast<long long>(moreB),
                SignTestP(moreA, moreB));
  }
  std::printf(
      "\nMore under A or B: trials found (or with an oversized box) under one run only, pictures with more false "
      "faces or a false track under one; p below 0.05 is beyond the noise of these trials.\n");
  return 0;
}

}  // namespace portiva::evaluate
