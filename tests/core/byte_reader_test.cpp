/*
 * Checks that a reader takes little-endian fields in sequence from a byte buffer, and that one
 * failed read is final: later reads give zero and nothing remains.
 */
#include "core/byte_reader.h"

#include <gtest/gtest.h>

namespace portiva::core {
namespace {

TEST(ByteReader, ReadsLittleEndianFields) {
  // The fields take 1 + 2 + 4 + 4 = 11 bytes; the last four form 0x3f800000, which is 1.0 as an
  // IEEE float.
  const uint8_t bytes[] = {0x01, 0x34, 0x12, 0x78, 0x56, 0x34, 0x12, 0x00, 0x00, 0x80, 0x3f};
  ByteReader reader(bytes, sizeof bytes);
  EXPECT_EQ(reader.U8(), 0x01);
  EXPECT_EQ(reader.U16(), 0x1234);
  EXPECT_EQ(reader.U32(), 0x12345678u);
  EXPECT_EQ(reader.F32(), 1.0f);
  EXPECT_TRUE(reader.ok());
  EXPECT_EQ(reader.remaining(), 0u);
}

TEST(ByteReader, AShortReadFailsAndStaysFailed) {
  const uint8_t bytes[] = {1, 2, 3};
  ByteReader reader(bytes, sizeof bytes);
  EXPECT_EQ(reader.U32(), 0u);
  EXPECT_FALSE(reader.ok());
  EXPECT_EQ(reader.U8(), 0);  // the byte that is there is not handed out after a failure
  EXPECT_EQ(reader.remaining(), 0u);
}

TEST(ByteReader, NullDataReadsAsEmpty) {
  ByteReader reader(nullptr, 100);
  EXPECT_EQ(reader.Take(1), nullptr);
  EXPECT_FALSE(reader.ok());
}

}  // namespace
}  // namespace portiva::core
