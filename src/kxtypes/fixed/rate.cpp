/*
 * Turns rate counts into fractions, percentages and text, and percent decimals into discount
 * counts.
 */
#include "kxtypes/fixed/rate.h"

#include <limits>

#include "kxtypes/fixed/fixed_detail.h"

namespace kxtypes::fixed {

platform::Decimal DiscountMarkupRate::Decimal() const { return platform::Decimal::New(count_, -4); }

double DiscountMarkupRate::Float64() const { return static_cast<double>(count_) / 100; }

// Shift(2) takes the fraction back to percent: count -500 is -0.05, then -5, then "-5.00%".
std::string DiscountMarkupRate::String() const { return Decimal().Shift(2).StringFixed(2) + "%"; }

DiscountMarkupRate NewDiscountMarkupRateFromDecimal(const platform::Decimal& percent) {
  // 400 percent scales to 40000, which is clamped to 32767 instead of wrapping to a negative rate.
  return DiscountMarkupRate(detail::clampTo<std::int16_t>(
      detail::scaledCount(percent, 2), std::numeric_limits<std::int16_t>::min(),
      std::numeric_limits<std::int16_t>::max()));
}

platform::Decimal TaxRate::Decimal() const { return platform::Decimal::New(count_, -4); }

std::string TaxRate::String() const { return Decimal().Shift(2).StringFixed(2) + "%"; }

}  // namespace kxtypes::fixed
