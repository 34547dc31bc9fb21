// Which pictures of a training folder the trainer leaves out of mining and the evaluator judges on: the last of
// every `every` in name order (--held-out-negatives N, --held-out N). Both tools must agree on it.
#pragma once

#include <cstddef>

namespace portiva::tools {

// Whether the picture at `index` (in name order) is held out; nothing is when `every` is 0 or below.
inline bool HeldOut(size_t index, int every) {
  return every > 0 && static_cast<int>(index % static_cast<size_t>(every)) == every - 1;
}

// Whether the face at `index` of train/faces.csv is one that the evaluator shows (every `stride`-th from the first)
// and the trainer's --held-out-faces leaves out of its positives; none when `stride` is 0 or below.
inline bool ShownFace(size_t index, int stride) { return stride > 0 && index % static_cast<size_t>(stride) == 0; }

}  // namespace portiva::tools
