/*
 * Feeds byte streams to ReadTLVStream and checks the tag, length and data of the values it splits
 * off, the error text for each place a stream can break, and agreement with the encoder. A value
 * is a two-byte tag and a two-byte length, both low byte first, then the data: 0x20 0x04 is tag
 * 1056.
 */
#include "fiscal_store/tlv/tlv_stream.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace fiscal_store {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(ReadTLVStream, SplitsValuesInOrder) {
  struct Want {
    std::uint16_t tag;
    Bytes data;
  };
  struct Case {
    const char* name;
    Bytes in;
    std::vector<Want> want;
  };
  const Case cases[] = {
      {"empty", {}, {}},
      {"one", {0x20, 0x04, 0x01, 0x00, 0x05}, {{1056, {0x05}}}},
      {"zero length", {0x01, 0x00, 0x00, 0x00}, {{1, {}}}},
      {"three",
       {0x01, 0x00, 0x01, 0x00, 0x0A, 0x02, 0x00, 0x00, 0x00, 0x03, 0x00, 0x02, 0x00, 0xB, 0xC},
       {{1, {0x0A}}, {2, {}}, {3, {0x0B, 0x0C}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = ReadTLVStream(c.in);
    ASSERT_TRUE(got.has_value()) << got.error().Message();
    ASSERT_EQ(got->size(), c.want.size());
    for (std::size_t i = 0; i < c.want.size(); ++i) {
      EXPECT_EQ((*got)[i].Tag, c.want[i].tag);
      EXPECT_EQ((*got)[i].Len, c.want[i].data.size());
      EXPECT_EQ((*got)[i].Data, c.want[i].data);
    }
  }
}

TEST(ReadTLVStream, Failures) {
  struct Case {
    Bytes in;
    const char* error;
  };
  // Running out before a tag is the normal end, but running out before a length or before promised
  // data is EOF. A field cut partway reports the bytes wanted and found: length 3 with one byte
  // left gives 3 and 1.
  const Case cases[] = {
      {{0x01}, "TagID read error: Data read error. Expect 2 bytes, got 1 byte(s)"},
      {{0x01, 0x00}, "Tag length read error: EOF"},
      {{0x01, 0x00, 0x05}, "Tag length read error: Data read error. Expect 2 bytes, got 1 byte(s)"},
      {{0x01, 0x00, 0x02, 0x00}, "Tag data read error: EOF"},
      {{0x01, 0x00, 0x03, 0x00, 0xAA}, "Error read tag data. Except 3 byte(s), got 1 byte(s)"},
      // A good value, then a broken one: the whole stream fails.
      {{0x01, 0x00, 0x00, 0x00, 0x02},
       "TagID read error: Data read error. Expect 2 bytes, got 1 byte(s)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    auto got = ReadTLVStream(c.in);
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().Message(), c.error);
  }
}

TEST(ReadTLVStream, ReadsBackAnEncodedStructure) {
  STLV s(1);
  s.Append(TLVByte(1056, 5), TLVString(1021, "Кассир", 64), TLVUint32(1040, 7));
  Bytes wire = s.ToByteArray();
  // Skips the structure's own four header bytes; the reader would otherwise return the structure
  // as one value with tag 1.
  auto got = ReadTLVStream(std::span(wire).subspan(4));
  ASSERT_TRUE(got.has_value());
  ASSERT_EQ(got->size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    // Compares wire bytes because the reader's values need not have the types that were encoded.
    EXPECT_EQ((*got)[i].ToByteArray(), s.Tlvs[i]->ToByteArray());
  }
}

}  // namespace
}  // namespace fiscal_store
