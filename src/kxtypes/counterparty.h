#pragma once
// Counterparty records a document line may carry: the agent, the supplier, the payment
// operator and the transfer operator, each with telephone numbers. Plain values.
//
// JSON: every field is left out when empty, and the PhonesData fields ("Phone", "Phones")
// sit directly in the enclosing object.

#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

namespace kxtypes {

struct PhonesData {
  std::string Phone;
  std::vector<std::string> Phones;

  // Phone first when it is not empty, then every element of Phones (blank ones included).
  std::vector<std::string> GetPhones() const;
  // The number of elements GetPhones() returns.
  std::size_t PhonesLen() const;

  friend bool operator==(const PhonesData&, const PhonesData&) = default;
};

struct GetPaymentOperatorData : PhonesData {
  // Some phone is not blank.
  bool HasData() const;

  friend bool operator==(const GetPaymentOperatorData&, const GetPaymentOperatorData&) = default;
};

struct AgentData : PhonesData {
  std::string Operation;

  // Some phone or the operation is not blank.
  bool HasData() const;

  friend bool operator==(const AgentData&, const AgentData&) = default;
};

struct ProviderData : PhonesData {
  std::string Name;
  std::string INN;

  // Some phone or the name is not blank; the INN alone is no data.
  bool HasData() const;

  friend bool operator==(const ProviderData&, const ProviderData&) = default;
};

struct TransferOperatorData : PhonesData {
  std::string Name;
  std::string Address;
  std::string INN;

  // Some phone, the name, the address or the INN is not blank.
  bool HasData() const;

  friend bool operator==(const TransferOperatorData&, const TransferOperatorData&) = default;
};

void to_json(nlohmann::json& j, const PhonesData& v);
void from_json(const nlohmann::json& j, PhonesData& v);
void to_json(nlohmann::json& j, const GetPaymentOperatorData& v);
void from_json(const nlohmann::json& j, GetPaymentOperatorData& v);
void to_json(nlohmann::json& j, const AgentData& v);
void from_json(const nlohmann::json& j, AgentData& v);
void to_json(nlohmann::json& j, const ProviderData& v);
void from_json(const nlohmann::json& j, ProviderData& v);
void to_json(nlohmann::json& j, const TransferOperatorData& v);
void from_json(const nlohmann::json& j, TransferOperatorData& v);

}  // namespace kxtypes
