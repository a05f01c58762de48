/*
 * Maps device mode bytes to their display names through a constant table and tests a mode for
 * membership in a list.
 */
#include "kxtypes/state/device_mode.h"

#include <algorithm>
#include <array>
#include <utility>

namespace kxtypes::state {
namespace {

// Built at compile time, read-only afterwards.
constexpr std::array<std::pair<std::uint8_t, std::string_view>, 12> modeNames{{
    {0, "ПОСЛЕ СТАРТА"},
    {1, "ВЫДАЧА ДАННЫХ"},
    {2, "СМЕНА ОТКРЫТА"},
    {3, "СМЕНА ОТКРЫТА БОЛЕЕ 24 ЧАСОВ"},
    {4, "СМЕНА ЗАКРЫТА"},
    {6, "ОЖИДАНИЕ ПОДТВЕРЖДЕНИЯ ДАТЫ"},
    {8, "ОТКРЫТ ДОКУМЕНТ ПРИХОДА"},
    {24, "ОТКРЫТ ДОКУМЕНТ РАСХОДА"},
    {40, "ОТКРЫТ ДОКУМЕНТ ВОЗВРАТА ПРИХОДА"},
    {56, "ОТКРЫТ ДОКУМЕНТ ВОЗВРАТА РАСХОДА"},
    {72, "ОТКРЫТ НЕВИСКАЛЬНЫЙ ДОКУМЕНТ"},
    {255, "ФАТАЛЬНАЯ ОШИБКА УСТРОЙСТВА"},
}};

}  // namespace

// Scans by value because the codes have gaps and cannot serve as indexes: 24 finds the eighth
// entry, while 5 matches nothing and yields an empty view. The returned view refers to a string
// literal, so it stays valid.
std::string_view DeviceMode::String() const {
  for (const auto& [value, name] : modeNames) {
    if (value == v_) return name;
  }
  return {};
}

bool DeviceMode::In(std::span<const DeviceMode> modes) const {
  return std::ranges::find(modes, *this) != modes.end();
}

}  // namespace kxtypes::state
