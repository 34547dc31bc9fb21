// The configuration blob parser. Items follow one another without a header; words are little-endian and may sit at
// any byte position, since a style name of any length shifts everything after it.
#include "framework/config/config_blob.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "core/byte_reader.h"
#include "framework/engine/engine.h"
#include "framework/params/feature_params.h"
#include "portiva/framework.h"
#include "portiva/memory.h"

#ifndef PORTIVA_TEMPLATE_SCRAMBLE_MASK
#error "PORTIVA_TEMPLATE_SCRAMBLE_MASK must be set by the build: the byte the template signing tool uses"
#endif

namespace portiva::framework {
namespace {

constexpr uint8_t kScrambleMask = PORTIVA_TEMPLATE_SCRAMBLE_MASK;
constexpr char kSignature[3] = {'Q', 'u', 'o'};
constexpr size_t kSignatureBytes = sizeof(kSignature);
constexpr size_t kMaxSwappedPairs = 100;

constexpr int32_t kMaxIntegers = 4;
constexpr int32_t kMaxFiles = 4;
constexpr int32_t kNameTag = 4;
constexpr size_t kTemplateNameBytes = sizeof(QNV_TEMPLATE_IMG::szName);

constexpr int32_t kStorageNone = 0;
constexpr int32_t kStorageRaw = 1;
constexpr int32_t kStorageEncoded = 2;

constexpr int32_t kTypeStyleName = 29;
constexpr int32_t kLastType = 34;

constexpr uint32_t kFormatGray1 = 17;
constexpr uint32_t kFormatGray4 = 20;
constexpr uint32_t kFormatBgr = 51;
constexpr uint32_t kFormatBgrPlusTwo = 53;

// The blob, read front to back through the bounds-checked reader; every read fails rather than pass the end.
class BlobReader {
 public:
  BlobReader(const uint8_t* data, size_t size) : reader_(data, size) {}

  size_t remaining() const { return reader_.remaining(); }
  bool AtEnd() const { return reader_.remaining() == 0; }

  bool Word(int32_t* out) {
    const int32_t value = reader_.I32();
    if (!reader_.ok()) return false;
    *out = value;
    return true;
  }
  // A non-negative count or size.
  bool Count(int32_t* out) { return Word(out) && *out >= 0; }
  bool PeekWord(int32_t* out) const {
    core::ByteReader ahead = reader_;
    const int32_t value = ahead.I32();
    if (!ahead.ok()) return false;
    *out = value;
    return true;
  }
  // `bytes` bytes at the read position (null for none), then the position moves on by `advance` <= `bytes`.
  bool Bytes(size_t bytes, size_t advance, const uint8_t** out) {
    if (bytes > remaining() || advance > remaining()) return false;
    core::ByteReader ahead = reader_;
    *out = bytes > 0 ? ahead.Take(bytes) : nullptr;
    return reader_.Skip(advance);
  }
  bool Skip(size_t bytes) { return bytes <= remaining() && reader_.Skip(bytes); }

 private:
  core::ByteReader reader_;
};

constexpr size_t PaddedTo4(size_t n) { return (n + 3) & ~size_t{3}; }
constexpr int32_t Pitch4(int64_t row_bytes) { return static_cast<int32_t>((row_bytes + 3) & ~int64_t{3}); }

// A template being read; what it holds goes back to the pool unless the slot takes it.
class TemplateDraft {
 public:
  explicit TemplateDraft(hMemMgr memory) : memory_(memory) {}
  TemplateDraft(const TemplateDraft&) = delete;
  TemplateDraft& operator=(const TemplateDraft&) = delete;
  ~TemplateDraft() { ReleaseTemplate(memory_, &image_); }

  QNV_TEMPLATE_IMG& image() { return image_; }
  // The draft becomes the slot's record, its unset name included (a name tag after the image names it); the slot's
  // planes and points go back first.
  void MoveInto(QNV_TEMPLATE_IMG* slot) {
    ReleaseTemplate(memory_, slot);
    *slot = std::exchange(image_, QNV_TEMPLATE_IMG{});
  }

