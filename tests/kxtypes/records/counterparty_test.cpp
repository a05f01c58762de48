/*
 * Fixes when the counterparty records count as filled in and how they are written as JSON. The
 * agent, transfer operator and payment operator records build on PhonesData, whose list joins the
 * single phone with the others. HasData() looks at chosen texts and ignores blank ones, and the
 * JSON form omits empty fields.
 */
#include "kxtypes/counterparty.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "platform/json_decode.h"

namespace kxtypes {
namespace {

using ::testing::ElementsAre;

TEST(PhonesDataTest, PhoneComesFirstWhenSet) {
  PhonesData p{.Phone = "", .Phones = {"  ", "+79990000000"}};
  // An empty Phone is skipped, but the blank entry inside Phones is kept, so the length is 2.
  // Setting Phone adds one at the front and makes it 3.
  EXPECT_THAT(p.GetPhones(), ElementsAre("  ", "+79990000000"));
  EXPECT_EQ(p.PhonesLen(), 2u);
  p.Phone = "+71112223344";
  EXPECT_THAT(p.GetPhones(), ElementsAre("+71112223344", "  ", "+79990000000"));
  EXPECT_EQ(p.PhonesLen(), 3u);
  // The list is a copy.
  auto list = p.GetPhones();
  list.clear();
  EXPECT_EQ(p.Phones.size(), 2u);
}

TEST(HasDataTest, OnlyTheListedTextsCount) {
  PhonesData blankPhones{.Phone = " ", .Phones = {"", "\t"}};
  PhonesData onePhone{.Phone = "", .Phones = {"  ", "+79990000000"}};

  AgentData agent;
  // Assigning through the base reference replaces just the phones and leaves Operation as it was.
  static_cast<PhonesData&>(agent) = onePhone;
  EXPECT_TRUE(agent.HasData());
  static_cast<PhonesData&>(agent) = blankPhones;
  EXPECT_FALSE(agent.HasData());
  agent.Operation = "оплата";
  EXPECT_TRUE(agent.HasData());

  ProviderData provider;
  // An INN alone does not make a provider count as filled in, while for the transfer operator
  // below it does.
  provider.INN = "7701234567";
  EXPECT_FALSE(provider.HasData());
  provider.Name = " ";
  EXPECT_FALSE(provider.HasData());
  provider.Name = "ООО Поставщик";
  EXPECT_TRUE(provider.HasData());

  TransferOperatorData transfer;
  EXPECT_FALSE(transfer.HasData());
  transfer.INN = "7701234567";
  EXPECT_TRUE(transfer.HasData());
  // Clears the INN so that the address is tested by itself.
  transfer = {};
  transfer.Address = "Москва";
  EXPECT_TRUE(transfer.HasData());

  GetPaymentOperatorData payment;
  static_cast<PhonesData&>(payment) = blankPhones;
  EXPECT_FALSE(payment.HasData());
  payment.Phone = "+7";
  EXPECT_TRUE(payment.HasData());
}

// Comparing parsed values ignores key order; tests that care about the order compare the encoded
// text.
nlohmann::json asJson(const auto& v) { return nlohmann::json::parse(platform::EncodeJSON(v)); }

TEST(CounterpartyJsonTest, EmptyFieldsAreLeftOutAndPhonesSitInline) {
  EXPECT_EQ(platform::EncodeJSON(AgentData{}), "{}");
  AgentData agent;
  agent.Phone = "+7";
  agent.Operation = "op";
  EXPECT_EQ(asJson(agent), nlohmann::json::parse(R"({"Phone":"+7","Operation":"op"})"));
  // Operation comes first, then the embedded phones.
  EXPECT_EQ(platform::EncodeJSON(agent), R"({"Operation":"op","Phone":"+7"})");
  TransferOperatorData transfer;
  transfer.Phones = {"1", "2"};
  transfer.INN = "7701234567";
  std::string text = platform::EncodeJSON(transfer);
  EXPECT_EQ(asJson(transfer), nlohmann::json::parse(R"({"Phones":["1","2"],"INN":"7701234567"})"));
  EXPECT_EQ(platform::FromJSON<TransferOperatorData>(text), transfer);
}

}  // namespace
}  // namespace kxtypes
