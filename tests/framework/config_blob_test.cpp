// The configuration blob: items, templates raw and encoded, the style name, and a blob that lies.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "framework/config/config_blob.h"
#include "framework/engine/engine.h"
#include "log_capture.h"
#include "portiva/framework.h"

namespace fw = portiva::framework;
using fw::test::LogCapture;

namespace {

// Words little-endian, anywhere.
class Blob {
 public:
  // The word is shifted as unsigned, so a negative one such as -4 comes out as FC FF FF FF
  // whatever the host's byte order.
  Blob& W(int32_t word) {
    for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<uint8_t>(static_cast<uint32_t>(word) >> (8 * i)));
    return *this;
  }
  // The fold over the comma runs left to right, so the words land in the order written and a call
  // reads like the item it builds.
  template <class... Words>
  Blob& Ws(Words... words) {
    (W(words), ...);
    return *this;
  }
  // Padding is counted from the start of the blob, not from the bytes just added: 28 bytes of
  // words and a 10-byte file make 38, so two zeros follow.
  Blob& Bytes(const std::vector<uint8_t>& bytes, bool pad) {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    while (pad && bytes_.size() % 4 != 0) bytes_.push_back(0);
    return *this;
  }
  // Adds neither a terminator nor padding, so whatever follows a text may start off a word
  // boundary.
  Blob& Text(const std::string& text) { return Bytes(std::vector<uint8_t>(text.begin(), text.end()), false); }
  const std::vector<uint8_t>& bytes() const { return bytes_; }
  int32_t size() const { return static_cast<int32_t>(bytes_.size()); }

 private:
  std::vector<uint8_t> bytes_;
};

// A type-10 (eyebrow) item with one raw 8-bit plane of width x height, pitch 4.
Blob& RawEyebrow(Blob& blob, int32_t width, int32_t height, uint8_t fill) {
  // In order: type 10, status 1, level 40, one point at (3, 4), storage 1 for a raw image, format
  // 17, then width, height and pitch. The plane after them takes pitch times height bytes, so a
  // width above 4 would not match the fixed pitch.
  blob.Ws(10, 1, 40, 1, 3, 4, 1, 17, width, height, 4);
  blob.Bytes(std::vector<uint8_t>(static_cast<size_t>(4 * height), fill), true);
  return blob.W(0);  // no integers
}

// The destination of a load, with the storage that the view points into. Slots and style name
// outlive a single Load, so a test can load twice into one Target and see what the second blob
// replaces and what it keeps.
struct Target {
  explicit Target(hMemMgr memory = nullptr, QNV_DECODE_FUNC decode = nullptr) {
    view = {memory, decode, templates, style};
  }
  // Slots are released through the same memory handle that the loads were given. A pool passed in
  // must therefore outlive the Target, which declaring the pool first ensures.
  ~Target() {
    for (QNV_TEMPLATE_IMG& slot : templates) fw::ReleaseTemplate(view.memory, &slot);
  }
  // A copy's view would still point at the source's arrays, and both destructors would release the
  // same planes.
  Target(const Target&) = delete;
  Target& operator=(const Target&) = delete;

  int32_t Load(const Blob& blob, QNV_PARAM* param) {
    return fw::LoadConfig(view, blob.bytes().data(), blob.bytes().size(), param);
  }

  QNV_TEMPLATE_IMG templates[fw::kTemplateSlots] = {};
  char style[fw::kStyleNameBytes] = {};
  fw::ConfigTarget view;
};

// The smallest whole item, six words: type 9, status 1, level 60, then three counts or kinds that
// are all zero here, namely no points, storage 0 for no image, and no integers.
TEST(ConfigBlob, OneSoftenItem) {
  Target target;
  QNV_PARAM param;
  // The filler shows that the load clears the entire record: a word it left alone would still read
  // 0x55555555 and fail the comparison below.
  std::memset(&param, 0x55, sizeof(param));
  ASSERT_EQ(target.Load(Blob().Ws(9, 1, 60, 0, 0, 0), &param), 0);
  EXPECT_EQ(param.eSkinSoften.lStatus, QNV_FEATURE_ENABLE);
  EXPECT_EQ(param.eSkinSoften.lLevel, 60);
  QNV_PARAM expected{};
  expected.eSkinSoften = {1, 60};
  EXPECT_EQ(std::memcmp(&param, &expected, sizeof(param)), 0);
}

