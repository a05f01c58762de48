#include "kxtypes/fixed/quantity.h"

#include <limits>

#include "kxtypes/fixed/fixed_detail.h"
#include "platform/fvln.h"

namespace kxtypes::fixed {

std::string Quantity::String() const { return value.Normalized().String(); }

double Quantity::Float64() const { return value.Float64(); }

OldStyleQty Quantity::OldStyleQty() const {
  return ::kxtypes::fixed::OldStyleQty(detail::clampTo<std::int64_t>(
      detail::scaledCount(value, 3), std::numeric_limits<std::int64_t>::min(),
      std::numeric_limits<std::int64_t>::max()));
}

std::array<std::uint8_t, 5> Quantity::To5Byte() const {
  return detail::leBytes<5>(static_cast<std::uint64_t>(OldStyleQty().Int64()));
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

void to_json(nlohmann::json& j, const Quantity& q) { j = q.Decimal().String(); }

void from_json(const nlohmann::json& j, Quantity& q) {
  platform::Result<platform::Decimal> d;
  if (j.is_string()) {
    d = platform::Decimal::Parse(j.get<std::string>());
  } else if (j.is_number_integer()) {
    d = j.is_number_unsigned() ? platform::Decimal::FromUint(j.get<std::uint64_t>())
                               : platform::Decimal::FromInt(j.get<std::int64_t>());
  } else if (j.is_number_float()) {
    d = platform::Decimal::FromDouble(j.get<double>());
  } else {
    throw nlohmann::json::type_error::create(
        302, std::string("type must be a string or a number for Quantity, but is ") + j.type_name(),
        &j);
  }
  if (!d) throw nlohmann::json::other_error::create(501, d.error().Message(), &j);
  auto r = NewQuantityFromDecimal(*d);
  if (!r) throw nlohmann::json::other_error::create(501, r.error().Message(), &j);
  q = *r;
}

void to_json(nlohmann::json& j, const OldStyleQty& q) { j = q.Int64(); }

void from_json(const nlohmann::json& j, OldStyleQty& q) {
  q = OldStyleQty(detail::jsonInteger<std::int64_t>(j, "OldStyleQty"));
}

}  // namespace kxtypes::fixed
