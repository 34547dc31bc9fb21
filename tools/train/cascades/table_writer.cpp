// Trained cascades as table words.
#include "table_writer.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace portiva::train {
namespace {

using face_detect::DecodeSparsePoint;
using face_detect::EncodeSparsePoint;
using face_detect::SparsePoint;

// The first point takes the low half, which ParseSparseTable unpacks first, so the order of the
// points survives the round trip.
uint32_t PackPair(SparsePoint low, SparsePoint high) {
  return EncodeSparsePoint(low) | (EncodeSparsePoint(high) << 16);
}

}  // namespace

// Each stage is six header words, then all its points, all its offset and scale pairs, and all its
// look-up tables. Three classifiers of 2, 1 and 2 pairs give the groups 1, 2, 0, 0 and 6 + 5 + 6 +
// 72 = 89 words. Every classifier needs one to four plus points and as many minus points: the
// group index and the packing of points by twos rely on it.
std::vector<uint32_t> SparseTableWords(const std::vector<SparseStageModel>& stages) {
  std::vector<uint32_t> words = {0, static_cast<uint32_t>(stages.size()), 20, 20};
  for (const SparseStageModel& stage : stages) {
    std::vector<const SparseWeak*> ordered;
    for (const SparseWeak& weak : stage.weaks) ordered.push_back(&weak);
    // Ties keep their order, so a table read back by ParseSparseTable is written again with its
    // classifiers in the same places.
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const SparseWeak* a, const SparseWeak* b) { return a->plus.size() < b->plus.size(); });
    int32_t groups[4] = {0, 0, 0, 0};
    for (const SparseWeak* weak : ordered) ++groups[weak->plus.size() - 1];
    words.push_back(static_cast<uint32_t>(ordered.size()));
    words.push_back(static_cast<uint32_t>(stage.threshold));
    for (int32_t g : groups) words.push_back(static_cast<uint32_t>(g));
    for (const SparseWeak* weak : ordered) {
      // 2g points in order, two to a word: the plus points, then the minus points.
      std::vector<SparsePoint> points = weak->plus;
      points.insert(points.end(), weak->minus.begin(), weak->minus.end());
      for (size_t i = 0; i < points.size(); i += 2) words.push_back(PackPair(points[i], points[i + 1]));
    }
    for (const SparseWeak* weak : ordered) {
      words.push_back(static_cast<uint32_t>(weak->offset));
      words.push_back(static_cast<uint32_t>(weak->scale));
    }
    for (const SparseWeak* weak : ordered) {
      for (int b = 0; b < face_detect::kLutBins; b += 2) {
        // Without the uint16_t cast a negative bin would be sign-extended over its neighbour: -1
        // must become 0xFFFF in its own half only.
        words.push_back(static_cast<uint16_t>(weak->lut[b]) |
                        (static_cast<uint32_t>(static_cast<uint16_t>(weak->lut[b + 1])) << 16));
      }
    }
  }
  // The size in bytes includes the four leading words and is known only once every stage is in.
  words[0] = static_cast<uint32_t>(words.size() * 4);
  return words;
}

// The four leading words are copied as they are, so the first still holds the base table's byte
// size. The walk goes by the counts in `base`, which must therefore be well formed.
std::vector<uint32_t> SparseMirrorWords(const std::vector<uint32_t>& base) {
  std::vector<uint32_t> mirror(base.begin(), base.begin() + 4);
  size_t at = 4;
  const auto flip = [](uint32_t half) {
    SparsePoint point = DecodeSparsePoint(half);
    // x is the left edge of a cell 1 << level wide, so the cell's width comes off as well: x = 3
    // at level 2 becomes 20 - 3 - 4 = 13, and flipping 13 gives 3 again.
    point.x = 20 - point.x - (1 << point.level);
    return EncodeSparsePoint(point);
  };
  for (uint32_t s = 0; s < base[1]; ++s) {
    const uint32_t nWeak = base[at];
    mirror.insert(mirror.end(), base.begin() + static_cast<ptrdiff_t>(at),
                  base.begin() + static_cast<ptrdiff_t>(at) + 6);
    const uint32_t points = base[at + 2] + 2 * base[at + 3] + 3 * base[at + 4] + 4 * base[at + 5];
    at += 6;
    for (uint32_t w = 0; w < points; ++w) {
      const uint32_t word = base[at + w];
      mirror.push_back(flip(word & 0xFFFFu) | (flip(word >> 16) << 16));
    }
    at += points + 2 * nWeak + 24 * nWeak;
  }
  return mirror;
}

