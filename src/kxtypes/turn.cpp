/*
 * Computes the cash total of a turn and the byte form of a document count, and prints the turn
 * records through one shared formatter, whose plus flag selects the form with field names.
 */
#include "kxtypes/turn.h"

#include "platform/endian.h"
#include "platform/json_decode.h"

namespace kxtypes {

std::array<std::uint8_t, 4> TurnReport::CountAsBytes() const {
  // The cast keeps the count modulo 2^32, so 258 gives 02 01 00 00.
  return platform::LEBytes<4>(static_cast<std::uint32_t>(Count));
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
