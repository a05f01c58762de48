/*
 * Converts kopeck counts to decimal, text, double and byte forms, and rouble amounts back to
 * counts. Text and double forms read the count as signed, so 2^64-1 prints as "-0.01", while the
 * byte forms take the raw unsigned count.
 */
#include "kxtypes/fixed/money.h"

#include <limits>

#include "kxtypes/fixed/fixed_detail.h"
#include "platform/endian.h"

namespace kxtypes::fixed {

platform::Decimal Money::Decimal() const { return platform::Decimal::New(Int64(), -2); }

std::string Money::String() const { return Decimal().StringFixed(2); }

double Money::Float64() const { return static_cast<double>(Int64()) / 100; }

std::array<std::uint8_t, 5> Money::To5Byte() const { return platform::LEBytes<5>(count_); }

std::array<std::uint8_t, 6> Money::To6Byte() const { return platform::LEBytes<6>(count_); }

Money NewMoneyFromDecimal(const platform::Decimal& roubles) {
  mpz_class count = detail::scaledCount(roubles, 2);
  // The sign is tested after rounding: -0.004 has already become 0 here and takes the unsigned
  // path.
  if (sgn(count) < 0) {
    // Two's complement of the signed reading, clamped to the signed range.
    auto s = detail::clampTo<std::int64_t>(count, std::numeric_limits<std::int64_t>::min(), 0);
    return Money(static_cast<std::uint64_t>(s));
  }
  return Money(detail::clampTo<std::uint64_t>(count, 0, std::numeric_limits<std::uint64_t>::max()));
}

}  // namespace kxtypes::fixed