TEST(ConfigBlob, FoundationColourNeedsExactlyOneInteger) {
  Target target;
  QNV_PARAM param;
  ASSERT_EQ(target.Load(Blob().Ws(7, 2, 30, 0, 0, 1, 0x99C5EA), &param), 0);
  EXPECT_EQ(param.eFoundation.lStatus, QNV_FEATURE_DISABLE);
  EXPECT_EQ(param.eFoundation.lLevel, 30);
  EXPECT_EQ(param.eFoundation.u32Color, 0x99C5EAu);
  // Two integers are no error, the load still answers 0, but neither is taken as the colour. The
  // zero also shows that the colour of the load before does not linger in the reused record.
  ASSERT_EQ(target.Load(Blob().Ws(7, 1, 30, 0, 0, 2, 0x99C5EA, 5), &param), 0);
  EXPECT_EQ(param.eFoundation.u32Color, 0u);
}

TEST(ConfigBlob, RawEyebrowThenAnItemWithoutImageKeepsIt) {
  LogCapture log;
  Target target;
  QNV_PARAM param;
  Blob blob;
  RawEyebrow(blob, 4, 2, 0xAB);
  ASSERT_EQ(target.Load(blob, &param), 0);
  const QNV_TEMPLATE_IMG& eyebrow = target.templates[0];
  EXPECT_EQ(eyebrow.u32Format, 17u);
  EXPECT_EQ(eyebrow.i32Width, 4);
  EXPECT_EQ(eyebrow.i32Height, 2);
  EXPECT_EQ(eyebrow.pi32Pitch[0], 4);
  ASSERT_NE(eyebrow.ppu8Plane[0], nullptr);
  // Byte 7 is the last of the plane, pitch 4 times height 2, so the copy has reached its end.
  EXPECT_EQ(eyebrow.ppu8Plane[0][7], 0xAB);
  ASSERT_EQ(eyebrow.lPtNum, 1);
  EXPECT_EQ(eyebrow.pPoints[0], 3);
  EXPECT_EQ(eyebrow.pPoints[1], 4);
  EXPECT_EQ(log.Count("Model From Config Eyebrow: Width = 4, Height = 2"), 1);

  // Storage 0, with points of its own that must not leak or replace the image.
  ASSERT_EQ(target.Load(Blob().Ws(10, 1, 40, 1, 9, 9, 0, 0), &param), 0);
  EXPECT_EQ(target.templates[0].ppu8Plane[0][0], 0xAB);
  EXPECT_EQ(target.templates[0].pPoints[0], 3);
  // The second line comes from an item that brought no image: the loader also logs the image that
  // the slot already holds.
  EXPECT_EQ(log.Count("Model From Config Eyebrow: Width = 4, Height = 2"), 2);
}

TEST(ConfigBlob, EncodedLipTattooHasNoHook) {
  LogCapture log;
  Target target;
  QNV_PARAM param;
  // Storage 2 announces encoded files: one file, four bytes long. Without a hook the load gives up
  // with -1508, and the status and level already read must not reach the caller.
  EXPECT_EQ(target.Load(Blob().Ws(23, 1, 40, 0, 2, 1, 4, 1, 2), &param), -1508);
  EXPECT_EQ(log.Count("Error!!! No decode function set!"), 1);
  QNV_PARAM zero{};
  EXPECT_EQ(std::memcmp(&param, &zero, sizeof(param)), 0);
}

// A hook receives no user pointer, so the bytes it saw and the width it is to answer travel
// through globals. Each call overwrites g_seen, which thus holds the last file only.
std::vector<uint8_t> g_seen;
int32_t g_width = 3;
// The plane is taken from the handle the loader passes, because the slot that receives it is later
// released through that handle. Its 16 bytes cover the 3 x 2 image at a pitch of 4.
int32_t DecodeInto(hMemMgr memory, uint8_t* data, int32_t bytes, uint8_t** plane, int32_t* width, int32_t* height,
                   int32_t* bits) {
  g_seen.assign(data, data + bytes);
  *plane = static_cast<uint8_t*>(MMemAlloc(memory, 16));
  *width = g_width;
  *height = 2;
  *bits = 8;
  return 0;
}

