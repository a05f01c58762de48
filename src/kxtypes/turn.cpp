#include "kxtypes/turn.h"

#include "platform/json_decode.h"

namespace kxtypes {

std::array<std::uint8_t, 4> TurnReport::CountAsBytes() const {
  auto low = static_cast<std::uint32_t>(Count);
  return {static_cast<std::uint8_t>(low), static_cast<std::uint8_t>(low >> 8),
          static_cast<std::uint8_t>(low >> 16), static_cast<std::uint8_t>(low >> 24)};
}

Money Incassation::Total() const {
  return Income - RetIncome - Outcome + RetOutcome + CorrIncome - CorrRetIncome - CorrOutcome +
         CorrRetOutcome + CashAdd - CashRemove + PrevIncassTotal;
}

}  // namespace kxtypes

fmt::format_context::iterator fmt::formatter<kxtypes::TurnReport>::format(
    const kxtypes::TurnReport& v, fmt::format_context& ctx) const {
  return platform::FormatGoValue(v, plus, ctx);
}

fmt::format_context::iterator fmt::formatter<kxtypes::Incassation>::format(
    const kxtypes::Incassation& v, fmt::format_context& ctx) const {
  return platform::FormatGoValue(v, plus, ctx);
}

fmt::format_context::iterator fmt::formatter<kxtypes::Turn>::format(
    const kxtypes::Turn& v, fmt::format_context& ctx) const {
  return platform::FormatGoValue(v, plus, ctx);
}
