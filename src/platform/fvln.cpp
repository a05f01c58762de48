/*
 * Encodes a decimal in two steps: FVLNDigitsOf fits it to a place count and 64-bit digits, then
 * FVLNData joins them as bytes.
 */
#include "platform/fvln.h"

#include <limits>

namespace platform {
namespace {

// The decimal-point byte of an FVLN counts at most this many places.
constexpr std::int32_t kMaxFVLNPlaces = std::numeric_limits<std::uint8_t>::max();

}  // namespace

std::vector<std::uint8_t> VariableLengthInt(std::int64_t value) {
  // Unsigned, so the shift brings in zeros and a negative value ends after 8 bytes.
  auto u = static_cast<std::uint64_t>(value);
  std::vector<std::uint8_t> out;
  do {
    out.push_back(static_cast<std::uint8_t>(u));
    u >>= 8;
  } while (u != 0);
  return out;
}

FVLNDigits FVLNDigitsOf(const Decimal& value) {
  Decimal v = value;
  if (v.Exponent() > 0) {
    v = v.Rescale(0);
  } else if (v.Exponent() < -kMaxFVLNPlaces) {
    v = v.Rescale(-kMaxFVLNPlaces);
  }
  FVLNDigits d;
  // The rescaling above leaves the exponent within -255..0, so the cast loses nothing.
  d.Places = static_cast<std::uint8_t>(-v.Exponent());
  d.Digits = static_cast<std::int64_t>(MpzLow64(v.Mantissa()));
  // Equality is by value, so cutting only trailing zeros stays exact.
  d.Exact = MpzFitsInt64(v.Mantissa()) && v == value;
  return d;
}

std::vector<std::uint8_t> FVLNData(const Decimal& value) {
  FVLNDigits d = FVLNDigitsOf(value);
  if (d.Digits == 0) return {0, 0};
  // 12.34 has places 2 and digits 1234 (0x04D2), giving 02 D2 04.
  std::vector<std::uint8_t> data{d.Places};
  std::vector<std::uint8_t> digits = VariableLengthInt(d.Digits);
  data.insert(data.end(), digits.begin(), digits.end());
  return data;
}

}  // namespace platform
