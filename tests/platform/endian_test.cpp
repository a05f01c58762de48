/*
 * Checks reading and writing integers in little-endian order, lowest byte first, at a byte
 * position in a buffer. Loads are checked both at compile time and at run time. Stores are
 * compared byte by byte, and appended values are loaded back to show that both directions agree.
 */
#include "platform/endian.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>
#include <vector>

namespace platform {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Bytes with the top bit set catch shifts done in a signed int.
constexpr std::array<std::uint8_t, 9> kBytes{0xAA, 0x01, 0x82, 0xF3, 0xC4, 0x95, 0xE6, 0x77, 0xFF};

// Compiles only if the load works in a constant expression. Position 1 takes bytes 01 82, giving
// 0x8201.
static_assert(LoadLE<std::uint16_t>(kBytes, 1) == 0x8201);
static_assert(LoadLE<std::uint32_t>(kBytes, 1) == 0xC4F38201u);
static_assert(LoadLE<std::uint64_t>(kBytes, 1) == 0xFF77E695C4F38201u);
static_assert(LoadLE<std::uint8_t>(kBytes, 8) == 0xFF);

TEST(LoadLE, SignedTypesTakeTheTopBitAsTheSign) {
  EXPECT_EQ(LoadLE<std::int16_t>(kBytes, 7), std::int16_t{-137});  // 0xFF77
  EXPECT_EQ(LoadLE<std::int32_t>(Bytes{0xFF, 0xFF, 0xFF, 0xFF}), -1);
  EXPECT_EQ(LoadLE<std::int64_t>(Bytes{0, 0, 0, 0, 0, 0, 0, 0x80}),
            std::numeric_limits<std::int64_t>::min());
}

TEST(LoadLEPrefix, MissingHighBytesAreZero) {
  const Bytes b{0x34, 0x12, 0xF0};
  EXPECT_EQ(LoadLEPrefix<std::uint64_t>(std::span(b).first(0)), 0u);
  EXPECT_EQ(LoadLEPrefix<std::uint64_t>(std::span(b).first(2)), 0x1234u);
  // F0 is the third of eight bytes here, so its top bit is no sign and the result stays positive.
  EXPECT_EQ(LoadLEPrefix<std::int64_t>(b), 0xF01234);
  // Bytes beyond the type's size are not read.
  EXPECT_EQ(LoadLEPrefix<std::uint16_t>(b), 0x1234u);
}

TEST(StoreLE, WritesLowestByteFirstAtThePosition) {
  Bytes b(6, 0xEE);
  StoreLE(std::span(b), 1, std::uint32_t{0xC4F38201});
  EXPECT_EQ(b, (Bytes{0xEE, 0x01, 0x82, 0xF3, 0xC4, 0xEE}));
  // Overlaps the first store on purpose: -2 is 0xFFFE, written as FE FF.
  StoreLE(std::span(b), 4, std::int16_t{-2});
  EXPECT_EQ(b, (Bytes{0xEE, 0x01, 0x82, 0xF3, 0xFE, 0xFF}));
}

TEST(AppendLE, AppendsSizeofBytesAndLoadsBack) {
  Bytes out{0x07};
  AppendLE(out, std::uint16_t{0xABCD});
  AppendLE(out, std::uint32_t{0x89ABCDEF});
  AppendLE(out, std::uint8_t{0x80});
  EXPECT_EQ(out, (Bytes{0x07, 0xCD, 0xAB, 0xEF, 0xCD, 0xAB, 0x89, 0x80}));
  EXPECT_EQ(LoadLE<std::uint16_t>(out, 1), 0xABCD);
  EXPECT_EQ(LoadLE<std::uint32_t>(out, 3), 0x89ABCDEFu);

  Bytes wide;
  AppendLE(wide, std::numeric_limits<std::int64_t>::min() + 1);
  EXPECT_EQ(LoadLE<std::int64_t>(wide), std::numeric_limits<std::int64_t>::min() + 1);
}

}  // namespace
}  // namespace platform
