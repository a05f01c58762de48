#pragma once
// The bit sets of the registration parameters: tax systems, work modes, extended work modes
// and agent modes. Bit 0 is the least significant. Plain values; safe from any thread. JSON:
// each bit set is its byte as a number; TaxMode, WorkMode and ExtWorkMode print their
// String(), AgentModes its number.

#include <array>
#include <string_view>

#include "platform/byte_code.h"

namespace kxtypes::regparm {

// Tax systems. String() gives the names of the set bits 0 to 5 in bit order joined with ","
// (no spaces); "" when none.
class TaxMode : public platform::ByteCode<TaxMode> {
 public:
  using ByteCode::ByteCode;
  static constexpr std::string_view typeName = "TaxMode";
  static constexpr std::array<std::string_view, 6> bitNames{
      "ОСН", "УСН ДОХОД", "УСН ДОХОД - РАСХОД", "ЕНВД", "ЕСН", "ПАТЕНТ"};
  static constexpr std::string_view bitSeparator = ",";

  constexpr unsigned Uint() const { return Byte(); }
  // For a document's tax mode (this value): exactly one bit set and, when
  // `againstRegistration`, that tax system is among the `registered` ones. Logs at debug.
  bool IsValid(TaxMode registered, bool againstRegistration) const;
};

// Work modes. String() gives the names of the set bits 0 to 5 in bit order separated by one
// space.
class WorkMode : public platform::ByteCode<WorkMode> {
 public:
  using ByteCode::ByteCode;
  static constexpr std::string_view typeName = "WorkMode";
  static constexpr std::array<std::string_view, 6> bitNames{"ШИФР", "АВТОН", "АВТОМ",
                                                            "У",    "БСО",   "ИНТ"};
  static constexpr std::string_view bitSeparator = " ";

  constexpr unsigned Uint() const { return Byte(); }
  constexpr bool IsSecure() const { return (Byte() & 0x01) != 0; }
  constexpr bool IsOffline() const { return (Byte() & 0x02) != 0; }
  constexpr bool IsOnline() const { return (Byte() & 0x02) == 0; }
  constexpr bool IsAutomat() const { return (Byte() & 0x04) != 0; }
  // Receipts rather than strict-reporting forms: bit 4 clear.
  constexpr bool IsCheck() const { return (Byte() & 0x10) == 0; }
  constexpr bool IsInternet() const { return (Byte() & 0x20) != 0; }
};

// Extended work modes. String() gives the names of the set bits 0 to 3 in bit order separated
// by one space.
class ExtWorkMode : public platform::ByteCode<ExtWorkMode> {
 public:
  using ByteCode::ByteCode;
  static constexpr std::string_view typeName = "ExtWorkMode";
  static constexpr std::array<std::string_view, 4> bitNames{"Подкацизный товар", "Азартные игры",
                                                            "Лотерея", "Автомат"};
  static constexpr std::string_view bitSeparator = " ";

  constexpr bool IsExcise() const { return (Byte() & 0x01) != 0; }
  constexpr bool IsGambling() const { return (Byte() & 0x02) != 0; }
  constexpr bool IsLottery() const { return (Byte() & 0x04) != 0; }
  constexpr bool IsPrinterInAutomate() const { return (Byte() & 0x08) != 0; }
};

// Agent flags; no bit is named here.
class AgentModes : public platform::ByteCode<AgentModes> {
 public:
  using ByteCode::ByteCode;
  static constexpr std::string_view typeName = "AgentModes";

  constexpr bool IsSet() const { return Byte() != 0; }
};

}  // namespace kxtypes::regparm
