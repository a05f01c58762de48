#pragma once
// Helpers shared by the package's sources; not part of its interface.

#include <gmpxx.h>

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/decimal.h"

namespace kxtypes::fixed::detail {

// `value` clamped to [lo, hi].
template <class T>
T clampTo(const mpz_class& value, T lo, T hi) {
  if (cmp(value, platform::MpzFromInt64(static_cast<std::int64_t>(lo))) < 0) return lo;
  if (cmp(value, platform::MpzFromUint64(static_cast<std::uint64_t>(hi))) > 0) return hi;
  return static_cast<T>(platform::MpzLow64(value));
}

// The integer count of `d` rounded half away from zero to `places` places and scaled by
// 10^places.
inline mpz_class scaledCount(const platform::Decimal& d, std::int32_t places) {
  return d.Round(places).Shift(places).BigInt();
}

}  // namespace kxtypes::fixed::detail
