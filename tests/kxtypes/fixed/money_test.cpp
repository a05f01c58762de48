/*
 * Checks Money, a 64-bit count of hundredths, against its text, decimal, byte and JSON forms. The
 * count is stored unsigned, but text, decimal and float read the same bits as signed, which is how
 * negative amounts are carried. Decimals enter through NewMoneyFromDecimal, which rounds to a
 * whole count and clamps what does not fit. JSON and Uint64 show the unsigned count itself.
 */
#include "kxtypes/fixed/money.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "decimal_text.h"
#include "platform/json_decode.h"

namespace kxtypes::fixed {
namespace {

using ::testing::ElementsAre;

using testing::D;

TEST(Money, TextDecimalAndFloat) {
  struct Case {
    std::uint64_t count;
    const char* text;
    double f;
  };
  // The largest unsigned count has all bits set, which is -1 when read as signed, hence -0.01. The
  // last row is the largest count that still reads as positive.
  const Case cases[] = {
      {12345, "123.45", 123.45},
      {5, "0.05", 0.05},
      {0, "0.00", 0.0},
      {100, "1.00", 1.0},
      {std::numeric_limits<std::uint64_t>::max(), "-0.01", -0.01},  // read as signed
      {9223372036854775807u, "92233720368547758.07", 92233720368547758.07},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Money m(c.count);
    EXPECT_EQ(m.String(), c.text);
    EXPECT_EQ(fmt::format("{}", m), c.text);
    EXPECT_EQ(m.Decimal().String(), c.text);
    // The exponent stays at -2 even for round amounts, so 100 prints as 1.00 and not 1.
    EXPECT_EQ(m.Decimal().Exponent(), -2);
    EXPECT_DOUBLE_EQ(m.Float64(), c.f);
    EXPECT_EQ(m.Uint64(), c.count);
    EXPECT_EQ(m.Int64(), static_cast<std::int64_t>(c.count));
  }
}

TEST(Money, FromDecimalRoundsHalfAwayFromZero) {
  struct Case {
    const char* roubles;
    std::uint64_t count;
  };
  // 12.345 is 1234.5 hundredths and goes up to 1235; -12.345 goes down to -1235. The limits are
  // uneven: the unsigned maximum above, the signed minimum below.
  const Case cases[] = {
      {"12.345", 1235},
      {"12.3449", 1234},
      {"0.004", 0},
      {"0.005", 1},
      {"123.45", 12345},
      {"7", 700},
      {"1e2", 10000},
      {"92233720368547758.07", 9223372036854775807u},
      // Counts above the signed range still fit the unsigned count.
      {"184467440737095516.15", std::numeric_limits<std::uint64_t>::max()},
      // Negative amounts give the count whose signed reading is the amount.
      {"-0.01", std::numeric_limits<std::uint64_t>::max()},
      {"-12.345", static_cast<std::uint64_t>(std::int64_t{-1235})},
      // Beyond the 64-bit range: clamped.
      {"1e30", std::numeric_limits<std::uint64_t>::max()},
      {"-1e30", static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::min())},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.roubles);
    EXPECT_EQ(NewMoneyFromDecimal(D(c.roubles)).Uint64(), c.count);
  }
}

TEST(Money, DecimalRoundTrip) {
  // The signed minimum is included because it has no positive counterpart in 64 bits.
  for (std::int64_t count : {std::int64_t{0}, std::int64_t{1}, std::int64_t{-1},
                             std::int64_t{123456789}, std::numeric_limits<std::int64_t>::min()}) {
    SCOPED_TRACE(count);
    Money m(static_cast<std::uint64_t>(count));
    EXPECT_EQ(NewMoneyFromDecimal(m.Decimal()), m);
  }
}

TEST(Money, ByteForms) {
  Money m(1234567890);
  // 1234567890 is 0x499602D2, written lowest byte first and filled up with zeros.
  EXPECT_THAT(m.To5Byte(), ElementsAre(0xD2, 0x02, 0x96, 0x49, 0x00));
  EXPECT_THAT(m.To6Byte(), ElementsAre(0xD2, 0x02, 0x96, 0x49, 0x00, 0x00));
  Money big(0x0102030405060708u);
  // Only the lowest five or six bytes are kept; the higher ones are dropped without an error.
  EXPECT_THAT(big.To5Byte(), ElementsAre(0x08, 0x07, 0x06, 0x05, 0x04));
  EXPECT_THAT(big.To6Byte(), ElementsAre(0x08, 0x07, 0x06, 0x05, 0x04, 0x03));
}

TEST(Money, Arithmetic) {
  Money a(150), b(50);
  EXPECT_EQ(a + b, Money(200));
  EXPECT_EQ(a - b, Money(100));
  // 50 - 150 wraps in the unsigned count, and the signed reading of the result is -100.
  EXPECT_EQ((b - a).Int64(), -100);
  a += b;
  EXPECT_EQ(a, Money(200));
  a -= Money(1);
  EXPECT_EQ(a, Money(199));
  EXPECT_LT(b, a);
}

TEST(Money, JSONIsTheCount) {
  EXPECT_EQ(platform::EncodeJSON(Money(12345)), "12345");
  // 2^64 - 1 must be read as an integer: a double would round it to 2^64, the value refused below.
  EXPECT_EQ(platform::FromJSON<Money>("18446744073709551615"),
            Money(std::numeric_limits<std::uint64_t>::max()));
  struct Bad {
    const char* text;
    const char* what;
  };
  for (const Bad& b :
       {Bad{"\"12\"", "json: cannot unmarshal string into value of type Money"},
        Bad{"1.5", "json: cannot unmarshal number into value of type Money (not an integer)"},
        Bad{"-1", "json: cannot unmarshal number into value of type Money (out of range)"},
        Bad{"18446744073709551616",
            "json: cannot unmarshal number into value of type Money (out of range)"}}) {
    SCOPED_TRACE(b.text);
    auto r = platform::FromJSON<Money>(b.text);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().Message(), b.what);
  }
}

}  // namespace
}  // namespace kxtypes::fixed
