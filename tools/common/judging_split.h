// The judging split of the training folder: faces and pictures that no detection table is trained, mined or
// thresholded on, so that candidate tables are compared on what none of them has seen. It is fixed by file names
// alone, so the trainer, the evaluator and a later run agree on it whatever order the files are read in.
//
// Faces are split by person: a studio view (`london_NNN_VV`) belongs to person `london_NNN`, every other face
// picture is a person of its own. One person in six is judged on; of the rest, one in eight is the validation set
// on which the trainer sets its stage thresholds and which it never boosts on. One picture in six of negatives/ and
// rooms/ is judged on and never mined.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace portiva::tools {

inline constexpr uint64_t kJudgingShare = 6;     // one person or picture in this many is judged on
inline constexpr uint64_t kValidationShare = 8;  // one in this many of the rest sets the stage thresholds

// FNV-1a over the bytes: a fixed, platform-independent spread of names.
inline uint64_t NameHash(std::string_view name) {
  uint64_t hash = 1469598103934665603ull;
  for (const char c : name) {
    hash ^= static_cast<uint8_t>(c);
    hash *= 1099511628211ull;
  }
  return hash;
}

// The file name without folders and extension.
inline std::string_view NameStem(std::string_view path) {
  const size_t slash = path.find_last_of('/');
  if (slash != std::string_view::npos) path.remove_prefix(slash + 1);
  const size_t dot = path.find_last_of('.');
  return dot == std::string_view::npos ? path : path.substr(0, dot);
}

// The person a face picture shows: the studio set's views of one sitter share `london_NNN`.
inline std::string_view PersonOf(std::string_view path) {
  const std::string_view stem = NameStem(path);
  if (stem.substr(0, 7) == "london_") {
    const size_t second = stem.find('_', 7);
    if (second != std::string_view::npos) return stem.substr(0, second);
  }
  return stem;
}

// Faces of train/faces.csv and train/small.csv, by their picture's path or name.
inline bool JudgedFace(std::string_view path) { return NameHash(PersonOf(path)) % kJudgingShare == 0; }
inline bool ValidationFace(std::string_view path) {
  const uint64_t hash = NameHash(PersonOf(path));
  return hash % kJudgingShare != 0 && (hash / kJudgingShare) % kValidationShare == 0;
}

// Pictures of train/negatives and train/rooms, by path or name.
inline bool JudgedPicture(std::string_view path) { return NameHash(NameStem(path)) % kJudgingShare == 0; }

}  // namespace portiva::tools
