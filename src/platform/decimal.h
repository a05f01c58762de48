#pragma once
// Arbitrary-precision decimal numbers: a big-integer mantissa and a decimal exponent, the value
// being mantissa × 10^exponent. A number keeps the places it was made with: "12.340" is
// 12340 × 10^-3 and prints back as 12.340, while it compares equal to 12.34.
//
// Decimal is a plain value type (copies are independent); it is not synchronised, like any
// other value. Nothing here throws: bad text is an error value.

#include <fmt/format.h>
#include <gmpxx.h>

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/error.h"

namespace platform {

class Decimal {
 public:
  // Exponents that Parse accepts lie within ±kMaxParsedExponent, which keeps the plain text
  // of any parsed number and the exponents of sums and products of them reasonable.
  static constexpr std::int32_t kMaxParsedExponent = 1'000'000;

  // Zero with no places.
  Decimal() = default;
  Decimal(mpz_class mantissa, std::int32_t exponent);

  // value × 10^0.
  static Decimal FromInt(std::int64_t value);
  static Decimal FromUint(std::uint64_t value);
  // mantissa × 10^exponent.
  static Decimal New(std::int64_t mantissa, std::int32_t exponent);
  // Plain ("12.340", "-0.5", "+7", ".5", "5.") or exponent notation ("1e3", "1.5E-2");
  // the places written are kept. Anything else (blanks included) fails with
  // "can't convert %q to decimal"; an exponent beyond ±kMaxParsedExponent fails with
  // "exponent out of range in %q".
  static Result<Decimal> Parse(std::string_view text);
  // The shortest decimal that reads back as `value` ("0.1" for 0.1). NaN and infinities fail
  // with "can't convert %v to decimal".
  static Result<Decimal> FromDouble(double value);

  const mpz_class& Mantissa() const { return mantissa_; }
  std::int32_t Exponent() const { return exponent_; }
  // -1, 0 or 1.
  int Sign() const { return sgn(mantissa_); }
  bool IsZero() const { return Sign() == 0; }
  bool IsNegative() const { return Sign() < 0; }

  // Comparison by value: 1.50 == 1.5.
  int Cmp(const Decimal& other) const;
  friend bool operator==(const Decimal& a, const Decimal& b) { return a.Cmp(b) == 0; }
  friend std::strong_ordering operator<=>(const Decimal& a, const Decimal& b) {
    return a.Cmp(b) <=> 0;
  }

  // Exact arithmetic. A sum carries the larger number of places of the two, a product the
  // sum of their places.
  Decimal operator-() const;
  friend Decimal operator+(const Decimal& a, const Decimal& b);
  friend Decimal operator-(const Decimal& a, const Decimal& b);
  friend Decimal operator*(const Decimal& a, const Decimal& b);
  Decimal Abs() const;
  // a / b rounded half away from zero to `places` places; b == 0 fails with "division by zero".
  Result<Decimal> Div(const Decimal& divisor, std::int32_t places) const;

  // value × 10^n, exact: the mantissa is kept and the exponent moves by n.
  Decimal Shift(std::int32_t n) const;

  // Rounded half away from zero to exactly `places` places (exponent -places): 12.345 gives
  // 12.35, -12.345 gives -12.35, 12.3449 gives 12.34; a number with fewer places is padded
  // (5 gives 5.00). Negative `places` round to tens, hundreds...
  Decimal Round(std::int32_t places) const;
  // Cut toward zero to at most `places` places; a number with fewer places is unchanged.
  Decimal Truncate(std::int32_t places) const;
  // The integer part, cut toward zero (Truncate(0)).
  Decimal IntPart() const { return Truncate(0); }
  // The integer part as a big integer.
  mpz_class BigInt() const;
  // The same value written with exactly `exponent`: padded when that adds places, cut toward
  // zero when it drops some.
  Decimal Rescale(std::int32_t exponent) const;
  // Trailing zeros of the fraction removed (1.500 becomes 1.5, 2.000 becomes 2); numbers
  // without a fraction are unchanged.
  Decimal Normalized() const;

  // Plain notation, never an exponent, keeping the places carried: "12.340", "0.05", "-0.5",
  // "100" (1e2). Zero with places prints them ("0.00").
  std::string String() const;
  // Round(places).String().
  std::string StringFixed(std::int32_t places) const;

  // The nearest double (correctly rounded).
  double Float64() const;
  // The integer part; "value %s out of int64 range" when it does not fit.
  Result<std::int64_t> Int64() const;
  // The integer part; "value %s out of uint64 range" when it does not fit.
  Result<std::uint64_t> Uint64() const;
  // The integer part's low 64 bits in two's complement, for wire forms that carry a signed
  // 64-bit number and cannot report an error.
  std::int64_t Int64Wrapped() const;

 private:
  mpz_class mantissa_{0};
  std::int32_t exponent_ = 0;
};

// Conversions between big integers and 64-bit integers that do not depend on the width of
// `long` (32 bits on the register's ARM board).
mpz_class MpzFromInt64(std::int64_t value);
mpz_class MpzFromUint64(std::uint64_t value);
bool MpzFitsInt64(const mpz_class& value);
bool MpzFitsUint64(const mpz_class& value);
// The low 64 bits of `value` in two's complement.
std::uint64_t MpzLow64(const mpz_class& value);
// 10^n for n >= 0.
mpz_class Pow10(std::uint32_t n);

}  // namespace platform

template <>
struct fmt::formatter<platform::Decimal> : fmt::formatter<std::string_view> {
  auto format(const platform::Decimal& d, fmt::format_context& ctx) const {
    return fmt::formatter<std::string_view>::format(d.String(), ctx);
  }
};
