#include "kxtypes/regparm/modes.h"

#include <array>
#include <bit>
#include <nlohmann/json.hpp>
#include <string_view>

#include "platform/log.h"

namespace kxtypes::regparm {
namespace {

constexpr std::array<std::string_view, 6> kTaxModeNames = {
    "ОСН", "УСН ДОХОД", "УСН ДОХОД - РАСХОД", "ЕНВД", "ЕСН", "ПАТЕНТ"};
constexpr std::array<std::string_view, 6> kWorkModeNames = {"ШИФР", "АВТОН", "АВТОМ",
                                                            "У",    "БСО",   "ИНТ"};
constexpr std::array<std::string_view, 4> kExtWorkModeNames = {"Подкацизный товар", "Азартные игры",
                                                               "Лотерея", "Автомат"};

template <std::size_t N>
std::string joinSetBits(std::uint8_t v, const std::array<std::string_view, N>& names,
                        std::string_view separator) {
  std::string out;
  for (std::size_t bit = 0; bit < N; ++bit) {
    if ((v & (1u << bit)) == 0) continue;
    if (!out.empty()) out += separator;
    out += names[bit];
  }
  return out;
}

}  // namespace

std::string TaxMode::String() const { return joinSetBits(v_, kTaxModeNames, ","); }

bool TaxMode::IsValid(TaxMode registered, bool againstRegistration) const {
  int bits = std::popcount(v_);
  platform::log::Debugf("Check tax mode. Bit count: {}", bits);
  if (!againstRegistration) return bits == 1;
  auto result = static_cast<std::uint8_t>(registered.v_ | static_cast<std::uint8_t>(~v_));
  platform::log::Debugf("Check tax mode. RP: {:08b} DOC: {:08b}, RESULT: {:08b}", registered.v_, v_,
                        result);
  return bits == 1 && result == 0xFF;
}

std::string WorkMode::String() const { return joinSetBits(v_, kWorkModeNames, " "); }

std::string ExtWorkMode::String() const { return joinSetBits(v_, kExtWorkModeNames, " "); }

void to_json(nlohmann::json& j, TaxMode v) { j = v.Byte(); }
void from_json(const nlohmann::json& j, TaxMode& v) { v = TaxMode(j.get<std::uint8_t>()); }
void to_json(nlohmann::json& j, WorkMode v) { j = v.Byte(); }
void from_json(const nlohmann::json& j, WorkMode& v) { v = WorkMode(j.get<std::uint8_t>()); }
void to_json(nlohmann::json& j, ExtWorkMode v) { j = v.Byte(); }
void from_json(const nlohmann::json& j, ExtWorkMode& v) { v = ExtWorkMode(j.get<std::uint8_t>()); }
void to_json(nlohmann::json& j, AgentModes v) { j = v.Byte(); }
void from_json(const nlohmann::json& j, AgentModes& v) { v = AgentModes(j.get<std::uint8_t>()); }

}  // namespace kxtypes::regparm
