// The short Haar evaluators: stages over a 16-bit integral driven by the packed set-0 words of scale 1.0, their
// two runners and the two inverse-deviation routines. No detector calls them; they are exported for hosts.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "face_detect/cascade/haar_cascade.h"
#include "face_detect/cascade/sparse_cascade.h"
#include "face_detect/cascade/square_root.h"
#include "face_detect/image/integral.h"
#include "portiva/face_detect_kernels.h"

namespace portiva::face_detect {
namespace {

// Turns packed 32-bit rectangle words into box differences on a 16-bit integral, looks each
// difference up in a table and adds the results stage by stage. ShortValue computes one
// classifier, ShortStageSum adds up a stage, and RunShort subtracts the stage threshold and stops
// at the first margin that is not positive. The look-up is scaled by the candidate's invStd, so
// ShortInvVar has to fill that field before a runner reads it. Positions are entry offsets into
// the integral, whose rows are 256 or 512 entries long depending on the exported function.
struct Packed {
  int32_t ax, ay, bx, by, dx, dy;
};

// The bit order differs from the field order: ax starts at bit 0, bx at 5, ay at 10, by at 15, dx
// at 20 and dy at 25, five bits each. Bits 30 and 31 are ignored.
Packed Unpack(uint32_t word) {
  return {static_cast<int32_t>(word & 31u),         static_cast<int32_t>((word >> 10) & 31u),
          static_cast<int32_t>((word >> 5) & 31u),  static_cast<int32_t>((word >> 15) & 31u),
          static_cast<int32_t>((word >> 20) & 31u), static_cast<int32_t>((word >> 25) & 31u)};
}

// A rectangle sum of the 16-bit integral, reduced modulo 2^16.
uint32_t Box16(const uint16_t* window, int32_t row, const HaarRect& r) {
  const uint16_t* a = window + static_cast<ptrdiff_t>(r.y) * row + r.x;
  const ptrdiff_t down = static_cast<ptrdiff_t>(r.h) * row;
  // The mask undoes wrapped corners as long as the true sum is below 65536: corners 65000, 65300,
  // 65400 and 464 (66000 wrapped) give -65236, which masks to 300.
  return (static_cast<uint32_t>(a[0]) - a[r.w] - a[down] + a[down + r.w]) & 0xFFFFu;
}

// The value of one classifier: its set-0 rectangles from the packed word, each turned into the set.
int32_t ShortValue(int32_t kind, uint32_t word, int32_t set, const uint16_t* window, int32_t row) {
  const Packed p = Unpack(word);
  HaarPlacedFeature f;
  const auto add = [&f](HaarRect r, int32_t weight) {
    f.rect[f.count] = r;
    f.weight[f.count++] = weight;
  };
  // dx and dy are the size of one cell, not of the whole feature. In each kind the weights cancel
  // over the areas, so a uniform window yields 0: kind 3 takes its middle cell three times and
  // subtracts the three-cell strip. Kinds 1 to 5 derive their cells from corner a alone, the
  // others place the positive cell at corner b, and kind 7 swaps that cell's width and height.
  switch (kind) {
    case 1:
      add({p.ax, p.ay, p.dx, p.dy}, 2);
      add({p.ax, p.ay, 2 * p.dx, p.dy}, -1);
      break;
    case 2:
      add({p.ax, p.ay, p.dx, p.dy}, 2);
      add({p.ax, p.ay, p.dx, 2 * p.dy}, -1);
      break;
    case 3:
      add({p.ax + p.dx, p.ay, p.dx, p.dy}, 3);
      add({p.ax, p.ay, 3 * p.dx, p.dy}, -1);
      break;
    case 4:
      add({p.ax, p.ay + p.dy, p.dx, p.dy}, 3);
      add({p.ax, p.ay, p.dx, 3 * p.dy}, -1);
      break;
    case 5:
      add({p.ax, p.ay, p.dx, p.dy}, 2);
      add({p.ax + p.dx, p.ay + p.dy, p.dx, p.dy}, 2);
      add({p.ax, p.ay, 2 * p.dx, 2 * p.dy}, -1);
      break;
    case 6:
      add({p.bx, p.by, p.dx, p.dy}, 1);
      add({p.ax, p.ay, p.dx, p.dy}, -1);
      break;
    case 7:
      add({p.bx, p.by, p.dy, p.dx}, 1);
      add({p.ax, p.ay, p.dx, p.dy}, -1);
      break;
    case 8:
    case 10:
      add({p.bx, p.by, p.dx, p.dy}, 3);
      add({p.ax, p.ay, 3 * p.dx, p.dy}, -1);
      break;
    case 9:
      add({p.bx, p.by, p.dx, p.dy}, 3);
      add({p.ax, p.ay, p.dx, 3 * p.dy}, -1);
      break;
    default:
      add({p.bx, p.by, p.dx, p.dy}, 4);
      add({p.ax, p.ay, p.dx, 4 * p.dy}, -1);
      break;
  }
  uint32_t value = 0;
  for (int32_t i = 0; i < f.count; ++i) {
    // The weight -1 becomes 2^32 - 1 here, and the wrapping sum still converts back to the right
    // signed value: boxes 900 and 1500 with weights 2 and -1 give 300.
    value += Box16(window, row, TurnHaarRect(f.rect[i], set, 20)) * static_cast<uint32_t>(f.weight[i]);
  }
  return static_cast<int32_t>(value);
}

int32_t ShortStageSum(const qfHaarStage& stage, const uint32_t* words, int32_t invStd, const uint16_t* window,
                      int32_t set, int32_t row) {
  int32_t sum = 0;
  const int16_t* kinds15 = stage.lutKinds15;
  const int16_t* others = stage.lutOthers;
  int32_t index = 0;
  for (int32_t kind = 1; kind <= kHaarKinds; ++kind) {
    // Tables lie in two runs, one shared by kinds 1 and 5 and one for the rest, while words and
    // lutParams follow a single index. The reference makes the step of kLutBins stick to the
    // chosen run. With two classifiers of kind 1, one of kind 2 and one of kind 5, the last has
    // index 3 but reads the third table of kinds15.
    const int16_t*& luts = kind == 1 || kind == 5 ? kinds15 : others;
    for (int32_t k = 0; k < stage.count[kind - 1]; ++k, ++index, luts += kLutBins) {
      const int32_t v = ShortValue(kind, words[index], set, window, row);
      sum += luts[HaarBin(stage.lutParams[2 * index], stage.lutParams[2 * index + 1], invStd, v)];
    }
  }
  return sum;
}

int32_t RunShort(const qfHaarCascade& cascade, const qfSparseCandidate& candidate, int32_t j, int32_t rotation,
                 int32_t* score, int32_t startStage, int32_t row) {
  // A rotation outside 1..4 falls back to set 0.
  const int32_t set = (rotation < 1 || rotation > 4 ? 1 : rotation) - 1;
  const auto* window = static_cast<const uint16_t*>(static_cast<const void*>(cascade.aux16Mat.data)) + candidate.pos;
  int32_t acc = 0;
  for (int32_t s = startStage; s < cascade.nStages; ++s) {
    const qfHaarStage& stage = cascade.stages[s];
    const int32_t margin =
        ShortStageSum(stage, stage.packedBySet[set][j], candidate.invStd, window, set, row) - stage.threshold;
    // A margin of exactly 0 rejects too. Rejection by stage 0 returns 0, so callers must test for
    // a positive result, not for a negative one.
    if (margin <= 0) {
      *score = acc / cascade.nStages;
      return -s;
    }
    // Margins of 1 to 1023 pass but add nothing to the score.
    acc += margin >> 10;
  }
  *score = startStage >= cascade.nStages ? 0 : acc / cascade.nStages;
  return 1;
}

enum class SquarePosition { kPacked8, kAsIs };

void ShortInvVar(const qfHaarCascade& cascade, qfSparseCandidate* candidates, int32_t count, SquarePosition where) {
  const auto at16 = [](const uint8_t* corner, ptrdiff_t e) {
    uint16_t v = 0;
    std::memcpy(&v, corner + 2 * e, sizeof(v));
    return static_cast<uint32_t>(v);
  };
  const bool wide = MatTypeCode(cascade.sqsumMat) == 6;
  for (int32_t i = 0; i < count; ++i) {
    const int32_t pos = candidates[i].pos;
    const uint32_t s16 = (at16(cascade.aux16Corner[0], pos) - at16(cascade.aux16Corner[1], pos) -
                          at16(cascade.aux16Corner[2], pos) + at16(cascade.aux16Corner[3], pos)) &
                         0xFFFFu;
    // The 16-bit sums are indexed by pos directly, but the squared sums may have another row
    // length. With kPacked8, pos 773 is x 5, y 3, which in a matrix of 321 columns is entry 968.
    const ptrdiff_t q =
        where == SquarePosition::kPacked8
            ? static_cast<ptrdiff_t>(pos & 255) + static_cast<ptrdiff_t>(cascade.sqsumMat.cols) * (pos >> 8)
            : static_cast<ptrdiff_t>(pos);
    uint64_t sq = 0;
    if (wide) {
      uint64_t c[4];
      for (int k = 0; k < 4; ++k) std::memcpy(&c[k], cascade.sqsumCorner[k] + 8 * q, 8);
      sq = c[0] - c[1] - c[2] + c[3];
    } else {
      uint32_t c[4];
      for (int k = 0; k < 4; ++k) std::memcpy(&c[k], cascade.sqsumCorner[k] + 4 * q, 4);
      sq = static_cast<uint32_t>(c[0] - c[1] - c[2] + c[3]);
    }
    // Pixel count times squared sum minus the square of the sum, for 324 pixels. A box filled with
    // 10 has sum 3240 and squared sum 32400, so the term is 0 and invStd ends as 0.
    const int64_t var = 324 * static_cast<int64_t>(sq) - static_cast<int64_t>(s16) * s16;
    int32_t root = 0;
    if (var > 0 && var < (int64_t{1} << 31)) {
      root = TableRoot(static_cast<int32_t>(var));
    } else if (var != 0) {
      root = static_cast<int32_t>(ExactRoot(static_cast<uint64_t>(var)));
    }
    // The root is 324 times the standard deviation, so a root of 3240 gives 82850.
    candidates[i].invStd = root > 0 ? (1 << 28) / root : 0;
  }
}

}  // namespace
}  // namespace portiva::face_detect

