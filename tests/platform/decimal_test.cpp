/*
 * Checks decimal numbers held as an unbounded integer mantissa and a power-of-ten exponent, so
 * that 12.340 is 12340 with exponent -3 and keeps its last zero. Many tests are tables: text goes
 * in through the parser, one operation runs, and the plain text that comes out is compared, which
 * covers the value and its places at once. Bad text, a zero divisor and integers out of range are
 * expected back as error values with exact messages. The last test covers the conversions between
 * GMP integers and 64-bit integers at their limits.
 */
#include "platform/decimal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace platform {
namespace {

// Parses a literal that a test takes to be valid. Bad text is recorded as a non-fatal failure that
// shows the text, and 0 is returned so that the calling expression can go on; ASSERT_TRUE would
// not compile here, since it returns without a value.
Decimal D(std::string_view text) {
  auto d = Decimal::Parse(text);
  EXPECT_TRUE(d.has_value()) << text;
  return d.value_or(Decimal());
}

// The exponent is minus the number of fraction digits plus the e part: -2.50e+1 gives mantissa
// -250 and exponent -2 + 1 = -1, printed as -25.0. Leading zeros drop out of the mantissa, and
// zero loses its sign but keeps its places.
TEST(DecimalParse, KeepsThePlacesWritten) {
  struct Case {
    std::string text;
    // Held as text because the last row's mantissa is too long for a 64-bit integer.
    std::string mantissa;
    std::int32_t exponent;
    std::string plain;
  };
  const Case cases[] = {
      {"12.340", "12340", -3, "12.340"},
      {"5", "5", 0, "5"},
      {"-0.5", "-5", -1, "-0.5"},
      {"+7", "7", 0, "7"},
      {"0.05", "5", -2, "0.05"},
      {"0.00", "0", -2, "0.00"},
      {"-0", "0", 0, "0"},
      {".5", "5", -1, "0.5"},
      {"5.", "5", 0, "5"},
      {"007.10", "710", -2, "7.10"},
      {"1e3", "1", 3, "1000"},
      {"1.5E-2", "15", -3, "0.015"},
      {"-2.50e+1", "-250", -1, "-25.0"},
      {"123456789012345678901234567890.5", "1234567890123456789012345678905", -1,
       "123456789012345678901234567890.5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto d = Decimal::Parse(c.text);
    // Stops the test before d is dereferenced without a value. The streamed operands are evaluated
    // on failure only, so error() is not read from a good result.
    ASSERT_TRUE(d.has_value()) << d.error().Message();
    EXPECT_EQ(d->Mantissa().get_str(), c.mantissa);
    EXPECT_EQ(d->Exponent(), c.exponent);
    EXPECT_EQ(d->String(), c.plain);
  }
}

// The whole text must be a number: blanks, digit separators, a sign or point without digits and an
// e without digits on either side are refused. The message quotes the input as it came, even when
// empty.
TEST(DecimalParse, BadTextIsAnErrorValue) {
  for (std::string text : {"", " 1", "1 ", "abc", "1.2.3", "--1", "+", ".", "1e", "1e+", "e5",
                           "0x10", "1,5", "1_000", "NaN", "inf"}) {
    SCOPED_TRACE(text);
    auto d = Decimal::Parse(text);
    ASSERT_FALSE(d.has_value());
    EXPECT_EQ(d.error().Message(), "can't convert \"" + text + "\" to decimal");
  }
}

// An exponent beyond a signed 64-bit integer must be reported, not wrapped, and has its own
// message. The accepted range is tested at its lower edge: -1000000 parses, -1000001 does not.
TEST(DecimalParse, HugeExponentIsRefused) {
  auto d = Decimal::Parse("1e99999999999999999999");
  ASSERT_FALSE(d.has_value());
  EXPECT_EQ(d.error().Message(), "exponent out of range in \"1e99999999999999999999\"");
  EXPECT_FALSE(Decimal::Parse("1e-1000001").has_value());
  EXPECT_TRUE(Decimal::Parse("1e-1000000").has_value());
}

TEST(Decimal, Constructors) {
  EXPECT_EQ(Decimal().String(), "0");
  // The smallest int64 has no positive counterpart, so negating it in 64 bits on the way to the
  // mantissa would overflow.
  EXPECT_EQ(Decimal::FromInt(std::numeric_limits<std::int64_t>::min()).String(),
            "-9223372036854775808");
  EXPECT_EQ(Decimal::FromUint(std::numeric_limits<std::uint64_t>::max()).String(),
            "18446744073709551615");
  Decimal d = Decimal::New(-12345, -2);
  EXPECT_EQ(d.String(), "-123.45");
  EXPECT_EQ(d.Exponent(), -2);
}

// The digits are the fewest that read back as the same double, so 0.1 gives 0.1 and not its long
// binary expansion. Values usually written with an exponent still print plainly: 1.5e-7 is 15 ×
// 10^-8, printed as 0.00000015.
TEST(Decimal, FromDoubleGivesTheShortestText) {
  struct Case {
    double v;
    std::string plain;
  };
  for (const Case& c : {Case{0.1, "0.1"}, Case{-2.5, "-2.5"}, Case{100, "100"},
                        Case{1e21, "1000000000000000000000"}, Case{1.5e-7, "0.00000015"}}) {
    SCOPED_TRACE(c.plain);
    auto d = Decimal::FromDouble(c.v);
    ASSERT_TRUE(d.has_value());
    EXPECT_EQ(d->String(), c.plain);
  }
  auto nan = Decimal::FromDouble(std::nan(""));
  ASSERT_FALSE(nan.has_value());
  EXPECT_EQ(nan.error().Message(), "can't convert nan to decimal");
  EXPECT_FALSE(Decimal::FromDouble(std::numeric_limits<double>::infinity()).has_value());
}

TEST(Decimal, ComparesByValue) {
  struct Case {
    const char* a;
    const char* b;
    int cmp;
  };
  // The row 1e-1000 against 0 would come out equal if the comparison went through double, where so
  // small a value underflows to 0.
  const Case cases[] = {
      {"1.50", "1.5", 0},        {"0", "0.000", 0},   {"1e2", "100.0", 0},
      {"-1", "1", -1},           {"0.1", "0.09", 1},  {"-0.1", "-0.09", -1},
      {"12.3449", "12.345", -1}, {"0", "-0.0001", 1}, {"1e-1000", "0", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    EXPECT_EQ(D(c.a).Cmp(D(c.b)), c.cmp);
    // Swapping the sides must flip the sign, and the operators must agree with Cmp.
    EXPECT_EQ(D(c.b).Cmp(D(c.a)), -c.cmp);
    EXPECT_EQ(D(c.a) == D(c.b), c.cmp == 0);
    EXPECT_EQ(D(c.a) < D(c.b), c.cmp < 0);
  }
}

// Sums and differences keep the places of the operand that has more: -1.10 + 1.1 is 0.00. Products
// add the exponents: -110 × 11 = -1210 with exponent -2 + -1 = -3, printed as -1.210. The last row
// goes past 64 bits.
TEST(Decimal, Arithmetic) {
  struct Case {
    const char* a;
    const char* b;
    const char* sum;
    const char* diff;
    const char* product;
  };
  const Case cases[] = {
      {"1.5", "2.25", "3.75", "-0.75", "3.375"},
      {"10", "0.01", "10.01", "9.99", "0.10"},
      {"-1.10", "1.1", "0.00", "-2.20", "-1.210"},
      {"1e2", "1", "101", "99", "100"},
      {"99999999999999999999", "1", "100000000000000000000", "99999999999999999998",
       "99999999999999999999"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.a) + ", " + c.b);
    EXPECT_EQ((D(c.a) + D(c.b)).String(), c.sum);
    EXPECT_EQ((D(c.a) - D(c.b)).String(), c.diff);
    EXPECT_EQ((D(c.a) * D(c.b)).String(), c.product);
  }
  EXPECT_EQ((-D("2.50")).String(), "-2.50");
  EXPECT_EQ(D("-2.50").Abs().String(), "2.50");
}

// The third column is the number of fraction digits wanted. An exact half moves away from zero on
// both sides: 1 / 8 = 0.125 gives 0.13, and -1 / 8 gives -0.13.
TEST(Decimal, DivRoundsHalfAwayFromZero) {
  struct Case {
    const char* a;
    const char* b;
    std::int32_t places;
    const char* q;
  };
  const Case cases[] = {
      {"1", "3", 4, "0.3333"}, {"2", "3", 2, "0.67"},   {"-2", "3", 2, "-0.67"},
      {"1", "8", 2, "0.13"},   {"-1", "8", 2, "-0.13"}, {"12345", "100", 2, "123.45"},
      {"1.5", "0.5", 0, "3"},  {"10", "4", 0, "3"},     {"1", "-4", 1, "-0.3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " / " + c.b);
    auto q = D(c.a).Div(D(c.b), c.places);
    ASSERT_TRUE(q.has_value());
    EXPECT_EQ(q->String(), c.q);
  }
  // A zero divisor counts as zero whatever its places, and must be caught before GMP sees it,
  // because GMP traps on division by zero.
  auto z = D("1").Div(D("0.00"), 2);
  ASSERT_FALSE(z.has_value());
  EXPECT_EQ(z.error().Message(), "division by zero");
}

// The digits stay and the argument is added to the exponent: 1.500 is 1500 × 10^-3, so a shift by
// 1 gives 1500 × 10^-2 = 15.00.
TEST(Decimal, ShiftMovesTheExponent) {
  EXPECT_EQ(D("12.34").Shift(2).String(), "1234");
  EXPECT_EQ(D("1234").Shift(-2).String(), "12.34");
  EXPECT_EQ(D("1.500").Shift(1).String(), "15.00");
  EXPECT_EQ(D("5").Shift(3).String(), "5000");
}

// Rounding looks at the original digits in one step: 12.3449 gives 12.34, while going through
// 12.345 would give 12.35. Missing places are padded with zeros, and negative places round to tens
// or hundreds, so 150 at -2 gives 200.
TEST(Decimal, RoundHalfAwayFromZero) {
  struct Case {
    const char* in;
    std::int32_t places;
    const char* out;
  };
  const Case cases[] = {
      {"12.345", 2, "12.35"},    {"-12.345", 2, "-12.35"}, {"12.3449", 2, "12.34"},
      {"-12.3449", 2, "-12.34"}, {"0.004", 2, "0.00"},     {"0.005", 2, "0.01"},
      {"-0.005", 2, "-0.01"},    {"0.0049999", 2, "0.00"}, {"5", 2, "5.00"},
      {"1.5", 3, "1.500"},       {"2.5", 0, "3"},          {"-2.5", 0, "-3"},
      {"0.49", 0, "0"},          {"9.995", 2, "10.00"},    {"-9.995", 2, "-10.00"},
      {"0.0005", 3, "0.001"},    {"0.00049", 3, "0.000"},  {"1e2", 1, "100.0"},
      {"149", -2, "100"},        {"150", -2, "200"},       {"1e-30", 2, "0.00"},
      {"5e-1000", 0, "0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.in) + " to " + std::to_string(c.places));
    Decimal r = D(c.in).Round(c.places);
    EXPECT_EQ(r.String(), c.out);
    // The text alone can't show this for negative places: 1 with exponent 2 and 100 with exponent
    // 0 both print 100.
    EXPECT_EQ(r.Exponent(), -c.places);
    EXPECT_EQ(D(c.in).StringFixed(c.places), c.out);
  }
}

// Truncate and IntPart cut toward zero, so -7.9 gives -7, and Truncate does not pad.
TEST(Decimal, TruncateRescaleAndIntegerPart) {
  EXPECT_EQ(D("12.349").Truncate(2).String(), "12.34");
  EXPECT_EQ(D("-12.349").Truncate(2).String(), "-12.34");
  EXPECT_EQ(D("1.5").Truncate(3).String(), "1.5");  // fewer places: unchanged
  EXPECT_EQ(D("-7.9").IntPart().String(), "-7");
  EXPECT_EQ(D("0.999").IntPart().String(), "0");
  EXPECT_EQ(D("1e3").IntPart().String(), "1000");
  EXPECT_EQ(D("-7.9").BigInt().get_str(), "-7");
  // Rescale takes the new exponent, not a number of places. It pads or cuts without rounding: 1234
  // at exponent 2 becomes 12 × 10^2 = 1200.
  EXPECT_EQ(D("1.5").Rescale(-3).String(), "1.500");
  EXPECT_EQ(D("1.599").Rescale(-1).String(), "1.5");
  EXPECT_EQ(D("-1.599").Rescale(0).String(), "-1");
  EXPECT_EQ(D("1234").Rescale(2).String(), "1200");
  EXPECT_EQ(D("1.500").Normalized().String(), "1.5");
  EXPECT_EQ(D("2.000").Normalized().String(), "2");
  EXPECT_EQ(D("0.000").Normalized().String(), "0");
  EXPECT_EQ(D("100").Normalized().String(), "100");
}

TEST(Decimal, PlainNotation) {
  struct Case {
    std::int64_t mantissa;
    std::int32_t exponent;
    const char* plain;
  };
  const Case cases[] = {
      {12340, -3, "12.340"}, {5, -2, "0.05"}, {-5, -1, "-0.5"},     {1, 2, "100"},
      {0, 3, "0"},           {0, -2, "0.00"}, {-1, -5, "-0.00001"}, {123, 0, "123"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.plain);
    EXPECT_EQ(Decimal::New(c.mantissa, c.exponent).String(), c.plain);
    EXPECT_EQ(fmt::format("{}", Decimal::New(c.mantissa, c.exponent)), c.plain);
  }
}

// Compared exactly, so the result must be the nearest double. Values too large become infinity
// with their sign, values too small become 0.
TEST(Decimal, ToDouble) {
  EXPECT_EQ(D("0.1").Float64(), 0.1);
  EXPECT_EQ(D("-123.45").Float64(), -123.45);
  EXPECT_EQ(D("1e2").Float64(), 100.0);
  EXPECT_EQ(D("1e400").Float64(), std::numeric_limits<double>::infinity());
  EXPECT_EQ(D("-1e400").Float64(), -std::numeric_limits<double>::infinity());
  EXPECT_EQ(D("1e-400").Float64(), 0.0);
}

TEST(Decimal, ToInt64) {
  struct Case {
    const char* in;
    std::int64_t want;
  };
  for (const Case& c :
       {Case{"12.9", 12}, Case{"-12.9", -12}, Case{"9223372036854775807", INT64_MAX},
        Case{"-9223372036854775808", INT64_MIN}, Case{"1e3", 1000}}) {
    SCOPED_TRACE(c.in);
    auto v = D(c.in).Int64();
    ASSERT_TRUE(v.has_value());
    EXPECT_EQ(*v, c.want);
  }
  auto over = D("9223372036854775808").Int64();
  ASSERT_FALSE(over.has_value());
  EXPECT_EQ(over.error().Message(), "value 9223372036854775808 out of int64 range");
  EXPECT_FALSE(D("-9223372036854775809").Int64().has_value());
  // The integer part decides, not the fraction.
  EXPECT_TRUE(D("9223372036854775807.9").Int64().has_value());
}

TEST(Decimal, ToUint64) {
  auto max = D("18446744073709551615").Uint64();
  ASSERT_TRUE(max.has_value());
  EXPECT_EQ(*max, UINT64_MAX);
  auto neg = D("-1").Uint64();
  ASSERT_FALSE(neg.has_value());
  EXPECT_EQ(neg.error().Message(), "value -1 out of uint64 range");
  EXPECT_FALSE(D("18446744073709551616").Uint64().has_value());
  // Cutting the fraction comes before the range check, so -0.9 becomes 0 and fits an unsigned
  // type.
  EXPECT_EQ(*D("-0.9").Uint64(), 0u);
}

// The integer part is taken modulo 2^64 and read as a signed number: 2^64 - 1 gives -1 and 2^64
// gives 0.
TEST(Decimal, Int64WrappedKeepsTheLow64Bits) {
  EXPECT_EQ(D("-1").Int64Wrapped(), -1);
  EXPECT_EQ(D("18446744073709551615").Int64Wrapped(), -1);
  EXPECT_EQ(D("18446744073709551616").Int64Wrapped(), 0);
  EXPECT_EQ(D("300.7").Int64Wrapped(), 300);
}

TEST(MpzConversions, RoundTripAtTheEdges) {
  // The braces give the small values the type of the limits; a list that mixes int and int64_t
  // would not deduce.
  for (std::int64_t v :
       {INT64_MIN, INT64_MIN + 1, std::int64_t{-1}, std::int64_t{0}, std::int64_t{1}, INT64_MAX}) {
    SCOPED_TRACE(v);
    mpz_class m = MpzFromInt64(v);
    EXPECT_EQ(m.get_str(), std::to_string(v));
    EXPECT_TRUE(MpzFitsInt64(m));
    // MpzLow64 returns the two's complement bits, so the cast back to signed restores negative
    // values too.
    EXPECT_EQ(static_cast<std::int64_t>(MpzLow64(m)), v);
  }
  EXPECT_FALSE(MpzFitsInt64(MpzFromInt64(INT64_MIN) - 1));
  EXPECT_FALSE(MpzFitsInt64(MpzFromInt64(INT64_MAX) + 1));
  EXPECT_TRUE(MpzFitsUint64(MpzFromUint64(UINT64_MAX)));
  EXPECT_FALSE(MpzFitsUint64(MpzFromUint64(UINT64_MAX) + 1));
  EXPECT_FALSE(MpzFitsUint64(mpz_class(-1)));
  EXPECT_EQ(Pow10(20).get_str(), "100000000000000000000");
}

}  // namespace
}  // namespace platform
