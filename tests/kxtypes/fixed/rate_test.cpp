/*
 * Checks the two rate types, both counts of hundredths of a percent: DiscountMarkupRate is signed
 * 16-bit, TaxRate unsigned. The same count is shown on two scales, as a fraction by Decimal and as
 * a percentage by the text. JSON carries the bare count. A percentage that does not fit a
 * DiscountMarkupRate is clamped, and IsValid then refuses the result.
 */
#include "kxtypes/fixed/rate.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "decimal_text.h"
#include "platform/json_decode.h"

namespace kxtypes::fixed {
namespace {

using testing::D;

TEST(DiscountMarkupRate, Conversions) {
  struct Case {
    std::int16_t count;
    const char* fraction;
    double percent;
    const char* text;
  };
  // Count 1234 is the fraction 0.1234 but 12.34 from Float64, a factor of 100 apart. The row with
  // -50 checks that the sign survives when the whole part is zero.
  const Case cases[] = {
      {1234, "0.1234", 12.34, "12.34%"}, {-500, "-0.0500", -5.0, "-5.00%"},
      {-50, "-0.0050", -0.5, "-0.50%"},  {0, "0.0000", 0.0, "0.00%"},
      {9999, "0.9999", 99.99, "99.99%"}, {1, "0.0001", 0.01, "0.01%"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    DiscountMarkupRate r(c.count);
    EXPECT_EQ(r.Decimal().String(), c.fraction);
    EXPECT_EQ(r.Decimal().Exponent(), -4);
    EXPECT_DOUBLE_EQ(r.Float64(), c.percent);
    EXPECT_EQ(r.String(), c.text);
    EXPECT_EQ(fmt::format("{}", r), c.text);
  }
}

TEST(DiscountMarkupRate, IsValidWithin9999EitherWay) {
  struct Case {
    std::int16_t count;
    bool valid;
  };
  // The limit is narrower than the type: 10000, a full 100%, can be stored but is not valid in
  // either direction.
  for (const Case& c : {Case{9999, true}, Case{-9999, true}, Case{0, true}, Case{10000, false},
                        Case{-10000, false}, Case{32767, false}, Case{-32768, false}}) {
    SCOPED_TRACE(c.count);
    EXPECT_EQ(DiscountMarkupRate(c.count).IsValid(), c.valid);
  }
}

TEST(DiscountMarkupRate, FromDecimalPercentage) {
  struct Case {
    const char* percent;
    std::int16_t count;
  };
  // The input is a percentage, not the fraction that Decimal returns: feeding 0.1234 back in would
  // give count 12, not 1234. Halves round away from zero, so 12.345 gives 1235 and -12.345 gives
  // -1235.
  const Case cases[] = {
      {"12.345", 1235},
      {"12.3449", 1234},
      {"-12.345", -1235},
      {"-5", -500},
      {"0.004", 0},
      {"99.99", 9999},
      {"100", 10000},
      // Outside 16 bits: clamped, and so refused by IsValid.
      {"1000", 32767},
      {"-1000", -32768},
      {"65536.01", 32767},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.percent);
    EXPECT_EQ(NewDiscountMarkupRateFromDecimal(D(c.percent)).Int16(), c.count);
  }
  // 65536.01 is count 6553601, which cut to 16 bits would be 1, a valid rate. Clamping to 32767
  // keeps it recognisable as out of range.
  EXPECT_FALSE(NewDiscountMarkupRateFromDecimal(D("65536.01")).IsValid());
}

TEST(TaxRate, Conversions) {
  struct Case {
    std::uint16_t count;
    const char* fraction;
    const char* text;
  };
  // The last row is the largest 16-bit count; being unsigned, it reads as 655.35% and not as a
  // negative rate.
  const Case cases[] = {
      {1800, "0.1800", "18.00%"}, {1000, "0.1000", "10.00%"},   {0, "0.0000", "0.00%"},
      {2000, "0.2000", "20.00%"}, {65535, "6.5535", "655.35%"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    TaxRate r(c.count);
    EXPECT_EQ(r.Decimal().String(), c.fraction);
    EXPECT_EQ(r.String(), c.text);
    EXPECT_EQ(fmt::format("{}", r), c.text);
  }
  // Decimals compare by value, so 0.1800 with four places equals 0.18.
  EXPECT_EQ(TaxRate(1800).Decimal(), D("0.18"));
}

TEST(Rates, JSONIsTheCount) {
  std::string d = platform::EncodeJSON(DiscountMarkupRate(-500));
  EXPECT_EQ(d, "-500");
  EXPECT_EQ(platform::FromJSON<DiscountMarkupRate>(d), DiscountMarkupRate(-500));
  std::string t = platform::EncodeJSON(TaxRate(1800));
  EXPECT_EQ(t, "1800");
  EXPECT_EQ(platform::FromJSON<TaxRate>(t), TaxRate(1800));
  // 40000 would fit TaxRate but exceeds 32767. JSON input out of range is an error here, not
  // clamped as a decimal percentage is.
  EXPECT_EQ(platform::FromJSON<DiscountMarkupRate>("40000").error().Message(),
            "json: cannot unmarshal number into value of type DiscountMarkupRate (out of range)");
  EXPECT_EQ(platform::FromJSON<TaxRate>("-1").error().Message(),
            "json: cannot unmarshal number into value of type TaxRate (out of range)");
  EXPECT_EQ(platform::FromJSON<TaxRate>("\"18\"").error().Message(),
            "json: cannot unmarshal string into value of type TaxRate");
}

}  // namespace
}  // namespace kxtypes::fixed
