#pragma once
// Quantities of goods (pieces, kilograms and the like): Quantity keeps a decimal with any
// number of places unchanged; OldStyleQty is the older form, a signed count of thousandths
// (1500 is 1.5). Plain values, copied freely.

#include <fmt/format.h>

#include <array>
#include <compare>
#include <cstdint>
#include <string>
#include <utility>

#include "platform/decimal.h"
#include "platform/error.h"
#include "platform/mapping.h"

namespace kxtypes::fixed {

class OldStyleQty {
 public:
  constexpr OldStyleQty() = default;
  constexpr explicit OldStyleQty(std::int64_t count) : count_(count) {}

  constexpr std::int64_t Int64() const { return count_; }
  constexpr bool IsZero() const { return count_ == 0; }

  friend constexpr bool operator==(OldStyleQty, OldStyleQty) = default;
  friend constexpr std::strong_ordering operator<=>(OldStyleQty, OldStyleQty) = default;

 private:
  std::int64_t count_ = 0;
};

class Quantity {
 public:
  // Zero.
  Quantity() = default;

  // The kept decimal, mantissa and exponent as given.
  platform::Decimal Decimal() const { return value; }
  // Plain notation without trailing zeros of the fraction, nor the point when no fraction
  // remains: "1.5", "2", "0.125".
  std::string String() const;
  // The nearest double.
  double Float64() const;
  // Rounded half away from zero to three places, times 1000, cut to the integer part
  // (0.0005 gives 1, 0.00049 gives 0). Clamped to the signed 64-bit range.
  ::kxtypes::fixed::OldStyleQty OldStyleQty() const;
  // OldStyleQty() as 8 bytes little-endian, of which the first 5.
  std::array<std::uint8_t, 5> To5Byte() const;
  bool IsZero() const { return value.IsZero(); }
  // The FVLN form of the decimal carries it exactly and takes at most 12 bytes with its
  // 4-byte header (at most 8 bytes of value).
  bool IsValid() const;

  // By value: 1.5 equals 1.500.
  friend bool operator==(const Quantity& a, const Quantity& b) { return a.value == b.value; }
  friend std::strong_ordering operator<=>(const Quantity& a, const Quantity& b) {
    return a.value <=> b.value;
  }

 private:
  explicit Quantity(platform::Decimal v) : value(std::move(v)) {}
  friend platform::Result<Quantity> NewQuantityFromDecimal(const platform::Decimal& d);

  platform::Decimal value;
};

// Keeps `d` unchanged; a negative one fails with "quantity (decimal) must be greater than 0".
// Zero is accepted.
platform::Result<Quantity> NewQuantityFromDecimal(const platform::Decimal& d);

}  // namespace kxtypes::fixed

// JSON form of a Quantity: its decimal in plain notation as a string, keeping the places
// ("1.500"). Read back from such a string or from a number. Errors: a text that is not a
// decimal (the decimal parser's message), a negative value (NewQuantityFromDecimal's), a JSON
// value of another kind ("json: cannot unmarshal array into ... of type Quantity").
template <>
struct platform::JsonValue<kxtypes::fixed::Quantity> {
  static constexpr std::string_view name = "Quantity";
  static void Encode(const kxtypes::fixed::Quantity& q, platform::Json& j);
  static bool Decode(const platform::Json& j, kxtypes::fixed::Quantity& q,
                     platform::JsonContext& ctx);
};
// JSON form of an OldStyleQty: the count as a number.
template <>
struct platform::JsonValue<kxtypes::fixed::OldStyleQty>
    : platform::JsonInteger<kxtypes::fixed::OldStyleQty, std::int64_t,
                            &kxtypes::fixed::OldStyleQty::Int64> {
  static constexpr std::string_view name = "OldStyleQty";
};

template <>
struct fmt::formatter<kxtypes::fixed::Quantity> : fmt::formatter<std::string_view> {
  auto format(const kxtypes::fixed::Quantity& q, fmt::format_context& ctx) const {
    return fmt::formatter<std::string_view>::format(q.String(), ctx);
  }
};
