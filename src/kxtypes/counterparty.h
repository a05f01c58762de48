#pragma once
// Counterparty records a document line may carry: the agent, the supplier, the payment
// operator and the transfer operator, each with telephone numbers. Plain values.
//
// JSON: every field is left out when empty, and the PhonesData fields ("Phone", "Phones")
// sit directly in the enclosing object (an embedded record).

#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "platform/mapping.h"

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

}  // namespace kxtypes

template <>
struct platform::RecordFields<kxtypes::PhonesData> {
  using R = kxtypes::PhonesData;
  static constexpr std::string_view name = "PhonesData";
  static constexpr auto fields =
      std::tuple{Field("Phone", &R::Phone, OmitEmpty), Field("Phones", &R::Phones, OmitEmpty)};
};
template <>
struct platform::RecordFields<kxtypes::GetPaymentOperatorData> {
  static constexpr std::string_view name = "GetPaymentOperatorData";
  static constexpr auto fields = std::tuple{Embed<kxtypes::PhonesData>("PhonesData")};
};
template <>
struct platform::RecordFields<kxtypes::AgentData> {
  using R = kxtypes::AgentData;
  static constexpr std::string_view name = "AgentData";
  static constexpr auto fields = std::tuple{Field("Operation", &R::Operation, OmitEmpty),
                                            Embed<kxtypes::PhonesData>("PhonesData")};
};
template <>
struct platform::RecordFields<kxtypes::ProviderData> {
  using R = kxtypes::ProviderData;
  static constexpr std::string_view name = "ProviderData";
  static constexpr auto fields =
      std::tuple{Embed<kxtypes::PhonesData>("PhonesData"), Field("Name", &R::Name, OmitEmpty),
                 Field("INN", &R::INN, OmitEmpty)};
};
template <>
struct platform::RecordFields<kxtypes::TransferOperatorData> {
  using R = kxtypes::TransferOperatorData;
  static constexpr std::string_view name = "TransferOperatorData";
  static constexpr auto fields =
      std::tuple{Embed<kxtypes::PhonesData>("PhonesData"), Field("Name", &R::Name, OmitEmpty),
                 Field("Address", &R::Address, OmitEmpty), Field("INN", &R::INN, OmitEmpty)};
};
