#pragma once
// Sums of money: an unsigned 64-bit count of kopecks (hundredths of a rouble), 12345 being
// 123.45 roubles. A plain value, copied freely.

#include <fmt/format.h>

#include <array>
#include <compare>
#include <cstdint>
#include <string>

#include "platform/decimal.h"
#include "platform/mapping.h"

namespace kxtypes::fixed {

class Money {
 public:
  constexpr Money() = default;
  constexpr explicit Money(std::uint64_t count) : count_(count) {}

  // The count, read as signed 64-bit, times 10^-2: roubles with two places.
  platform::Decimal Decimal() const;
  // Decimal() rounded to exactly two places in plain notation: "123.45", "0.05", "0.00".
  std::string String() const;
  // The count, read as signed 64-bit, divided by 100.
  double Float64() const;
  std::int64_t Int64() const { return static_cast<std::int64_t>(count_); }
  std::uint64_t Uint64() const { return count_; }
  // The count as 8 bytes little-endian, of which the first 5 (or 6).
  std::array<std::uint8_t, 5> To5Byte() const;
  std::array<std::uint8_t, 6> To6Byte() const;

  // Arithmetic on the count, wrapping like unsigned 64-bit numbers.
  friend constexpr Money operator+(Money a, Money b) { return Money(a.count_ + b.count_); }
  friend constexpr Money operator-(Money a, Money b) { return Money(a.count_ - b.count_); }
  constexpr Money& operator+=(Money b) { return *this = *this + b; }
  constexpr Money& operator-=(Money b) { return *this = *this - b; }
  friend constexpr bool operator==(Money, Money) = default;
  friend constexpr std::strong_ordering operator<=>(Money, Money) = default;

 private:
  std::uint64_t count_ = 0;
};

// Roubles to a Money: rounded half away from zero to two places, times 100, cut to the
// integer part (12.345 gives 1235, 12.3449 gives 1234, 0.004 gives 0). A negative amount
// gives the count whose signed reading is that amount (-0.01 gives the count 2^64-1, whose
// Int64() and Decimal() give back -1 and -0.01). Amounts beyond the 64-bit range are
// clamped: below the signed range to its lowest value, above the unsigned range to its highest.
Money NewMoneyFromDecimal(const platform::Decimal& roubles);

}  // namespace kxtypes::fixed

// JSON: the count of kopecks as a number (an unsigned 64-bit integer).
template <>
struct platform::JsonValue<kxtypes::fixed::Money>
    : platform::JsonInteger<kxtypes::fixed::Money, std::uint64_t, &kxtypes::fixed::Money::Uint64> {
  static constexpr std::string_view name = "Money";
};

template <>
struct fmt::formatter<kxtypes::fixed::Money> : fmt::formatter<std::string_view> {
  auto format(const kxtypes::fixed::Money& m, fmt::format_context& ctx) const {
    return fmt::formatter<std::string_view>::format(m.String(), ctx);
  }
};
