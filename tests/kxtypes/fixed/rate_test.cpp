#include "kxtypes/fixed/rate.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>

namespace kxtypes::fixed {
namespace {

platform::Decimal D(std::string_view text) { return platform::Decimal::Parse(text).value(); }

TEST(DiscountMarkupRate, Conversions) {
  struct Case {
    std::int16_t count;
    const char* fraction;
    double percent;
    const char* text;
  };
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
  EXPECT_FALSE(NewDiscountMarkupRateFromDecimal(D("65536.01")).IsValid());
}

TEST(TaxRate, Conversions) {
  struct Case {
    std::uint16_t count;
    const char* fraction;
    const char* text;
  };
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
  EXPECT_EQ(TaxRate(1800).Decimal(), D("0.18"));
}

TEST(Rates, JSONIsTheCount) {
  nlohmann::json d = DiscountMarkupRate(-500);
  EXPECT_EQ(d.dump(), "-500");
  EXPECT_EQ(d.get<DiscountMarkupRate>(), DiscountMarkupRate(-500));
  nlohmann::json t = TaxRate(1800);
  EXPECT_EQ(t.dump(), "1800");
  EXPECT_EQ(t.get<TaxRate>(), TaxRate(1800));
  EXPECT_THROW((void)nlohmann::json(40000).get<DiscountMarkupRate>(), nlohmann::json::out_of_range);
  EXPECT_THROW((void)nlohmann::json(-1).get<TaxRate>(), nlohmann::json::out_of_range);
  EXPECT_THROW((void)nlohmann::json("18").get<TaxRate>(), nlohmann::json::type_error);
}

}  // namespace
}  // namespace kxtypes::fixed