 private:
  hMemMgr memory_;
  QNV_TEMPLATE_IMG image_{};
};

// A copy of `bytes` bytes in the pool, or null.
uint8_t* CopyToPool(hMemMgr memory, const uint8_t* source, size_t bytes) {
  if (bytes == 0 || bytes > UINT32_MAX) return nullptr;
  auto* block = static_cast<uint8_t*>(MMemAlloc(memory, static_cast<uint32_t>(bytes)));
  if (block) std::memcpy(block, source, bytes);
  return block;
}

bool ReadPoints(BlobReader& reader, hMemMgr memory, QNV_TEMPLATE_IMG* image) {
  int32_t count = 0;
  if (!reader.Count(&count)) return false;
  if (count == 0) return true;
  const size_t bytes = static_cast<size_t>(count) * 8;
  if (bytes / 8 != static_cast<size_t>(count)) return false;
  const uint8_t* pairs = nullptr;
  if (!reader.Bytes(bytes, bytes, &pairs)) return false;
  auto* points = static_cast<int32_t*>(MMemAlloc(memory, static_cast<uint32_t>(bytes)));
  if (!points) return false;
  core::ByteReader words(pairs, bytes);
  for (int32_t i = 0; i < 2 * count; ++i) points[i] = words.I32();
  image->pPoints = points;
  image->lPtNum = count;
  return true;
}

// Planes of a raw format and the bytes a pixel of each; zero planes for a format the slots do not know.
int32_t RawPlaneCount(uint32_t format) {
  if (format >= kFormatGray1 && format <= kFormatGray4) return static_cast<int32_t>(format - 16);
  if (format >= kFormatBgr && format <= kFormatBgrPlusTwo) return static_cast<int32_t>(format - kFormatBgr + 1);
  return 0;
}
int32_t RawPixelBytes(uint32_t format, int32_t plane) {
  return (format >= kFormatBgr && format <= kFormatBgrPlusTwo && plane == 0) ? 3 : 1;
}

bool ReadRawImage(BlobReader& reader, hMemMgr memory, QNV_TEMPLATE_IMG* image) {
  int32_t format = 0;
  if (!reader.Word(&format)) return false;
  if (format == 0) return true;
  int32_t width = 0;
  int32_t height = 0;
  if (!reader.Count(&width) || !reader.Count(&height)) return false;
  image->u32Format = static_cast<uint32_t>(format);
  image->i32Width = width;
  image->i32Height = height;
  image->lOwned = 1;
  for (int32_t k = 0; k < RawPlaneCount(image->u32Format); ++k) {
    int32_t pitch = 0;
    if (!reader.Count(&pitch)) return false;
    // Readers of the template walk width pixels a row: a shorter pitch would send them past the plane.
    if (static_cast<int64_t>(pitch) < static_cast<int64_t>(width) * RawPixelBytes(image->u32Format, k)) return false;
    const uint64_t bytes = static_cast<uint64_t>(pitch) * static_cast<uint64_t>(height);
    if (bytes > reader.remaining()) return false;
    const uint8_t* pixels = nullptr;
    if (!reader.Bytes(bytes, bytes & ~uint64_t{3}, &pixels)) return false;
    if (bytes == 0) continue;
    image->ppu8Plane[k] = CopyToPool(memory, pixels, bytes);
    if (!image->ppu8Plane[k]) return false;
    image->pi32Pitch[k] = pitch;
  }
  return true;
}

// One encoded file into plane k. A file that cannot be decoded or stored is logged and skipped.
void DecodeFile(hMemMgr memory, QNV_DECODE_FUNC decode, const uint8_t* file, size_t bytes, int32_t k,
                QNV_TEMPLATE_IMG* image) {
  uint8_t* block = CopyToPool(memory, file, bytes);
  if (!block) {
    qnvJPrintf("Error: %s=%d!!!\n", "_CreateImgFromFile", -201);
    return;
  }
  const size_t kept = Descramble(block, bytes);
  uint8_t* plane = nullptr;
  int32_t width = 0;
  int32_t height = 0;
  int32_t bits = 0;
  const int32_t result = decode(memory, block, static_cast<int32_t>(kept), &plane, &width, &height, &bits);
  MMemFree(memory, block);
  if (result != 0) {
    qnvJPrintf("Error: %s=%d!!!\n", "_CreateImgFromFile", result);
    MMemFree(memory, plane);
    return;
  }
  // Every plane of a template has the size of the first; a plane of another size would be read past its end.
  if (k > 0 && (width != image->i32Width || height != image->i32Height)) {
    qnvJPrintf("Error: %s=%d!!!\n", "_CreateImgFromFile", kConfigBadItem);
    MMemFree(memory, plane);
    return;
  }
  MMemFree(memory, image->ppu8Plane[k]);
  image->ppu8Plane[k] = plane;
  if (k == 0) {
    image->i32Width = width;
    image->i32Height = height;
  }
  image->lOwned = 1;
  if (bits == 8) {
    image->u32Format = kFormatGray1 + static_cast<uint32_t>(k);
    image->pi32Pitch[k] = Pitch4(image->i32Width);
  } else if (bits == 24) {
    image->u32Format = kFormatBgr;
    image->pi32Pitch[k] = Pitch4(int64_t{3} * image->i32Width);
  }
}

// kConfigOk, kConfigNoEngine for an encoded image without a hook, kConfigBadItem for a broken one.
int32_t ReadEncodedImage(BlobReader& reader, hMemMgr memory, QNV_DECODE_FUNC decode, QNV_TEMPLATE_IMG* image) {
  if (!decode) {
    qnvJPrintf("Error!!! No decode function set!\n");
    return kConfigNoEngine;
  }
  int32_t files = 0;
  if (!reader.Count(&files) || files > kMaxFiles) return kConfigBadItem;
  for (int32_t k = 0; k < files; ++k) {
    int32_t bytes = 0;
    const uint8_t* file = nullptr;
    if (!reader.Count(&bytes)) return kConfigBadItem;
    const auto length = static_cast<size_t>(bytes);
    if (!reader.Bytes(length, PaddedTo4(length), &file)) return kConfigBadItem;
    if (length > 0) DecodeFile(memory, decode, file, length, k, image);
  }
  return kConfigOk;
}

// The optional name: a tag word 4, a length and that many bytes padded to 4. Kept only when `name` is given.
bool ReadOptionalName(BlobReader& reader, char* name) {
  int32_t tag = 0;
  if (!reader.PeekWord(&tag) || tag != kNameTag) return true;
  reader.Skip(4);
  int32_t length = 0;
  const uint8_t* text = nullptr;
  if (!reader.Count(&length)) return false;
  const auto bytes = static_cast<size_t>(length);
  if (!reader.Bytes(bytes, PaddedTo4(bytes), &text)) return false;
  if (name) {
    const size_t kept = std::min(bytes, kTemplateNameBytes - 1);
    if (kept > 0) std::memcpy(name, text, kept);
    std::memset(name + kept, 0, kTemplateNameBytes - kept);
  }
  return true;
}

struct IntegerList {
  int32_t value[kMaxIntegers] = {};
  int32_t count = 0;
};

// What one common body asks for: the outputs its type uses.
struct ItemOutputs {
  int32_t* status = nullptr;
  int32_t* level = nullptr;
  QNV_TEMPLATE_IMG* slot = nullptr;
  IntegerList* integers = nullptr;  // only the types that carry integers
  QNV_DECODE_FUNC decode = nullptr;
};

constexpr int32_t StatusOfKind(int32_t kind) {
  return kind == 1 ? QNV_FEATURE_ENABLE : (kind == 2 ? QNV_FEATURE_DISABLE : QNV_FEATURE_UNDEFINED);
}

// One common body; kConfigOk or a negative code.
int32_t ParseConfigItem(BlobReader& reader, hMemMgr memory, const ItemOutputs& out) {
  int32_t kind = 0;
  int32_t level = 0;
  if (!reader.Word(&kind) || !reader.Word(&level)) return kConfigBadItem;
  if (out.status) *out.status = StatusOfKind(kind);
  if (out.level) *out.level = level;

  if (!out.slot) {
    if (!reader.Skip(8)) return kConfigBadItem;
  } else {
    TemplateDraft draft(memory);
    if (!ReadPoints(reader, memory, &draft.image())) return kConfigBadItem;
    int32_t storage = 0;
    if (!reader.Word(&storage)) return kConfigBadItem;
    if (storage == kStorageRaw) {
      if (!ReadRawImage(reader, memory, &draft.image())) return kConfigBadItem;
    } else if (storage == kStorageEncoded) {
      const int32_t result = ReadEncodedImage(reader, memory, out.decode, &draft.image());
      if (result != kConfigOk) return result;
    }
    // A draft without an image leaves the slot as it was; its points go back with it.
    if (storage != kStorageNone && draft.image().u32Format != 0) draft.MoveInto(out.slot);
  }

  int32_t count = 0;
  if (!reader.Count(&count)) return kConfigBadItem;
  if (out.integers) {
    if (count > kMaxIntegers) return kConfigBadItem;
    for (int32_t i = 0; i < count; ++i) {
      if (!reader.Word(&out.integers->value[i])) return kConfigBadItem;
    }
    out.integers->count = count;
  }
  return ReadOptionalName(reader, out.slot ? out.slot->szName : nullptr) ? kConfigOk : kConfigBadItem;
}

// Item types that fill a template slot, with their slot, whether they may carry encoded files, and their log line.
struct TemplateItem {
  int32_t type;
  int32_t slot;
  bool encoded;
  const char* log_name;  // null: no line
  bool channel;          // the line adds the format's channel count
};
constexpr TemplateItem kTemplateItems[] = {
    {10, 0, true, "Eyebrow", false},       {12, 1, true, "IrisColor", false},     {13, 2, true, "ContactLen", false},
    {14, 3, true, "CatchLight", false},    {15, 4, true, "Eyeline Upper", false}, {16, 5, true, "Eyeline Lower", false},
    {17, 6, true, "Eyelash Upper", false}, {18, 7, true, nullptr, false},         {19, 8, true, "EyeShadow", true},
    {20, 11, true, "Blush", true},         {21, 12, false, nullptr, false},       {23, 13, false, "LipTattoos", false},
    {34, 14, true, nullptr, false},
};

// Item types that set a slot of QNV_PARAM.
struct LevelItem {
  int32_t type;
  Slot slot;
};
constexpr LevelItem kLevelItems[] = {
    {3, Slot::kEyeBright},  {6, Slot::kSkinBright},     {7, Slot::kFoundation},     {9, Slot::kSkinSoften},
    {33, Slot::kSuntan},    {24, Slot::kNoseHighlight}, {25, Slot::kEyeEnlargment}, {26, Slot::kSmileDefine},
    {27, Slot::kCheekLift}, {28, Slot::kSlenderFace},
};
// Read and dropped.
constexpr int32_t kDroppedItems[] = {1, 2, 4, 5, 11, 22};
// The types whose integer list is read.
constexpr int32_t kTypesWithIntegers[] = {7, 10, 12, 13, 15, 17, 19, 20, 21};

template <class Table>
bool Contains(const Table& table, int32_t type) {
  return std::find(std::begin(table), std::end(table), type) != std::end(table);
}

void LogTemplate(const TemplateItem& item, const QNV_TEMPLATE_IMG& slot) {
  if (!item.log_name) return;
  if (item.type == 20) {
    qnvJPrintf("Model From Config Blush: Width = %d, Height = %d, channel=%d\n", slot.i32Width, slot.i32Height,
               static_cast<int32_t>(slot.u32Format & 15));
  } else if (item.channel) {
    qnvJPrintf("Model From Config %s: Width = %d, Height = %d, channel = %d\n", item.log_name, slot.i32Width,
               slot.i32Height, static_cast<int32_t>(slot.u32Format & 15));
  } else {
    qnvJPrintf("Model From Config %s: Width = %d, Height = %d\n", item.log_name, slot.i32Width, slot.i32Height);
  }
}

int32_t ReadStyleName(BlobReader& reader, char* style_name) {
  int32_t length = 0;
  const uint8_t* text = nullptr;
  if (!reader.Count(&length) || length >= kStyleNameBytes) return kConfigBadItem;
  if (!reader.Bytes(static_cast<size_t>(length), static_cast<size_t>(length), &text)) return kConfigBadItem;
  if (length > 0) std::memcpy(style_name, text, static_cast<size_t>(length));
  style_name[length] = '\0';
  qnvJPrintf("Style(Template) - %s\n", style_name);
  return kConfigOk;
}

// One item after its type word.
int32_t ParseItem(BlobReader& reader, const ConfigTarget& target, int32_t type, QNV_FEATURE& feature) {
  ItemOutputs out;
  IntegerList integers;
  if (Contains(kTypesWithIntegers, type)) out.integers = &integers;

  for (const TemplateItem& item : kTemplateItems) {
    if (item.type != type) continue;
    out.slot = &target.templates[item.slot];
    out.decode = item.encoded ? target.decode : nullptr;
    if (ParseConfigItem(reader, target.memory, out) != kConfigOk) return kConfigBadItem;
    LogTemplate(item, *out.slot);
    return kConfigOk;
  }
  for (const LevelItem& item : kLevelItems) {
    if (item.type != type) continue;
    const SlotInfo& info = InfoOf(item.slot);
    out.status = &feature.words[FeatureWordOf(info.status_word)];
    out.level = &feature.words[FeatureWordOf(info.level_words[0])];
    if (ParseConfigItem(reader, target.memory, out) != kConfigOk) return kConfigBadItem;
    if (item.slot == Slot::kFoundation && integers.count == 1) {
      feature.words[FeatureWordOf(info.level_words[1])] = integers.value[0];
    }
    return kConfigOk;
  }
  if (Contains(kDroppedItems, type)) return ParseConfigItem(reader, target.memory, out);
  if (type == kTypeStyleName) return ReadStyleName(reader, target.style_name);
  return kConfigOk;  // an unassigned type: only its word is consumed
}

}  // namespace

size_t Descramble(uint8_t* block, size_t bytes) {
  if (bytes < kSignatureBytes || std::memcmp(block, kSignature, kSignatureBytes) != 0) return bytes;
  const size_t kept = bytes - kSignatureBytes;
  for (size_t i = 0; i < kept; ++i) block[i] = block[i + kSignatureBytes] ^ kScrambleMask;
  const size_t pairs = std::min(kMaxSwappedPairs, kept / 2);
  for (size_t j = 0; j < pairs; ++j) std::swap(block[2 * j], block[2 * j + 1]);
  return kept;
}

void ReleaseTemplate(hMemMgr memory, QNV_TEMPLATE_IMG* image) {
  for (uint8_t*& plane : image->ppu8Plane) {
    MMemFree(memory, plane);
    plane = nullptr;
  }
  MMemFree(memory, image->pPoints);
  image->pPoints = nullptr;
}

int32_t LoadConfig(const ConfigTarget& target, const uint8_t* blob, size_t bytes, QNV_PARAM* param) {
  *param = QNV_PARAM{};
  QNV_FEATURE feature{};
  QNVParam2Feature(*param, &feature);
  BlobReader reader(blob, bytes);
  while (!reader.AtEnd()) {
    int32_t type = 0;
    if (!reader.Word(&type)) return kConfigBadItem;
    if (type < 1 || type > kLastType) continue;
    if (ParseItem(reader, target, type, feature) != kConfigOk) return kConfigBadItem;
  }
  FeatureParam2QNV(feature, param);
  return kConfigOk;
}

}  // namespace portiva::framework
