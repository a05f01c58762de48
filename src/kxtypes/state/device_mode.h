#pragma once
// The device mode: what the register is doing (after start, turn open or closed, a document
// open, fatal error). A plain value; safe from any thread.

#include <algorithm>
#include <array>
#include <initializer_list>
#include <span>
#include <string_view>

#include "platform/byte_code.h"

namespace kxtypes::state {

// String() is the mode's name; "" for a value that names no mode (5, 7...).
class DeviceMode : public platform::ByteCode<DeviceMode> {
 public:
  using ByteCode::ByteCode;

  static constexpr std::string_view typeName = "DeviceMode";
  static constexpr std::array<platform::ByteName, 12> valueNames{{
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

  // True when this mode equals at least one of `modes`; false for an empty list.
  bool In(std::span<const DeviceMode> modes) const {
    return std::ranges::find(modes, *this) != modes.end();
  }
  bool In(std::initializer_list<DeviceMode> modes) const {
    return In(std::span<const DeviceMode>(modes.begin(), modes.size()));
  }
};

inline constexpr DeviceMode ModeAfterStart{0};
inline constexpr DeviceMode ModeDataOutput{1};
inline constexpr DeviceMode ModeTurnOpen{2};
inline constexpr DeviceMode ModeTurnOver24h{3};
inline constexpr DeviceMode ModeTurnClosed{4};
inline constexpr DeviceMode ModeWaitDateConfirm{6};
// The open-document modes carry 8 in the low four bits and the document kind in the high
// four bits: 0 income, 1 expense, 2 return of income, 3 return of expense, 4 non-fiscal.
inline constexpr DeviceMode ModeDocIncome{8};
inline constexpr DeviceMode ModeDocExpense{24};
inline constexpr DeviceMode ModeDocReturnIncome{40};
inline constexpr DeviceMode ModeDocReturnExpense{56};
inline constexpr DeviceMode ModeDocNonFiscal{72};
inline constexpr DeviceMode ModeFatal{255};

}  // namespace kxtypes::state
