// Feature parameters: the one slot table behind the defaults, the availability rule, the merge with its log lines and
// the configuration blob's level items.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "portiva/framework.h"

namespace portiva::framework {

inline constexpr int32_t kParamWords = 111;
static_assert(sizeof(QNV_PARAM) == kParamWords * sizeof(int32_t));
static_assert(offsetof(QNV_PARAM, eSkinSoften) == 10 * sizeof(int32_t));
static_assert(offsetof(QNV_PARAM, eSkinTemperature) == 22 * sizeof(int32_t));
static_assert(offsetof(QNV_PARAM, eNoseHighlight) == 101 * sizeof(int32_t));

// The record as the word numbers the slot table uses.
using ParamWords = std::array<int32_t, kParamWords>;
inline ParamWords WordsOf(const QNV_PARAM& param) {
  ParamWords words;
  std::memcpy(words.data(), &param, sizeof(param));
  return words;
}
inline void StoreWords(const ParamWords& words, QNV_PARAM* param) { std::memcpy(param, words.data(), sizeof(*param)); }

// The framework's working record of feature slots: the twelve QNV_PARAM slots and the status and level places of the
// configuration blob's makeup items, which no QNV_PARAM slot carries. Always zeroed before use. Feature words 1, 2
// and 10 to 23 are the parameter words of the same numbers; feature words 95 to 104 are parameter words 101 to 110.
inline constexpr int32_t kFeatureWords = 105;
struct QNV_FEATURE {
  int32_t words[kFeatureWords];
};
// The feature word that holds parameter word `param_word`, or -1 for a word the two records do not share.
int32_t FeatureWordOf(int32_t param_word);
// The 26 shared words from the parameters into the feature record; its other words keep their values.
void QNVParam2Feature(const QNV_PARAM& from, QNV_FEATURE* to);
// The 26 shared words back into the parameters; their other words keep their values.
void FeatureParam2QNV(const QNV_FEATURE& from, QNV_PARAM* to);

enum class Slot : int32_t {
  kEyeBright,
  kSkinSoften,
  kSkinBright,
  kFoundation,
  kShapeStrengthen,
  kSuntan,
  kSkinTemperature,
  kNoseHighlight,
  kEyeEnlargment,
  kSmileDefine,
  kCheekLift,
  kSlenderFace,
};
inline constexpr int32_t kSlotCount = 12;

// One slot: its status word, its level words in the order the merge copies them, and its names in the log.
struct SlotInfo {
  const char* name;        // the status lines
  const char* final_name;  // the final lines
  int32_t status_word;
  int32_t level_words[2];
  int32_t level_count;
};
const SlotInfo& InfoOf(Slot slot);
const SlotInfo& InfoAt(int32_t index);

// The reset's defaults: every status 4 (unsupported), the default levels, the foundation colour; the reserved words
// zero.
void WriteDefaultParams(QNV_PARAM* param);

// What the outline of face `face` allows, applied to the record: by its point count, and status 3 (invalid) for the
// six outline effects when the face's bit of `invalid_bits` is set. The skin slots are never restricted.
void DefaultParamByOutline(const QNV_OUTLINE* outlines, uint32_t invalid_bits, QNV_PARAM* param, int32_t face);

// One slot's status transition with its log line; `step` numbers the line.
void UpdateFeatureStatus(int32_t step, int32_t* current, int32_t new_status, const char* name);

// Merges `update` into `current` once per face of the range (first .. first + count - 1, or first .. 31 for a count
// of 0), then logs the final values. Always 0.
int32_t ParamUpdate(QNV_PARAM* current, const QNV_PARAM& update, int32_t first_face, int32_t face_count);

}  // namespace portiva::framework
