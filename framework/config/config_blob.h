// The configuration blob: a host's style as a packed list of items (switches and levels, a foundation colour, a
// style name, template images raw or as encoded files). The blob is outside input: every word is read through a
// bounds check, every count and size is checked against what remains, and an item that breaks a limit ends the load.
#pragma once

#include <cstddef>
#include <cstdint>

#include "portiva/framework.h"

namespace portiva::framework {

inline constexpr int32_t kConfigOk = 0;
inline constexpr int32_t kConfigNoEngine = -4;
inline constexpr int32_t kConfigBadItem = -1508;

// Where a load puts what lasts: the engine's template slots and style name, its pool and the host's decode hook.
struct ConfigTarget {
  hMemMgr memory = nullptr;
  QNV_DECODE_FUNC decode = nullptr;
  QNV_TEMPLATE_IMG* templates = nullptr;  // kTemplateSlots of them
  char* style_name = nullptr;             // kStyleNameBytes
};

// Reads the blob: *param is zeroed first and receives the switches and levels only when every item was read.
// kConfigOk or kConfigBadItem.
int32_t LoadConfig(const ConfigTarget& target, const uint8_t* blob, size_t bytes, QNV_PARAM* param);

// Frees a template's planes and points (each when set) into `memory` and clears those pointers.
void ReleaseTemplate(hMemMgr memory, QNV_TEMPLATE_IMG* image);

// Undoes the light scrambling of a signed template file in place: bytes from the fourth on are combined with the
// build's mask and moved three places down, then the first min(100, m / 2) byte pairs are swapped. Returns the bytes
// that remain (m = n - 3); a block without the signature, or under three bytes, is left as it is (m = n).
size_t Descramble(uint8_t* block, size_t bytes);

}  // namespace portiva::framework