TEST(ConfigBlob, SignedFileReachesTheHookDescrambled) {
  Target target(nullptr, &DecodeInto);
  const uint8_t mask = PORTIVA_TEMPLATE_SCRAMBLE_MASK;
  std::vector<uint8_t> file = {'Q', 'u', 'o'};
  const std::vector<uint8_t> plain = {1, 2, 3, 4, 5, 6, 7};
  for (uint8_t b : plain) file.push_back(b ^ mask);
  Blob blob;
  blob.Ws(10, 1, 40, 0, 2, 1, static_cast<int32_t>(file.size())).Bytes(file, true).W(0);
  QNV_PARAM param;
  ASSERT_EQ(target.Load(blob, &param), 0);
  // The three signature bytes are gone, the mask is undone and neighbours are swapped in pairs: 1
  // 2 becomes 2 1, 3 4 becomes 4 3, and the seventh byte, having no partner, stays in place.
  EXPECT_EQ(g_seen, (std::vector<uint8_t>{2, 1, 4, 3, 6, 5, 7}));
  EXPECT_EQ(target.templates[0].u32Format, 17u);
  EXPECT_EQ(target.templates[0].i32Width, 3);
  // The hook gives no pitch; a width of 3 is rounded up to 4.
  EXPECT_EQ(target.templates[0].pi32Pitch[0], 4);
  EXPECT_EQ(target.templates[0].lOwned, 1);

  // An unsigned file passes unchanged; one under three bytes is not tested for the signature past its end.
  Blob short_file;
  short_file.Ws(10, 1, 40, 0, 2, 1, 2).Bytes({'Q', 'u'}, true).W(0);
  ASSERT_EQ(target.Load(short_file, &param), 0);
  EXPECT_EQ(g_seen, (std::vector<uint8_t>{'Q', 'u'}));
}

TEST(ConfigBlob, SecondPlaneOfAnotherSizeIsSkipped) {
  LogCapture log;
  Target target(nullptr, &DecodeInto);
  Blob blob;
  // Two files of four bytes each, both starting with 9, then no integers. With equal sizes they
  // become the two planes of one format 18 image in slot 8.
  blob.Ws(19, 1, 40, 0, 2, 2, 4, 9, 4, 9, 0);
  g_width = 3;
  // Both files decode to the same width here; then a wider second plane.
  QNV_PARAM param;
  ASSERT_EQ(target.Load(blob, &param), 0);
  EXPECT_EQ(target.templates[8].u32Format, 18u);
  EXPECT_NE(target.templates[8].ppu8Plane[1], nullptr);
  Target wide(nullptr,
              [](hMemMgr memory, uint8_t* data, int32_t, uint8_t** plane, int32_t* width, int32_t* height,
                 int32_t* bits) -> int32_t {
                *plane = static_cast<uint8_t*>(MMemAlloc(memory, 64));
                *width = data[0] == 9 ? 3 : 8;
                *height = 2;
                *bits = 8;
                return 0;
              });
  Blob mixed;
  // Now the second file starts with 7, so this hook answers a width of 8 against the first plane's
  // 3. The load still succeeds, with the first plane alone as format 17.
  mixed.Ws(19, 1, 40, 0, 2, 2, 4, 9, 4, 7, 0);
  ASSERT_EQ(wide.Load(mixed, &param), 0);
  EXPECT_EQ(wide.templates[8].u32Format, 17u);
  EXPECT_EQ(wide.templates[8].ppu8Plane[1], nullptr);
  EXPECT_EQ(log.Count("Model From Config EyeShadow: Width = 3, Height = 2, channel = 1"), 1);
}

