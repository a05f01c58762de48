#include "kxtypes/fn/fn.h"

#include <nlohmann/json.hpp>

namespace kxtypes::fn {
namespace {

template <std::size_t N, class T>
std::array<std::uint8_t, N> littleEndian(T v) {
  std::array<std::uint8_t, N> out{};
  for (std::size_t i = 0; i < N; ++i) out[i] = static_cast<std::uint8_t>(v >> (8 * i));
  return out;
}

// A missing key leaves the field as it is; a key of the wrong kind throws.
template <class T>
void readKey(const nlohmann::json& j, const char* key, T& field) {
  if (auto it = j.find(key); it != j.end()) it->get_to(field);
}

}  // namespace

std::array<std::uint8_t, 4> FiscalDocNumber::Bytes() const { return littleEndian<4>(v_); }
std::array<std::uint8_t, 4> FiscalSign::Bytes() const { return littleEndian<4>(v_); }
std::array<std::uint8_t, 2> TurnNumber::Bytes() const { return littleEndian<2>(v_); }
std::array<std::uint8_t, 2> DocNumber::Bytes() const { return littleEndian<2>(v_); }

void to_json(nlohmann::json& j, FiscalDocNumber v) { j = v.Uint32(); }
void from_json(const nlohmann::json& j, FiscalDocNumber& v) {
  v = FiscalDocNumber(j.get<std::uint32_t>());
}
void to_json(nlohmann::json& j, FiscalSign v) { j = v.Uint32(); }
void from_json(const nlohmann::json& j, FiscalSign& v) { v = FiscalSign(j.get<std::uint32_t>()); }
void to_json(nlohmann::json& j, TurnNumber v) { j = v.Uint16(); }
void from_json(const nlohmann::json& j, TurnNumber& v) { v = TurnNumber(j.get<std::uint16_t>()); }
void to_json(nlohmann::json& j, DocNumber v) { j = static_cast<std::uint16_t>(v.Uint32()); }
void from_json(const nlohmann::json& j, DocNumber& v) { v = DocNumber(j.get<std::uint16_t>()); }

void to_json(nlohmann::json& j, const FiscalReport& v) {
  j = nlohmann::json{{"FiscalDocNumber", v.FiscalDocNumber}, {"FiscalSign", v.FiscalSign}};
}
void from_json(const nlohmann::json& j, FiscalReport& v) {
  readKey(j, "FiscalDocNumber", v.FiscalDocNumber);
  readKey(j, "FiscalSign", v.FiscalSign);
}
void to_json(nlohmann::json& j, const FNData& v) {
  to_json(j, static_cast<const FiscalReport&>(v));
  j["DocumentNumber"] = v.DocumentNumber;
}
void from_json(const nlohmann::json& j, FNData& v) {
  from_json(j, static_cast<FiscalReport&>(v));
  readKey(j, "DocumentNumber", v.DocumentNumber);
}

}  // namespace kxtypes::fn
