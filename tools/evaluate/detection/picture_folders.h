// The pictures of a folder, for the measures that walk the photograph folders.
#pragma once

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace portiva::evaluate {

// Every entry of the folder, sorted by path (none when it cannot be read).
inline std::vector<std::string> ListFolder(const std::string& folder) {
  std::vector<std::string> files;
  std::error_code code;
  for (const auto& entry : std::filesystem::directory_iterator(folder, code)) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace portiva::evaluate
