#include "kxtypes/fn/fn.h"

#include "platform/json_decode.h"

namespace kxtypes::fn {
namespace {

template <std::size_t N, class T>
std::array<std::uint8_t, N> littleEndian(T v) {
  std::array<std::uint8_t, N> out{};
  for (std::size_t i = 0; i < N; ++i) out[i] = static_cast<std::uint8_t>(v >> (8 * i));
  return out;
}

}  // namespace

std::array<std::uint8_t, 4> FiscalDocNumber::Bytes() const { return littleEndian<4>(v_); }
std::array<std::uint8_t, 4> FiscalSign::Bytes() const { return littleEndian<4>(v_); }
std::array<std::uint8_t, 2> TurnNumber::Bytes() const { return littleEndian<2>(v_); }
std::array<std::uint8_t, 2> DocNumber::Bytes() const { return littleEndian<2>(v_); }

}  // namespace kxtypes::fn

fmt::format_context::iterator fmt::formatter<kxtypes::fn::FiscalReport>::format(
    const kxtypes::fn::FiscalReport& v, fmt::format_context& ctx) const {
  return platform::FormatGoValue(v, plus, ctx);
}

fmt::format_context::iterator fmt::formatter<kxtypes::fn::FNData>::format(
    const kxtypes::fn::FNData& v, fmt::format_context& ctx) const {
  return platform::FormatGoValue(v, plus, ctx);
}
