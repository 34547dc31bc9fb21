// The pictures of a folder, for the measures that walk the photograph folders.
#pragma once

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "tools/common/judging_split.h"

namespace portiva::evaluate {

// Every entry of the folder, sorted by path (none when it cannot be read).
inline std::vector<std::string> ListFolder(const std::string& folder) {
  std::vector<std::string> files;
  std::error_code code;
  for (const auto& entry : std::filesystem::directory_iterator(folder, code)) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  return files;
}

// The two sides of the judging split (tools/common/judging_split.h) among face-free pictures: those the trainer
// mines and the lists of false faces name, and those only measured on.
enum class SplitSide { kMined, kJudged };

// The entries of the folder on one side of the split, by file name, sorted by path.
inline std::vector<std::string> PicturesOfSide(const std::string& folder, SplitSide side) {
  std::vector<std::string> kept;
  for (std::string& path : ListFolder(folder)) {
    if (tools::JudgedPicture(path) == (side == SplitSide::kJudged)) kept.push_back(std::move(path));
  }
  return kept;
}

}  // namespace portiva::evaluate
