/*
 * Checks Quantity, which keeps a decimal exactly as given, and OldStyleQty, a signed count of
 * thousandths derived from it. A negative decimal is refused when a Quantity is made, whether
 * directly or from JSON. Too many digits or places are not refused there, only reported by
 * IsValid. Rounding and clamping happen on the way to OldStyleQty, so the decimal inside the
 * Quantity stays untouched.
 */
#include "kxtypes/fixed/quantity.h"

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

// Only for text that makes a Quantity. Tests of refused values call NewQuantityFromDecimal
// themselves to look at the error.
Quantity Q(std::string_view text) { return NewQuantityFromDecimal(D(text)).value(); }

TEST(Quantity, KeepsTheDecimalUnchanged) {
  Quantity q = Q("1.500");
  EXPECT_EQ(q.Decimal().Mantissa(), 1500);
  EXPECT_EQ(q.Decimal().Exponent(), -3);
}

TEST(Quantity, Conversions) {
  struct Case {
    const char* in;
    const char* text;
    std::int64_t old;
    double f;
  };
  // Text drops trailing zeros, while the old count is rounded to thousandths with halves going up:
  // 0.0005 is 0.5 of a thousandth and gives 1, 0.00049 gives 0, and 12.3456 gives 12346.
  const Case cases[] = {
      {"1.500", "1.5", 1500, 1.5},
      {"2", "2", 2000, 2.0},
      {"2.000", "2", 2000, 2.0},
      {"0.125", "0.125", 125, 0.125},
      {"0.0005", "0.0005", 1, 0.0005},
      {"0.00049", "0.00049", 0, 0.00049},
      {"0", "0", 0, 0.0},
      {"0.000", "0", 0, 0.0},
      {"1e3", "1000", 1000000, 1000.0},
      {"12.3456", "12.3456", 12346, 12.3456},
      {"10.10", "10.1", 10100, 10.1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    Quantity q = Q(c.in);
    EXPECT_EQ(q.String(), c.text);
    EXPECT_EQ(fmt::format("{}", q), c.text);
    EXPECT_EQ(q.OldStyleQty(), OldStyleQty(c.old));
    EXPECT_DOUBLE_EQ(q.Float64(), c.f);
  }
}

TEST(Quantity, OldStyleQtyClampsToTheSignedRange) {
  // 1e30 is 1e33 thousandths, far above 64 bits, so the largest signed count is returned instead
  // of a wrapped one.
  EXPECT_EQ(Q("1e30").OldStyleQty().Int64(), std::numeric_limits<std::int64_t>::max());
}

TEST(Quantity, To5Byte) {
  // The bytes are those of the thousandths, lowest first: 1500 is 0x05DC.
  EXPECT_THAT(Q("1.500").To5Byte(), ElementsAre(0xDC, 0x05, 0x00, 0x00, 0x00));
  // 1234567.8895 is 1234567889.5 thousandths, rounded to 1234567890 before the bytes are taken.
  EXPECT_THAT(Q("1234567.8895").To5Byte(), ElementsAre(0xD2, 0x02, 0x96, 0x49, 0x00));
}

TEST(Quantity, ZeroAndNegative) {
  auto zero = NewQuantityFromDecimal(D("0"));
  ASSERT_TRUE(zero.has_value());
  EXPECT_TRUE(zero->IsZero());
  EXPECT_TRUE(Q("0.000").IsZero());
  EXPECT_FALSE(Q("0.001").IsZero());
  // A default Quantity is a usable zero.
  EXPECT_TRUE(Quantity().IsZero());
  auto neg = NewQuantityFromDecimal(D("-0.001"));
  ASSERT_FALSE(neg.has_value());
  EXPECT_EQ(neg.error().Message(), "quantity (decimal) must be greater than 0");
}

TEST(Quantity, IsValidWhenTheFVLNFormFitsTwelveBytes) {
  struct Case {
    platform::Decimal d;
    bool valid;
  };
  // Validity depends on the mantissa and the number of places, not on the size of the value.
  // Moving the decimal point in 72057594037927935 changes nothing, yet 1 written with 20 zeros has
  // the mantissa 10^20 and is too long.
  const Case cases[] = {
      {D("1.5"), true},
      {D("0"), true},
      // 7 digit bytes: 2^56 - 1 is the largest mantissa.
      {D("72057594037927935"), true},
      {D("72057594037927936"), false},
      {D("7205759403792.7935"), true},
      {D("7205759403792.7936"), false},
      // The places count too: 1.000...0 with 20 zeros needs 9 digit bytes.
      {D("1.00000000000000000000"), false},
      // Carried exactly with 255 places.
      {platform::Decimal(mpz_class(1), -255), true},
      // More places than the decimal-point byte holds.
      {platform::Decimal(mpz_class(1), -256), false},
      // Beyond 64 bits: the wire would wrap to a small number; still invalid.
      {D("18446744073709551616"), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.d.String());
    // Making the Quantity succeeds for the invalid rows too, so a caller has to ask IsValid
    // separately.
    EXPECT_EQ(NewQuantityFromDecimal(c.d).value().IsValid(), c.valid);
  }
}

TEST(Quantity, ComparesByValue) {
  // The mantissas differ, 15 and 1500, but the values are equal, so equality does not show that
  // the places were kept.
  EXPECT_EQ(Q("1.5"), Q("1.500"));
  EXPECT_LT(Q("1.4999"), Q("1.5"));
}

TEST(Quantity, JSONKeepsThePlaces) {
  std::string j = platform::EncodeJSON(Q("1.500"));
  // Written as a string with its zeros, unlike String(), which would give 1.5. Reading takes a
  // string or a plain number.
  EXPECT_EQ(j, "\"1.500\"");
  Quantity back = platform::FromJSON<Quantity>(j).value();
  EXPECT_EQ(back.Decimal().Exponent(), -3);
  EXPECT_EQ(back.Decimal().String(), "1.500");
  EXPECT_EQ(platform::FromJSON<Quantity>("2")->Decimal().String(), "2");
  EXPECT_EQ(platform::FromJSON<Quantity>("0.25")->Decimal().String(), "0.25");
  struct Bad {
    const char* text;
    const char* what;
  };
  // Text that is no decimal, a negative value and a wrong JSON type each have their own message.
  const Bad bad[] = {
      {"\"abc\"", "can't convert \"abc\" to decimal"},
      {"\"-1.5\"", "quantity (decimal) must be greater than 0"},
      {"-2", "quantity (decimal) must be greater than 0"},
      {"[]", "json: cannot unmarshal array into value of type Quantity"},
  };
  for (const auto& b : bad) {
    SCOPED_TRACE(b.text);
    auto r = platform::FromJSON<Quantity>(b.text);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().Message(), b.what);
  }
}

TEST(OldStyleQty, ZeroCountAndJSON) {
  EXPECT_TRUE(OldStyleQty().IsZero());
  EXPECT_TRUE(OldStyleQty(0).IsZero());
  // Unlike Quantity, the old count may be negative.
  EXPECT_FALSE(OldStyleQty(-1).IsZero());
  std::string j = platform::EncodeJSON(OldStyleQty(-1500));
  EXPECT_EQ(j, "-1500");
  EXPECT_EQ(platform::FromJSON<OldStyleQty>(j), OldStyleQty(-1500));
}

}  // namespace
}  // namespace kxtypes::fixed
