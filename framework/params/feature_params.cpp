// Feature parameters: defaults, availability, and the merge of a caller's record into the engine's.
#include "framework/params/feature_params.h"

#include <algorithm>
#include <cstddef>

#include "portiva/framework.h"

namespace portiva::framework {
namespace {

// Treats a parameter record as an array of words, in which the slot table gives each effect's
// status word and level words. The functions load the words, change them and store them back
// whole. WriteDefaultParams fills a fresh record, DefaultParamByOutline withdraws effects a face's
// outline cannot carry, and ParamUpdate merges a caller's wishes through UpdateFeatureStatus,
// which cannot revive a withdrawn effect. The feature record holds the same values under a denser
// numbering, reached through FeatureWordOf.
constexpr int32_t kNoWord = -1;

// Status lines spell the contrast slot in full, the final line short; both spellings are what hosts' log parsers see.
constexpr SlotInfo kSlots[kSlotCount] = {
    {"eEyeBright", "eEyeBright", 1, {2, kNoWord}, 1},
    {"eSkinSoften", "eSkinSoften", 10, {11, kNoWord}, 1},
    {"eSkinBright", "eSkinBright", 12, {13, 14}, 2},
    {"eFoundation", "eFoundation", 15, {17, 16}, 2},
    {"eShapeStrengthen", "eShapeStrength", 18, {19, kNoWord}, 1},
    {"eSuntan", "eSuntan", 20, {21, kNoWord}, 1},
    {"eSkinTemperature", "eSkinTemperature", 22, {23, kNoWord}, 1},
    {"eNoseHighlight", "eNoseHighlight", 101, {102, kNoWord}, 1},
    {"eEyeEnlargment", "eEyeEnlargment", 103, {104, kNoWord}, 1},
    {"eSmileDefine", "eSmileDefine", 105, {106, kNoWord}, 1},
    {"eCheekLift", "eCheekLift", 107, {108, kNoWord}, 1},
    {"eSlenderFace", "eSlenderFace", 109, {110, kNoWord}, 1},
};

constexpr int32_t kDefaultLevel = 50;
constexpr int32_t kDefaultBrightLevel = 30;
constexpr int32_t kDefaultSlenderLevel = 30;
constexpr uint32_t kDefaultFoundationColour = 0x99C5EA;

// The effects that need an outline, in the order of the availability rule.
constexpr Slot kOutlineSlots[] = {Slot::kEyeBright,   Slot::kNoseHighlight, Slot::kEyeEnlargment,
                                  Slot::kSmileDefine, Slot::kCheekLift,     Slot::kSlenderFace};

// The shared stretches: parameter words [first, last] held from feature word `feature_first` on.
struct SharedWords {
  int32_t first, last, feature_first;
};
// Words 1, 2 and 10 to 23 keep their number, while 101 to 110 move down to 95 to 104. Words
// between the stretches have no feature word.
constexpr SharedWords kShared[] = {{1, 2, 1}, {10, 23, 10}, {101, 110, 95}};

void SetStatus(QNV_FEATURE& feature, Slot slot, int32_t status) {
  // FeatureWordOf gives -1 outside the shared stretches, which would index before the array; every
  // status word in the slot table lies inside one.
  feature.words[FeatureWordOf(InfoOf(slot).status_word)] = status;
}

void LogFinalLine(int32_t step, const SlotInfo& slot, const ParamWords& words) {
  const int32_t status = words[slot.status_word];
  // The status word serves as the slot's identity here, as it differs in each row of the table.
  if (slot.status_word == InfoOf(Slot::kSkinBright).status_word) {
    qnvJPrintf("----%2d, Final eSkinBright=%08x,level=%d, ruddy=%d\n", step, status, words[13], words[14]);
  } else if (slot.status_word == InfoOf(Slot::kFoundation).status_word) {
    // Foundation lists its level words as 17, then 16: the level comes first and the colour
    // second, the reverse of their order in the record.
    qnvJPrintf("----%2d, Final eFoundation=%08x,color=%0x,level=%d\n", step, status, words[16], words[17]);
  } else if (slot.status_word > 100) {
    qnvJPrintf("----%2d, Final %s=%08x,Level=%d\n", step, slot.final_name, status, words[slot.level_words[0]]);
  } else {
    qnvJPrintf("----%2d, Final %s=%08x,level=%d\n", step, slot.final_name, status, words[slot.level_words[0]]);
  }
}

}  // namespace

int32_t FeatureWordOf(int32_t param_word) {
  for (const SharedWords& shared : kShared) {
    // For word 103 the third stretch applies: 95 + 103 - 101 = 97.
    if (param_word >= shared.first && param_word <= shared.last)
      return shared.feature_first + param_word - shared.first;
  }
  return -1;
}

void QNVParam2Feature(const QNV_PARAM& from, QNV_FEATURE* to) {
  const ParamWords words = WordsOf(from);
  for (const SharedWords& shared : kShared) {
    for (int32_t w = shared.first; w <= shared.last; ++w) to->words[FeatureWordOf(w)] = words[w];
  }
}

void FeatureParam2QNV(const QNV_FEATURE& from, QNV_PARAM* to) {
  // Starts from the target's present words, so those outside the shared stretches survive the
  // store.
  ParamWords words = WordsOf(*to);
  for (const SharedWords& shared : kShared) {
    for (int32_t w = shared.first; w <= shared.last; ++w) words[w] = from.words[FeatureWordOf(w)];
  }
  StoreWords(words, to);
}

// The enum value is the row number, so the order of Slot and of the table must stay the same;
// neither lookup checks its range.
const SlotInfo& InfoOf(Slot slot) { return kSlots[static_cast<int32_t>(slot)]; }
const SlotInfo& InfoAt(int32_t index) { return kSlots[index]; }

void WriteDefaultParams(QNV_PARAM* param) {
  // Words that belong to no slot are stored as 0.
  ParamWords words{};
  for (const SlotInfo& slot : kSlots) {
    words[slot.status_word] = QNV_FEATURE_UNSUPPORT;
    words[slot.level_words[0]] = kDefaultLevel;
  }
  // The exceptions must follow the loop, which has just set each slot's first level word to 50.
  words[InfoOf(Slot::kSkinBright).level_words[0]] = kDefaultBrightLevel;
  words[InfoOf(Slot::kSkinBright).level_words[1]] = 0;
  words[InfoOf(Slot::kFoundation).level_words[1]] = static_cast<int32_t>(kDefaultFoundationColour);
  words[InfoOf(Slot::kSkinTemperature).level_words[0]] = 0;
  words[InfoOf(Slot::kSlenderFace).level_words[0]] = kDefaultSlenderLevel;
  StoreWords(words, param);
}

// Only withdraws effects and never enables one. A 95-point outline leaves the statuses alone, 16
// and 4 points lose the effects named in their cases, and any other count, 0 included, loses all
// six outline effects.
void DefaultParamByOutline(const QNV_OUTLINE* outlines, uint32_t invalid_bits, QNV_PARAM* param, int32_t face) {
  QNV_FEATURE feature{};
  QNVParam2Feature(*param, &feature);
  switch (outlines[face].lPtNum) {
    case QNV_OUTLINE_POINTS:
      break;
    case 16:
      SetStatus(feature, Slot::kNoseHighlight, QNV_FEATURE_UNSUPPORT);
      SetStatus(feature, Slot::kCheekLift, QNV_FEATURE_UNSUPPORT);
      break;
    case 4:
      SetStatus(feature, Slot::kEyeBright, QNV_FEATURE_UNSUPPORT);
      SetStatus(feature, Slot::kNoseHighlight, QNV_FEATURE_UNSUPPORT);
      SetStatus(feature, Slot::kCheekLift, QNV_FEATURE_UNSUPPORT);
      break;
    default:
      for (Slot slot : kOutlineSlots) SetStatus(feature, slot, QNV_FEATURE_UNSUPPORT);
      break;
  }
  // Runs after the switch so that invalid replaces unsupported. Bits 0x5 mark faces 0 and 2;
  // `face` must stay within 0..31 for the shift to be defined.
  if ((invalid_bits >> face) & 1u) {
    for (Slot slot : kOutlineSlots) SetStatus(feature, slot, QNV_FEATURE_INVALID);
  }
  FeatureParam2QNV(feature, param);
}

void UpdateFeatureStatus(int32_t step, int32_t* current, int32_t new_status, const char* name) {
  // Both states are final here: a request to enable is logged and refused, any other request is
  // ignored silently.
  if (*current == QNV_FEATURE_INVALID || *current == QNV_FEATURE_UNSUPPORT) {
    if (new_status != QNV_FEATURE_ENABLE) return;
    if (*current == QNV_FEATURE_INVALID) {
      qnvJPrintf("----%2d Warning: %s Invalid! Can't Enable it!\n", step, name);
    } else {
      qnvJPrintf("----%2d Warning: %s Unsupport! Can't Enable it!\n", step, name);
    }
    return;
  }
  switch (new_status) {
    case QNV_FEATURE_ENABLE:
      *current = QNV_FEATURE_ENABLE;
      qnvJPrintf("----%2d Enable %s!\n", step, name);
      break;
    case QNV_FEATURE_DISABLE:
      *current = QNV_FEATURE_DISABLE;
      qnvJPrintf("----%2d Disable %s!\n", step, name);
      break;
    // The current status stands, so an effect already enabled stays enabled.
    case QNV_FEATURE_UNDEFINED:
      qnvJPrintf("----%2d Undefined %s. Def Parameter Used!\n", step, name);
      break;
    default:
      qnvJPrintf("----%2d Warning: %s wrong new status will be skiped!\n", step, name);
      break;
  }
}

int32_t ParamUpdate(QNV_PARAM* current, const QNV_PARAM& update, int32_t first_face, int32_t face_count) {
  ParamWords words = WordsOf(*current);
  const ParamWords wanted = WordsOf(update);
  // The record is not per face: each pass repeats one merge. The engine holds 32 faces, so no range reaches beyond.
  const int64_t end =
      face_count == 0 ? QNV_MAX_FACES : std::min<int64_t>(static_cast<int64_t>(first_face) + face_count, QNV_MAX_FACES);
  // The sum is taken in 64 bits so that a large face_count cannot overflow. First face 30 with
  // count 5 ends at 32 and makes two passes; a count of 0 runs from first_face to the last face,
  // and a negative one makes none.
  for (int64_t face = first_face; face < end; ++face) {
    qnvJPrintf("Update Param Face(%d) ...\n", static_cast<int32_t>(face));
    for (int32_t step = 1; step <= kSlotCount; ++step) {
      const SlotInfo& slot = kSlots[step - 1];
      UpdateFeatureStatus(step, &words[slot.status_word], wanted[slot.status_word], slot.name);
      // Levels are taken over only if the update itself asks to enable and the slot accepted it;
      // an undefined status leaves the old levels even on an enabled effect.
      if (words[slot.status_word] != QNV_FEATURE_ENABLE || wanted[slot.status_word] != QNV_FEATURE_ENABLE) continue;
      for (int32_t k = 0; k < slot.level_count; ++k) {
        const int32_t word = slot.level_words[k];
        // A negative level means "keep": a wanted -1 leaves a stored 50 as it is, while 0 replaces
        // it.
        if (wanted[word] >= 0) words[word] = wanted[word];
      }
    }
  }
  qnvJPrintf("Final Param as following...!\n");
  for (int32_t step = 1; step <= kSlotCount; ++step) LogFinalLine(step, kSlots[step - 1], words);
  StoreWords(words, current);
  return 0;
}

}  // namespace portiva::framework