// On false, `stages` can still hold the stages read up to that point, so use it only on true.
bool ParseSparseTable(const std::vector<uint32_t>& words, std::vector<SparseStageModel>* stages) {
  stages->clear();
  if (words.size() < 4) return false;
  size_t at = 4;
  for (uint32_t s = 0; s < words[1]; ++s) {
    if (at + 6 > words.size()) return false;
    SparseStageModel stage;
    const uint32_t nWeak = words[at];
    stage.threshold = static_cast<int32_t>(words[at + 1]);
    const uint32_t groups[4] = {words[at + 2], words[at + 3], words[at + 4], words[at + 5]};
    at += 6;
    const uint32_t points = groups[0] + 2 * groups[1] + 3 * groups[2] + 4 * groups[3];
    // The 26 words per classifier are its 2 parameters and 24 words of look-up bins.
    if (groups[0] + groups[1] + groups[2] + groups[3] != nWeak || at + points + 26 * nWeak > words.size()) return false;
    size_t p = at;
    for (uint32_t g = 1; g <= 4; ++g) {
      for (uint32_t k = 0; k < groups[g - 1]; ++k) {
        SparseWeak weak;
        std::vector<SparsePoint> all;
        // Plus and minus points can share a word. With g = 3 the words hold plus 0 and 1, plus 2
        // and minus 0, then minus 1 and 2, so the split comes after all are unpacked.
        for (uint32_t w = 0; w < g; ++w, ++p) {
          all.push_back(DecodeSparsePoint(words[p] & 0xFFFFu));
          all.push_back(DecodeSparsePoint(words[p] >> 16));
        }
        weak.plus.assign(all.begin(), all.begin() + g);
        weak.minus.assign(all.begin() + g, all.end());
        stage.weaks.push_back(weak);
      }
    }
    at += points;
    // Parameters and look-up tables lie in the order the classifiers were pushed above, so w means
    // the same classifier in all three parts.
    for (uint32_t w = 0; w < nWeak; ++w) {
      stage.weaks[w].offset = static_cast<int32_t>(words[at + 2 * w]);
      stage.weaks[w].scale = static_cast<int32_t>(words[at + 2 * w + 1]);
    }
    at += 2 * nWeak;
    for (uint32_t w = 0; w < nWeak; ++w) {
      for (int b = 0; b < face_detect::kLutBins; b += 2) {
        const uint32_t word = words[at + 24 * w + b / 2];
        stage.weaks[w].lut[b] = static_cast<int16_t>(word & 0xFFFFu);
        stage.weaks[w].lut[b + 1] = static_cast<int16_t>(word >> 16);
      }
    }
    at += 24 * nWeak;
    stages->push_back(std::move(stage));
  }
  // Words left over after the last stage also make the table malformed.
  return at == words.size();
}

// The words go to a .part file beside `path` that replaces it by a rename at the end, so a run
// stopped midway leaves the earlier file as it was.
bool WriteWords(const std::string& path, const std::vector<uint32_t>& words, std::string* error) {
  const std::string temporary = path + ".part";
  {
    std::ofstream out(temporary, std::ios::binary);
    for (uint32_t word : words) {
      // Low byte first whatever the host's byte order, as ReadWords puts them together.
      const unsigned char bytes[4] = {static_cast<unsigned char>(word), static_cast<unsigned char>(word >> 8),
                                      static_cast<unsigned char>(word >> 16), static_cast<unsigned char>(word >> 24)};
      out.write(reinterpret_cast<const char*>(bytes), 4);
    }
    // A failed open is caught here too, since a stream in a failed state ignores the writes.
    if (!out) {
      *error = "cannot write " + temporary;
      return false;
    }
  }
  std::error_code code;
  std::filesystem::rename(temporary, path, code);
  if (code) {
    *error = "cannot rename " + temporary + ": " + code.message();
    return false;
  }
  return true;
}

// An empty file reads as zero words and returns true; ParseSparseTable then turns it down for
// lacking the leading words.
bool ReadWords(const std::string& path, std::vector<uint32_t>* words) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.size() % 4 != 0) return false;
  words->resize(bytes.size() / 4);
  // The top byte is widened to unsigned before its shift, because 0x80 << 24 does not fit an int.
  for (size_t i = 0; i < words->size(); ++i) {
    (*words)[i] = bytes[4 * i] | (bytes[4 * i + 1] << 8) | (bytes[4 * i + 2] << 16) |
                  (static_cast<uint32_t>(bytes[4 * i + 3]) << 24);
  }
  return true;
}

}  // namespace portiva::train