TEST(ConfigBlob, UnassignedTypesAndAnOddStyleName) {
  LogCapture log;
  Target target;
  Blob blob;
  // Type 31 takes up its own word and nothing more. Type 29 carries a length and five unpadded
  // letters, so the eye item after them starts at byte 41 and has to be read unaligned.
  blob.Ws(9, 1, 60, 0, 0, 0, 31, 29, 5).Text("Peach").Ws(3, 1, 20, 0, 0, 0);
  QNV_PARAM param;
  ASSERT_EQ(target.Load(blob, &param), 0);
  EXPECT_STREQ(target.style, "Peach");
  EXPECT_EQ(param.eSkinSoften.lLevel, 60);
  EXPECT_EQ(param.eEyeBright.lStatus, QNV_FEATURE_ENABLE);
  EXPECT_EQ(param.eEyeBright.lLevel, 20);
  EXPECT_EQ(log.Count("Style(Template) - Peach"), 1);
}

// A slot's name is what the item that last filled it said: an item that brings an image replaces the whole record,
// so an image without a name tag leaves the slot unnamed, while an item without an image keeps the slot as it was
// unless it names it.
TEST(ConfigBlob, TheNameIsThatOfTheItemThatFilledTheSlot) {
  // The tag is word 4, the length, then the text filled up with zeros: "arched" gets two, "flat"
  // none. It follows the item it names.
  const auto named = [](Blob blob, const std::string& name) {
    blob.Ws(4, static_cast<int32_t>(name.size())).Text(name);
    while (blob.size() % 4 != 0) blob.Bytes({0}, false);
    return blob;
  };
  Blob image;
  RawEyebrow(image, 4, 1, 2);
  const Blob no_image = Blob().Ws(10, 1, 40, 0, 0, 0);
  struct Step {
    const char* what;
    Blob blob;
    const char* name;
  };
  const Step steps[] = {
      {"an image with a name", named(image, "arched"), "arched"}, {"an image without a name", image, ""},
      {"an image named again", named(image, "arched"), "arched"}, {"no image and no name", no_image, "arched"},
      {"no image with a name", named(no_image, "flat"), "flat"},
  };
  Target target;
  // The steps share one Target and their order matters: the fourth expects "arched" only because
  // the third left it there.
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    QNV_PARAM param;
    ASSERT_EQ(target.Load(step.blob, &param), 0);
    const char* name = QNV_GetModelName(nullptr, &target.templates[0]);
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(name, step.name);
  }
}

// Each blob breaks one limit; each must end the load with -1508 and leave the record zeroed.
TEST(ConfigBlob, BrokenItemsAreRefused) {
  // Two counts are chosen for their products: 0x10000000 points of 8 bytes make 2^31, and a pitch
  // of 4 times 0x40000000 rows makes 2^32, which is 0 in 32 bits. The cut type word follows a
  // complete item, so the record must be zeroed even after an item was read. The 64-byte style
  // name is wholly present and is refused for its length.
  const std::vector<std::pair<const char*, Blob>> cases = {
      {"item past the end", Blob().Ws(9, 1, 60, 0)},
      {"type word cut", Blob().Ws(9, 1, 60, 0, 0, 0).Bytes({1, 0}, false)},
      {"negative point count", Blob().Ws(10, 1, 1, -1, 0, 0)},
      {"points past the end", Blob().Ws(10, 1, 1, 0x10000000, 0, 0)},
      {"five integers", Blob().Ws(7, 1, 1, 0, 0, 5, 1, 2, 3, 4, 5)},
      {"five files", Blob().Ws(12, 1, 1, 0, 2, 5)},
      {"negative file length", Blob().Ws(12, 1, 1, 0, 2, 1, -4)},
      {"file past the end", Blob().Ws(12, 1, 1, 0, 2, 1, 400)},
      {"negative width", Blob().Ws(10, 1, 1, 0, 1, 17, -4, 2, 4)},
      {"pitch below the width", Blob().Ws(10, 1, 1, 0, 1, 17, 8, 1, 4, 0, 0)},
      {"plane past the end", Blob().Ws(10, 1, 1, 0, 1, 17, 4, 0x40000000, 4)},
      {"style name of 64 bytes", Blob().Ws(29, 64).Text(std::string(64, 'x'))},
      {"negative style name", Blob().Ws(29, -1)},
      {"style name past the end", Blob().Ws(29, 9).Text("short")},
      {"name tag past the end", Blob().Ws(9, 1, 60, 0, 0, 0, 4, 40)},
  };
  for (const auto& [what, blob] : cases) {
    // A hook is set so that the items with files are not turned away merely for lacking one.
    Target target(nullptr,
                  [](hMemMgr, uint8_t*, int32_t, uint8_t**, int32_t*, int32_t*, int32_t*) -> int32_t { return 1; });
    QNV_PARAM param;
    std::memset(&param, 0x55, sizeof(param));
    EXPECT_EQ(target.Load(blob, &param), -1508) << what;
    QNV_PARAM zero{};
    EXPECT_EQ(std::memcmp(&param, &zero, sizeof(param)), 0) << what;
  }
}

