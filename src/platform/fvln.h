#pragma once
// The digit form of a decimal in the drive's FVLN values: a decimal-point byte p, then the
// digits m as a variable-length little-endian integer, the value being m × 10^-p. The TLV codec
// writes it; the quantity type checks that a quantity fits it. Pure functions, safe from any
// thread.

#include <cstdint>
#include <vector>

#include "platform/decimal.h"

namespace platform {

// The variable-length integer of VLN and FVLN: the 8 little-endian bytes of `value` up to and
// including the most significant non-zero byte; zero keeps one byte, a negative number 8.
std::vector<std::uint8_t> VariableLengthInt(std::int64_t value);

// What an FVLN writes for a decimal: the decimal-point byte and the digits.
struct FVLNDigits {
  std::uint8_t Places = 0;
  std::int64_t Digits = 0;
  // False when the wire form cannot carry the value unchanged: digits outside the signed
  // 64-bit range (only their low 64 bits are written) or more than 255 places that are not
  // all trailing zeros (the value is cut toward zero to 255 places).
  bool Exact = true;
};
// p is the number of places the decimal carries (its negated exponent) and m the value × 10^p.
// A decimal with a positive exponent (1e3) carries no places: it is written as 1000 with p 0.
FVLNDigits FVLNDigitsOf(const Decimal& value);

// The data bytes of an FVLN holding `value` (without the tag and length): the decimal-point
// byte and the digits; zero is written 00 00.
std::vector<std::uint8_t> FVLNData(const Decimal& value);

}  // namespace platform
