/*
 * Checks a 48-bit number that is read from and written to six big-endian bytes. Reading takes a
 * slice of six bytes or more and reports an error for a shorter one, while writing keeps only the
 * low 48 bits.
 */
#include "kxtypes/uint48/uint48.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

namespace kxtypes::uint48 {
namespace {

using ::testing::ElementsAre;

TEST(NewFromSliceTest, ReadsTheFirstSixBytesBigEndian) {
  struct Case {
    std::vector<std::uint8_t> bytes;
    std::uint64_t want;
  };
  // In the first case the fourth byte has weight 2^16, so a single 1 there gives 65536; read in
  // the opposite byte order it would be 2^24.
  const Case cases[] = {
      {{0x00, 0x00, 0x00, 0x01, 0x00, 0x00}, 65536},
      {{0x01, 0x02, 0x03, 0x04, 0x05, 0x06}, 0x010203040506},
      {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 0xFFFFFFFFFFFF},
      // Bytes past the sixth are ignored.
      {{0x00, 0x00, 0x00, 0x00, 0x00, 0x07, 0xAA, 0xBB}, 7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.want);
    auto v = NewFromSlice(c.bytes);
    ASSERT_TRUE(v.has_value()) << v.error().Message();
    EXPECT_EQ(v->UInt64(), c.want);
  }
}

TEST(NewFromSliceTest, ShortSliceNamesHowManyBytesWerePresent) {
  // 5 is the longest slice that is still too short, and 0 covers the empty one.
  for (std::size_t n : {0u, 1u, 5u}) {
    SCOPED_TRACE(n);
    std::vector<std::uint8_t> bytes(n, 0x11);
    auto v = NewFromSlice(bytes);
    ASSERT_FALSE(v.has_value());
    EXPECT_EQ(v.error().Message(),
              "not enough data in slice, expect 6, present " + std::to_string(n));
  }
}

TEST(UInt48Test, BytesAreBigEndianLow48Bits) {
  EXPECT_THAT(UInt48(65536).Bytes(), ElementsAre(0x00, 0x00, 0x00, 0x01, 0x00, 0x00));
  // Bits above the 48th do not fit the six bytes.
  EXPECT_THAT(UInt48(0x0102030405060708).Bytes(), ElementsAre(0x03, 0x04, 0x05, 0x06, 0x07, 0x08));
}

TEST(UInt48Test, BytesReadBackToTheSameNumber) {
  // Only numbers up to 0xFFFFFFFFFFFF can come back unchanged, since higher bits are lost in
  // Bytes(). 0x8000 and 0xDEADBEEF contain bytes with the top bit set, which would go wrong if
  // bytes were treated as signed.
  for (std::uint64_t n : {0ull, 1ull, 0x8000ull, 0xDEADBEEFull, 0xFFFFFFFFFFFFull}) {
    SCOPED_TRACE(n);
    auto bytes = UInt48(n).Bytes();
    auto back = NewFromSlice(bytes);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, UInt48(n));
  }
}

}  // namespace
}  // namespace kxtypes::uint48