using portiva::face_detect::RunShort;
using portiva::face_detect::ShortStageSum;

// The wrappers return the raw stage sum; the threshold is left to the caller.
#define PORTIVA_SHORT_STAGE_SUM(name, set, row)                                                            \
  int32_t name(const qfHaarStage* stage, const uint32_t* packed, int32_t invStd, const uint16_t* window) { \
    return ShortStageSum(*stage, packed, invStd, window, set, row);                                        \
  }
PORTIVA_SHORT_STAGE_SUM(qfComputeShortStageSum_8, 0, 256)
PORTIVA_SHORT_STAGE_SUM(qfComputeShortStageSum2_8, 1, 256)
PORTIVA_SHORT_STAGE_SUM(qfComputeShortStageSum3_8, 2, 256)
PORTIVA_SHORT_STAGE_SUM(qfComputeShortStageSum4_8, 3, 256)
PORTIVA_SHORT_STAGE_SUM(qfComputeShortStageSum_9, 0, 512)
PORTIVA_SHORT_STAGE_SUM(qfComputeShortStageSum2_9, 1, 512)
PORTIVA_SHORT_STAGE_SUM(qfComputeShortStageSum3_9, 2, 512)
PORTIVA_SHORT_STAGE_SUM(qfComputeShortStageSum4_9, 3, 512)
#undef PORTIVA_SHORT_STAGE_SUM

int32_t runClassifier_8(const qfHaarCascade* cascade, const qfSparseCandidate* candidate, int32_t j, int32_t rotation,
                        int32_t* score, int32_t startStage) {
  return RunShort(*cascade, *candidate, j, rotation, score, startStage, 256);
}

int32_t runClassifier_9(const qfHaarCascade* cascade, const qfSparseCandidate* candidate, int32_t j, int32_t rotation,
                        int32_t* score, int32_t startStage) {
  return RunShort(*cascade, *candidate, j, rotation, score, startStage, 512);
}

void ComputeInvVar_FT(const qfHaarCascade* cascade, int32_t /*unused*/, qfSparseCandidate* candidates, int32_t count) {
  portiva::face_detect::ShortInvVar(*cascade, candidates, count, portiva::face_detect::SquarePosition::kPacked8);
}

// Positions index the squared sums unchanged, so that matrix needs the same row length as the
// 16-bit one.
void ComputeInvVar_FD(const qfHaarCascade* cascade, int32_t /*unused*/, qfSparseCandidate* candidates, int32_t count) {
  portiva::face_detect::ShortInvVar(*cascade, candidates, count, portiva::face_detect::SquarePosition::kAsIs);
}
