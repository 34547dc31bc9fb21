// Judging a sparse table on the judging split, which no stage saw: the share of its faces the cascade finds (two
// of a face's neighbouring windows passing every stage) against the share of windows it passes on its rooms and
// negatives, at the table's own thresholds and with its last stage made stricter step by step, so that two
// methods' short cascades can be compared at the same recall.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "negative_mining.h"
#include "sparse_trainer.h"

namespace portiva::train {

struct JudgingSources {
  std::vector<MiningSource> rooms;
  std::vector<MiningSource> negatives;
};

// Prints the figures of the table's stages, the faces found by `groups` (one a face) at its thresholds, and writes
// each judged face's outcome at them (1 found, 0 missed, one line a face in the order given) to `outcomes` when it
// is not empty.
void JudgeSparseTable(const std::string& name, const std::vector<SparseStageModel>& stages,
                      const std::vector<ValidationFace>& faces, const std::vector<std::string>& groups,
                      const JudgingSources& sources, int64_t windowBudget, int threads, const std::string& outcomes);

}  // namespace portiva::train
