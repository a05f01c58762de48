#pragma once
// The bit sets of the registration parameters: tax systems, work modes, extended work modes
// and agent modes. Bit 0 is the least significant. Plain values; safe from any thread.

#include <fmt/format.h>

#include <compare>
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <string>

namespace kxtypes::regparm {

// Tax systems: bit 0 "ОСН", 1 "УСН ДОХОД", 2 "УСН ДОХОД - РАСХОД", 3 "ЕНВД", 4 "ЕСН",
// 5 "ПАТЕНТ".
class TaxMode {
 public:
  constexpr TaxMode() = default;
  constexpr explicit TaxMode(std::uint8_t v) : v_(v) {}

  constexpr std::uint8_t Byte() const { return v_; }
  constexpr unsigned Uint() const { return v_; }
  // Names of the set bits 0 to 5 in bit order joined with "," (no spaces); "" when none.
  std::string String() const;
  // For a document's tax mode (this value): exactly one bit set and, when
  // `againstRegistration`, that tax system is among the `registered` ones. Logs at debug.
  bool IsValid(TaxMode registered, bool againstRegistration) const;

  friend constexpr auto operator<=>(TaxMode, TaxMode) = default;

 private:
  std::uint8_t v_ = 0;
};

// Work modes: bit 0 "ШИФР", 1 "АВТОН", 2 "АВТОМ", 3 "У", 4 "БСО", 5 "ИНТ".
class WorkMode {
 public:
  constexpr WorkMode() = default;
  constexpr explicit WorkMode(std::uint8_t v) : v_(v) {}

  constexpr std::uint8_t Byte() const { return v_; }
  constexpr unsigned Uint() const { return v_; }
  // Names of the set bits 0 to 5 in bit order separated by one space.
  std::string String() const;

  constexpr bool IsSecure() const { return (v_ & 0x01) != 0; }
  constexpr bool IsOffline() const { return (v_ & 0x02) != 0; }
  constexpr bool IsOnline() const { return (v_ & 0x02) == 0; }
  constexpr bool IsAutomat() const { return (v_ & 0x04) != 0; }
  // Receipts rather than strict-reporting forms: bit 4 clear.
  constexpr bool IsCheck() const { return (v_ & 0x10) == 0; }
  constexpr bool IsInternet() const { return (v_ & 0x20) != 0; }

  friend constexpr auto operator<=>(WorkMode, WorkMode) = default;

 private:
  std::uint8_t v_ = 0;
};

// Extended work modes: bit 0 "Подкацизный товар", 1 "Азартные игры", 2 "Лотерея",
// 3 "Автомат".
class ExtWorkMode {
 public:
  constexpr ExtWorkMode() = default;
  constexpr explicit ExtWorkMode(std::uint8_t v) : v_(v) {}

  constexpr std::uint8_t Byte() const { return v_; }
  // Names of the set bits 0 to 3 in bit order separated by one space.
  std::string String() const;

  constexpr bool IsExcise() const { return (v_ & 0x01) != 0; }
  constexpr bool IsGambling() const { return (v_ & 0x02) != 0; }
  constexpr bool IsLottery() const { return (v_ & 0x04) != 0; }
  constexpr bool IsPrinterInAutomate() const { return (v_ & 0x08) != 0; }

  friend constexpr auto operator<=>(ExtWorkMode, ExtWorkMode) = default;

 private:
  std::uint8_t v_ = 0;
};

// Agent flags; no bit is named here.
class AgentModes {
 public:
  constexpr AgentModes() = default;
  constexpr explicit AgentModes(std::uint8_t v) : v_(v) {}

  constexpr std::uint8_t Byte() const { return v_; }
  constexpr bool IsSet() const { return v_ != 0; }

  friend constexpr auto operator<=>(AgentModes, AgentModes) = default;

 private:
  std::uint8_t v_ = 0;
};

// JSON: each bit set is its byte as a number.
void to_json(nlohmann::json& j, TaxMode v);
void from_json(const nlohmann::json& j, TaxMode& v);
void to_json(nlohmann::json& j, WorkMode v);
void from_json(const nlohmann::json& j, WorkMode& v);
void to_json(nlohmann::json& j, ExtWorkMode v);
void from_json(const nlohmann::json& j, ExtWorkMode& v);
void to_json(nlohmann::json& j, AgentModes v);
void from_json(const nlohmann::json& j, AgentModes& v);

}  // namespace kxtypes::regparm

// TaxMode, WorkMode and ExtWorkMode print their String(); AgentModes its number.
template <class T>
requires std::same_as<T, kxtypes::regparm::TaxMode> ||
    std::same_as<T, kxtypes::regparm::WorkMode> || std::same_as<T, kxtypes::regparm::ExtWorkMode>
struct fmt::formatter<T> : fmt::formatter<std::string_view> {
  auto format(const T& v, fmt::format_context& ctx) const {
    return fmt::formatter<std::string_view>::format(v.String(), ctx);
  }
};
template <>
struct fmt::formatter<kxtypes::regparm::AgentModes> : fmt::formatter<unsigned> {
  auto format(kxtypes::regparm::AgentModes v, fmt::format_context& ctx) const {
    return fmt::formatter<unsigned>::format(v.Byte(), ctx);
  }
};
