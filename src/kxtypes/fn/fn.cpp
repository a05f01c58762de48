/*
 * Gives the fiscal counters their little-endian byte forms and prints the two fiscal records
 * through a shared Go-style formatter.
 */
#include "kxtypes/fn/fn.h"

#include "platform/endian.h"
#include "platform/json_decode.h"

namespace kxtypes::fn {

// Number 258 (0x0102) gives the bytes 2, 1, 0, 0.
std::array<std::uint8_t, 4> FiscalDocNumber::Bytes() const { return platform::LEBytes<4>(v_); }
std::array<std::uint8_t, 4> FiscalSign::Bytes() const { return platform::LEBytes<4>(v_); }
std::array<std::uint8_t, 2> TurnNumber::Bytes() const { return platform::LEBytes<2>(v_); }
std::array<std::uint8_t, 2> DocNumber::Bytes() const { return platform::LEBytes<2>(v_); }

}  // namespace kxtypes::fn

fmt::format_context::iterator fmt::formatter<kxtypes::fn::FiscalReport>::format(
    const kxtypes::fn::FiscalReport& v, fmt::format_context& ctx) const {
  // The plus flag comes from the PlusVFormatter base and selects the form with field names.
  return platform::FormatGoValue(v, plus, ctx);
}

fmt::format_context::iterator fmt::formatter<kxtypes::fn::FNData>::format(
    const kxtypes::fn::FNData& v, fmt::format_context& ctx) const {
  return platform::FormatGoValue(v, plus, ctx);
}
