/*
 * Derives the text, thousandths, byte and JSON forms of a quantity from the one decimal it keeps.
 * JSON input of either kind, string or number, ends in NewQuantityFromDecimal, so the ban on
 * negative values holds there too.
 */
#include "kxtypes/fixed/quantity.h"

#include <limits>

#include "kxtypes/fixed/fixed_detail.h"
#include "platform/endian.h"
#include "platform/fvln.h"
#include "platform/json_decode.h"

namespace kxtypes::fixed {

std::string Quantity::String() const { return value.Normalized().String(); }

double Quantity::Float64() const { return value.Float64(); }

OldStyleQty Quantity::OldStyleQty() const {
  // The clamp comes after scaling, so the limits apply to thousandths: 1.2345 rounds to 1.235 and
  // gives 1235.
  return ::kxtypes::fixed::OldStyleQty(detail::clampTo<std::int64_t>(
      detail::scaledCount(value, 3), std::numeric_limits<std::int64_t>::min(),
      std::numeric_limits<std::int64_t>::max()));
}

std::array<std::uint8_t, 5> Quantity::To5Byte() const {
  // Five bytes hold counts below 2^40, which is a little under 1.1 billion whole units.
  return platform::LEBytes<5>(static_cast<std::uint64_t>(OldStyleQty().Int64()));
}

bool Quantity::IsValid() const {
  // Tag and length (4 bytes), decimal-point byte and at most 7 bytes of digits.
  constexpr std::size_t kMaxEncoded = 12;
  if (!platform::FVLNDigitsOf(value).Exact) return false;
  return 4 + platform::FVLNData(value).size() <= kMaxEncoded;
}

platform::Result<Quantity> NewQuantityFromDecimal(const platform::Decimal& d) {
  if (d.IsNegative()) return platform::Fail("quantity (decimal) must be greater than 0");
  return Quantity(d);
}

}  // namespace kxtypes::fixed

void platform::JsonValue<kxtypes::fixed::Quantity>::Encode(const kxtypes::fixed::Quantity& q,
                                                           platform::Json& j) {
  // Writes the kept decimal instead of String(), which would strip trailing zeros and lose the
  // places of "1.500".
  j = q.Decimal().String();
}

bool platform::JsonValue<kxtypes::fixed::Quantity>::Decode(const platform::Json& j,
                                                           kxtypes::fixed::Quantity& q,
                                                           platform::JsonContext& ctx) {
  platform::Result<platform::Decimal> d;
  if (j.is_string()) {
    d = platform::Decimal::Parse(j.get_ref<const std::string&>());
  } else if (j.is_number_unsigned()) {
    // The unsigned test must come first: is_number_integer() is also true for unsigned numbers,
    // and those above 2^63-1 do not fit the signed branch.
    d = platform::Decimal::FromUint(j.get<std::uint64_t>());
  } else if (j.is_number_integer()) {
    d = platform::Decimal::FromInt(j.get<std::int64_t>());
  } else if (j.is_number_float()) {
    d = platform::Decimal::FromDouble(j.get<double>());
  } else {
    ctx.TypeError(j, name);
    return false;
  }
  if (!d) {
    ctx.Fail(d.error().Message());
    return false;
  }
  auto r = kxtypes::fixed::NewQuantityFromDecimal(*d);
  if (!r) {
    ctx.Fail(r.error().Message());
    return false;
  }
  // Assigned only after both checks, so a failed read leaves q as it was.
  q = *r;
  return true;
}
