// The per-level filter parameters of the still soften, all derived from the soften level, the level count and
// the soften model.
#include <algorithm>
#include <cstdint>
#include <iterator>

#include "core/saturate.h"
#include "portiva/retouch.h"

namespace {

// Level flags: 0x10 switches a level's filter on; the low bits pick its variant. Byte i serves level i.
struct LevelFlags {
  uint32_t luma;
  uint32_t chroma;
};

LevelFlags FlagsForModel(uint32_t model) {
  switch (model & 0xFu) {
    case 3:
      return {0x10101014u, 0x10101014u};
    case 2:
      return {0x10101414u, 0x10101414u};
    case 1:
      return {0x14141400u, 0x14141400u};
    default:
      return {0x14141900u, 0x14140000u};
  }
}

uint32_t SetByte(uint32_t word, int32_t index, uint32_t value) {
  const auto shift = static_cast<uint32_t>(8 * index);
  return (word & ~(0xFFu << shift)) | ((value & 0xFFu) << shift);
}

uint32_t ByteOf(uint32_t word, int32_t index) { return (word >> static_cast<uint32_t>(8 * index)) & 0xFFu; }

int32_t Held(int64_t v) { return portiva::core::SaturateCast<int32_t>(v); }

}  // namespace

extern "C" {

PORTIVA_API void MR31SetDefaultCleanParam(MR31CleanParam* pParam, int32_t lLevels, int32_t lSoftenLevel,
                                          uint32_t u32Model) {
  if (pParam == nullptr) return;
  const int32_t s = lSoftenLevel;
  // The level is the host's, unclamped: products are taken in 64 bits and held to 32, so a wild level gives wild
  // but defined gains.
  const int32_t k = Held(int64_t{256} * s / 50);
  int32_t g = 256;
  if (s >= 50) {
    // The product is taken in 32 bits; a value that wraps negative saturates.
    const auto product =
        static_cast<int32_t>(static_cast<uint32_t>(256) * static_cast<uint32_t>(s) * static_cast<uint32_t>(s));
    g = product < 0 ? 0x7FFFFFFF : product / 2500;
  }
  const int32_t t = Held(int64_t{70} * k / 100);
  MR31CleanParam& p = *pParam;
  std::fill(std::begin(p.ai32LumaStrength), std::end(p.ai32LumaStrength), g);
  p.ai32LumaBlend[0] = std::min(k / 2, 256);
  std::fill(std::begin(p.ai32LumaBlend) + 1, std::end(p.ai32LumaBlend), std::min(t, 256));
  p.ai32DetailGain[0] = 256;
  std::fill(std::begin(p.ai32DetailGain) + 1, std::end(p.ai32DetailGain),
            s <= 100 ? Held((int64_t{s / 2} + 100) * 256 / 100) : 384);
  std::fill(std::begin(p.ai32ChromaStrength), std::end(p.ai32ChromaStrength), g);
  p.ai32ChromaBlend[0] = t;
  p.ai32ChromaBlend[1] = Held(int64_t{80} * k / 100);
  std::fill(std::begin(p.ai32ChromaBlend) + 2, std::end(p.ai32ChromaBlend), k);
  p.i32StrengthLumaQ8 = 256;
  std::fill(std::begin(p.ai32Unused), std::end(p.ai32Unused), 256);

  LevelFlags flags = FlagsForModel(u32Model);
  if (lLevels >= 1 && lLevels <= 3) {
    const uint32_t coarsest = (u32Model & 0xFu) == 2 || (u32Model & 0xFu) == 3 ? 16u : 20u;
    flags.luma = SetByte(flags.luma, lLevels - 1, coarsest);
    flags.chroma = SetByte(flags.chroma, lLevels - 1, coarsest);
    if (lLevels >= 2) flags.chroma = SetByte(flags.chroma, lLevels - 2, ByteOf(flags.chroma, 3));
  }
  p.u32LumaFlags = flags.luma;
  p.u32ChromaFlags = flags.chroma;
}

}  // extern "C"

static_assert(sizeof(MR31CleanParam) == 36 * sizeof(int32_t) + sizeof(void*), "36 words and the pyramid pointer");
