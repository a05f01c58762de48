#pragma once
// A decimal written as its text, for the tables of cases.

#include <string_view>

#include "platform/decimal.h"

namespace kxtypes::fixed::testing {

inline platform::Decimal D(std::string_view text) { return platform::Decimal::Parse(text).value(); }

}  // namespace kxtypes::fixed::testing
