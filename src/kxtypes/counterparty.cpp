#include "kxtypes/counterparty.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "kxtypes/json_fields.h"
#include "kxtypes/regparm/inn.h"

namespace kxtypes {
namespace {

using regparm::IsBlank;

bool anyPhone(const PhonesData& p) {
  return !IsBlank(p.Phone) || std::any_of(p.Phones.begin(), p.Phones.end(),
                                          [](const std::string& s) { return !IsBlank(s); });
}

void putText(nlohmann::json& j, const char* key, const std::string& v) {
  if (!v.empty()) j[key] = v;
}

}  // namespace

std::vector<std::string> PhonesData::GetPhones() const {
  std::vector<std::string> out;
  out.reserve(PhonesLen());
  if (!Phone.empty()) out.push_back(Phone);
  out.insert(out.end(), Phones.begin(), Phones.end());
  return out;
}

std::size_t PhonesData::PhonesLen() const { return (Phone.empty() ? 0 : 1) + Phones.size(); }

bool GetPaymentOperatorData::HasData() const { return anyPhone(*this); }
bool AgentData::HasData() const { return anyPhone(*this) || !IsBlank(Operation); }
bool ProviderData::HasData() const { return anyPhone(*this) || !IsBlank(Name); }
bool TransferOperatorData::HasData() const {
  return anyPhone(*this) || !IsBlank(Name) || !IsBlank(Address) || !IsBlank(INN);
}

void to_json(nlohmann::json& j, const PhonesData& v) {
  j = nlohmann::json::object();
  putText(j, "Phone", v.Phone);
  if (!v.Phones.empty()) j["Phones"] = v.Phones;
}
void from_json(const nlohmann::json& j, PhonesData& v) {
  detail::ReadKey(j, "Phone", v.Phone);
  detail::ReadKey(j, "Phones", v.Phones);
}

void to_json(nlohmann::json& j, const GetPaymentOperatorData& v) {
  to_json(j, static_cast<const PhonesData&>(v));
}
void from_json(const nlohmann::json& j, GetPaymentOperatorData& v) {
  from_json(j, static_cast<PhonesData&>(v));
}

void to_json(nlohmann::json& j, const AgentData& v) {
  to_json(j, static_cast<const PhonesData&>(v));
  putText(j, "Operation", v.Operation);
}
void from_json(const nlohmann::json& j, AgentData& v) {
  from_json(j, static_cast<PhonesData&>(v));
  detail::ReadKey(j, "Operation", v.Operation);
}

void to_json(nlohmann::json& j, const ProviderData& v) {
  to_json(j, static_cast<const PhonesData&>(v));
  putText(j, "Name", v.Name);
  putText(j, "INN", v.INN);
}
void from_json(const nlohmann::json& j, ProviderData& v) {
  from_json(j, static_cast<PhonesData&>(v));
  detail::ReadKey(j, "Name", v.Name);
  detail::ReadKey(j, "INN", v.INN);
}

void to_json(nlohmann::json& j, const TransferOperatorData& v) {
  to_json(j, static_cast<const PhonesData&>(v));
  putText(j, "Name", v.Name);
  putText(j, "Address", v.Address);
  putText(j, "INN", v.INN);
}
void from_json(const nlohmann::json& j, TransferOperatorData& v) {
  from_json(j, static_cast<PhonesData&>(v));
  detail::ReadKey(j, "Name", v.Name);
  detail::ReadKey(j, "Address", v.Address);
  detail::ReadKey(j, "INN", v.INN);
}

}  // namespace kxtypes
