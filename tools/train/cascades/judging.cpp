// Judging sparse tables on the judging split.
#include "judging.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <map>

#include "parallel.h"
#include "table_writer.h"

namespace portiva::train {
namespace {

// Raises of the last stage's threshold, in look-up units, at which the figures are given.
constexpr int32_t kRaises[] = {0, 2048, 4096, 8192, 12288, 16384, 24576, 32768, 49152, 65536};

// Per face, the second-highest last-stage sum over its windows that pass the stages before it: the face is found
// while that sum is above the last threshold.
std::vector<int32_t> SecondSums(const std::vector<SparseStageModel>& stages, const std::vector<ValidationFace>& faces,
                                int threads) {
  // The last stage is held back so that its sum can be kept as a number instead of a yes or no.
  // `stages` must not be empty here, which JudgeSparseTable checks first.
  const std::vector<SparseStageModel> leading(stages.begin(), stages.end() - 1);
  // A face with too few windows through the leading stages keeps this lowest value. It is above no
  // int32 threshold, so the face counts as missed at every raise but stays in the denominator.
  std::vector<int32_t> second(faces.size(), std::numeric_limits<int32_t>::min());
  // Each call writes only the slot of its own face, so the threads need no lock.
  ParallelFor(static_cast<int64_t>(faces.size()), threads, [&](int64_t i, int) {
    std::vector<int32_t> sums;
    for (const SparseWindow& w : faces[i].windows) {
      if (PassesStages(leading, w)) sums.push_back(StageSum(stages.back(), w));
    }
    if (static_cast<int>(sums.size()) < kWindowsPerFoundFace) return;
    // Reverse iterators make the order descending. With two windows needed, sums of 500, 900 and
    // 700 become 900, 700, 500 and the face is recorded as 700: found at a threshold of 699,
    // missed at 700, because the counts compare strictly.
    std::sort(sums.rbegin(), sums.rend());
    second[i] = sums[kWindowsPerFoundFace - 1];
  });
  return second;
}

// The windows of the sources that pass every stage, up to `budget` scanned: their last-stage sums, and how many
// were scanned.
std::vector<int32_t> FalseSums(const std::vector<SparseStageModel>& stages, const std::vector<MiningSource>& sources,
                               int64_t budget, int threads, int64_t* scanned) {
  const std::vector<uint32_t> words = SparseTableWords(stages);
  MiningRequest request;
  request.table = &words;
  // The quota and the cap per scan are lifted so that only the window budget ends the search: a
  // pass rate needs every accepted window among those scanned.
  request.quota = std::numeric_limits<int>::max();
  request.windowBudget = budget;
  request.seed = 424242;
  request.threads = threads;
  request.perScanCap = std::numeric_limits<int>::max();
  const MiningResult mined = MineNegatives(sources, request);
  *scanned = mined.scanned;
  std::vector<int32_t> sums;
  for (const SparseWindow& w : mined.windows) sums.push_back(StageSum(stages.back(), w));
  return sums;
}

}  // namespace

// Faces and windows go through the cascade once, and each row of the report only recounts the
// stored sums. That holds while kRaises has no negative entry: windows that fail the table's own
// threshold are not among the mined sums, so a lower threshold would count too few.
void JudgeSparseTable(const std::string& name, const std::vector<SparseStageModel>& stages,
                      const std::vector<ValidationFace>& faces, const std::vector<std::string>& groups,
                      const JudgingSources& sources, int64_t windowBudget, int threads, const std::string& outcomes) {
  if (stages.empty() || faces.empty()) return;
  const std::vector<int32_t> second = SecondSums(stages, faces, threads);
  int64_t roomWindows = 0;
  int64_t negativeWindows = 0;
  const std::vector<int32_t> rooms = FalseSums(stages, sources.rooms, windowBudget, threads, &roomWindows);
  const std::vector<int32_t> negatives = FalseSums(stages, sources.negatives, windowBudget, threads, &negativeWindows);
  std::printf("%s (%zu stages) on the judging split: %zu faces, %lld room and %lld negative windows\n", name.c_str(),
              stages.size(), faces.size(), static_cast<long long>(roomWindows),
              static_cast<long long>(negativeWindows));
  std::printf("  last threshold raised by   faces found   room windows passing   negative windows passing\n");
  for (const int32_t raise : kRaises) {
    // Widened to 64 bits before the raise is added, so a large threshold cannot overflow.
    const int64_t threshold = static_cast<int64_t>(stages.back().threshold) + raise;
    const auto above = [threshold](const std::vector<int32_t>& v) {
      return std::count_if(v.begin(), v.end(), [threshold](int32_t s) { return s > threshold; });
    };
    // A source list that yields no scanned windows gives a rate of 0 instead of a division by
    // zero.
    const auto rate = [](int64_t part, int64_t whole) {
      return whole > 0 ? static_cast<double>(part) / static_cast<double>(whole) : 0;
    };
    std::printf("  %24d   %9.2f %%   %20.3e   %24.3e\n", raise,
                100 * rate(above(second), static_cast<int64_t>(second.size())), rate(above(rooms), roomWindows),
                rate(above(negatives), negativeWindows));
  }
  std::map<std::string, std::pair<int, int>> byGroup;
  // `second` keeps the order of `faces`, so `groups` must follow the same order. These shares use
  // the unraised threshold and agree with the first row above.
  for (size_t i = 0; i < second.size() && i < groups.size(); ++i) {
    byGroup[groups[i]].first += second[i] > stages.back().threshold ? 1 : 0;
    ++byGroup[groups[i]].second;
  }
  std::printf("  by group:");
  for (const auto& [group, counts] : byGroup) {
    std::printf(" %s %.1f %%", group.c_str(), 100.0 * counts.first / std::max(counts.second, 1));
  }
  std::printf("\n");
  std::fflush(stdout);
  if (outcomes.empty()) return;
  FILE* file = std::fopen(outcomes.c_str(), "w");
  if (file == nullptr) return;
  for (const int32_t s : second) std::fprintf(file, "%d\n", s > stages.back().threshold ? 1 : 0);
  std::fclose(file);
}

}  // namespace portiva::train
