#pragma once
// Rates in hundredths of a percent: DiscountMarkupRate (signed, 1234 is 12.34 %, -500 is
// -5 %) and TaxRate (unsigned, 1800 is 18 %). Plain values, copied freely.

#include <fmt/format.h>

#include <compare>
#include <cstdint>
#include <string>

#include "platform/decimal.h"
#include "platform/mapping.h"

namespace kxtypes::fixed {

class DiscountMarkupRate {
 public:
  constexpr DiscountMarkupRate() = default;
  constexpr explicit DiscountMarkupRate(std::int16_t count) : count_(count) {}

  constexpr std::int16_t Int16() const { return count_; }
  // -9999 to 9999 inclusive: at most 99.99 % either way.
  constexpr bool IsValid() const { return count_ >= -9999 && count_ <= 9999; }
  // The rate as a fraction: the count times 10^-4 (1234 gives 0.1234).
  platform::Decimal Decimal() const;
  // The rate in percent: the count divided by 100 (1234 gives 12.34).
  double Float64() const;
  // Decimal() times 100 with exactly two places, then "%": "12.34%", "-5.00%".
  std::string String() const;

  friend constexpr bool operator==(DiscountMarkupRate, DiscountMarkupRate) = default;
  friend constexpr std::strong_ordering operator<=>(DiscountMarkupRate,
                                                    DiscountMarkupRate) = default;

 private:
  std::int16_t count_ = 0;
};

// A percentage to a rate: rounded half away from zero to two places, times 100, cut to the
// integer part (12.345 gives 1235). A count outside the 16-bit range is clamped to it, which
// IsValid() then refuses.
DiscountMarkupRate NewDiscountMarkupRateFromDecimal(const platform::Decimal& percent);

class TaxRate {
 public:
  constexpr TaxRate() = default;
  constexpr explicit TaxRate(std::uint16_t count) : count_(count) {}

  constexpr std::uint16_t Uint16() const { return count_; }
  // The count times 10^-4 (1800 gives 0.18).
  platform::Decimal Decimal() const;
  // Decimal() times 100 with exactly two places, then "%": "18.00%".
  std::string String() const;

  friend constexpr bool operator==(TaxRate, TaxRate) = default;
  friend constexpr std::strong_ordering operator<=>(TaxRate, TaxRate) = default;

 private:
  std::uint16_t count_ = 0;
};

}  // namespace kxtypes::fixed

// JSON forms: the count as a number, range-checked when read.
template <>
struct platform::JsonValue<kxtypes::fixed::DiscountMarkupRate>
    : platform::JsonInteger<kxtypes::fixed::DiscountMarkupRate, std::int16_t,
                            &kxtypes::fixed::DiscountMarkupRate::Int16> {
  static constexpr std::string_view name = "DiscountMarkupRate";
};
template <>
struct platform::JsonValue<kxtypes::fixed::TaxRate>
    : platform::JsonInteger<kxtypes::fixed::TaxRate, std::uint16_t,
                            &kxtypes::fixed::TaxRate::Uint16> {
  static constexpr std::string_view name = "TaxRate";
};

template <>
struct fmt::formatter<kxtypes::fixed::DiscountMarkupRate> : fmt::formatter<std::string_view> {
  auto format(const kxtypes::fixed::DiscountMarkupRate& r, fmt::format_context& ctx) const {
    return fmt::formatter<std::string_view>::format(r.String(), ctx);
  }
};

template <>
struct fmt::formatter<kxtypes::fixed::TaxRate> : fmt::formatter<std::string_view> {
  auto format(const kxtypes::fixed::TaxRate& r, fmt::format_context& ctx) const {
    return fmt::formatter<std::string_view>::format(r.String(), ctx);
  }
};