TEST(ConfigBlob, ExhaustedPoolIsRefusedWithoutLeaks) {
  std::vector<uint8_t> buffer(512);
  hMemMgr pool = MMemMgrCreate(buffer.data(), static_cast<uint32_t>(buffer.size()));
  ASSERT_NE(pool, nullptr);
  Target target(pool);
  Blob blob;
  blob.Ws(10, 1, 40, 40);
  for (int i = 0; i < 80; ++i) blob.W(i);  // 320 bytes of points: room for them, not for the plane after
  // The plane needs 64 x 4 = 256 bytes; with the 320 of the points that is 576, more than the
  // whole 512-byte buffer.
  blob.Ws(1, 17, 64, 4, 64).Bytes(std::vector<uint8_t>(256, 1), true).W(0);
  QNV_PARAM param;
  EXPECT_EQ(target.Load(blob, &param), -1508);
  EXPECT_EQ(target.templates[0].pPoints, nullptr);
  // Everything the failed item took went back: the same points alone fit again.
  void* again = MMemAlloc(pool, 320);
  // Had the points leaked, at most 192 bytes would be left and this request would fail.
  EXPECT_NE(again, nullptr);
  MMemFree(pool, again);
}

// Every prefix and many corruptions of a blob with every kind of item: the parser must never read outside it
// (the sanitizer builds check) and must answer 0 or -1508.
TEST(ConfigBlob, PrefixesAndCorruptionsStayInside) {
  Blob full;
  full.Ws(9, 1, 60, 0, 0, 0, 29, 3).Text("Sun");
  RawEyebrow(full, 4, 2, 7);
  full.Ws(7, 1, 30, 0, 0, 1, 0x123456, 4, 2).Bytes({'o', 'k'}, true);
  full.Ws(19, 1, 40, 0, 2, 1, 10).Bytes({'Q', 'u', 'o', 1, 2, 3, 4, 5, 6, 7}, true).W(0);
  const std::vector<uint8_t>& bytes = full.bytes();
  g_width = 3;
  for (size_t n = 0; n <= bytes.size(); ++n) {
    Target target(nullptr, &DecodeInto);
    // Each prefix gets a vector of exactly its own length, so a read past it leaves the allocation
    // and a sanitizer notices; a pointer into the full blob would hide it.
    std::vector<uint8_t> prefix(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(n));
    QNV_PARAM param;
    const int32_t result = fw::LoadConfig(target.view, prefix.data(), prefix.size(), &param);
    // Both answers occur: the first 24 bytes are a complete soften item and load, while a cut
    // inside an item is refused.
    EXPECT_TRUE(result == 0 || result == -1508) << n;
  }
  // The fixed seed makes a failing round repeatable from the number it prints.
  std::mt19937 random(20261228);
  for (int round = 0; round < 3000; ++round) {
    std::vector<uint8_t> corrupt = bytes;
    const int flips = 1 + static_cast<int>(random() % 4);
    for (int f = 0; f < flips; ++f) corrupt[random() % corrupt.size()] = static_cast<uint8_t>(random());
    // A new Target for each round keeps images of earlier rounds out of the slots, and its
    // destructor releases whatever a refused load left behind.
    Target target(nullptr, &DecodeInto);
    QNV_PARAM param;
    const int32_t result = fw::LoadConfig(target.view, corrupt.data(), corrupt.size(), &param);
    ASSERT_TRUE(result == 0 || result == -1508) << round;
  }
}

}  // namespace
