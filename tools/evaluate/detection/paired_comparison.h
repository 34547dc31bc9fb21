// Two runs of evaluate_detection --judge compared trial by trial: for each measure, both figures, the difference and
// the trials that went otherwise under each, with the exact two-sided sign test over those, so that a reader sees
// whether a change between two table sets is beyond what the sample's noise moves.
#pragma once

#include <cstdint>
#include <string>

namespace portiva::evaluate {

// The two-sided p-value of the exact sign test: the chance, were either outcome as likely for every discordant
// trial, of a split at least as uneven as `first` against `second`. 1 when both are 0.
double SignTestP(int64_t first, int64_t second);

// Prints the comparison of the runs in folders `a` and `b` (each holding judge_faces.csv and judge_pictures.csv).
// 0, or 1 when a folder cannot be read or the runs judged different trials.
int ComparePaired(const std::string& a, const std::string& b);

}  // namespace portiva::evaluate
