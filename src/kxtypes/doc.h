#pragma once
// A fiscal document with its lines.
//
// Ownership: a Doc owns its lines (shared_ptr, so that a line can also be listed in another
// line's DiscountMarkupLines); the back references ParentTurn and ParentDoc are weak and own
// nothing. A Doc or Turn shared between the device state and other code is held by
// std::shared_ptr; whoever changes one in place arranges the locking.

#include <any>
#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "kxtypes/codes.h"
#include "kxtypes/counterparty.h"
#include "kxtypes/fixed/money.h"
#include "kxtypes/fixed/quantity.h"
#include "kxtypes/fixed/rate.h"
#include "kxtypes/fn/fn.h"
#include "kxtypes/ids.h"
#include "kxtypes/regparm/modes.h"
#include "kxtypes/turn.h"
#include "platform/mapping.h"

namespace kxtypes {

struct Doc;

struct DocumentLine {
  kxtypes::UUID Id;
  fixed::Quantity Qty;
  Money Price;
  Money SubTotal;
  Money Total;
  kxtypes::PayAttrib PayAttrib;
  std::array<kxtypes::TaxId, 4> TaxId{};
  std::string Description;
  std::array<Money, 4> Tax{};
  std::array<fixed::TaxRate, 4> TaxRate{};
  std::uint8_t Storno = 0;
  LineDiscountMarkup DiscountMarkup = 0;
  // The document the line belongs to; not owned, never written to JSON.
  std::weak_ptr<Doc> ParentDoc;
  std::vector<std::shared_ptr<DocumentLine>> DiscountMarkupLines;
  regparm::AgentModes AgentModes;
  kxtypes::TransferOperatorData TransferOperatorData;
  kxtypes::GetPaymentOperatorData GetPaymentOperatorData;
  kxtypes::AgentData AgentData;
  kxtypes::ProviderData ProviderData;
  std::optional<Money> Excise;
  std::optional<std::string> CountryOfOrigin;
  std::optional<std::string> NumberOfCustomsDeclaration;
  std::string UnitOfMeasure;
  // Additional fiscal tags, any tag record of the tag layer; never written to JSON.
  std::vector<std::any> Tags;
};

struct Doc {
  DocID Id;
  std::optional<std::chrono::system_clock::time_point> Start;
  DocumentType DocType;
  Money Total;
  std::array<Money, 16> Pay{};
  fixed::DiscountMarkupRate DiscountMarkup;
  std::array<Money, 6> Tax{};
  std::array<Money, 6> TaxBase{};
  Money GrandTotal;
  Money Change;
  std::string Description;
  Cashier CashierId = 0;
  // The turn the document belongs to; not owned.
  std::weak_ptr<Turn> ParentTurn;
  std::int64_t SeqNumber = 0;
  fn::FNData CloseFNData;
  std::vector<std::shared_ptr<DocumentLine>> Lines;
  bool InFN = false;
  regparm::TaxMode TaxMode;
  regparm::AgentModes AgentModes;
  std::string Address;
  std::string Place;
  fn::TurnNumber TurnNumber;
  // Additional fiscal tags, any tag record of the tag layer; never written to JSON.
  std::vector<std::any> Tags;
  // Count of tag-1162 entries; never written to JSON.
  std::int64_t Tags1162Count = 0;
};

}  // namespace kxtypes

// JSON: objects keyed by the field names, without Tags, Tags1162Count and a line's
// ParentDoc. A document's ParentTurn is written as the nested turn object (null when the
// turn is gone) and never read back; its Lines and a line's DiscountMarkupLines are arrays of
// line objects (null entries for empty references). Start is RFC 3339 text in UTC or null;
// optional line fields are null when absent.
template <>
struct platform::RecordFields<kxtypes::DocumentLine> {
  using R = kxtypes::DocumentLine;
  static constexpr std::string_view name = "DocumentLine";
  static constexpr auto fields = std::tuple{
      Field("Id", &R::Id),
      Field("Qty", &R::Qty),
      Field("Price", &R::Price),
      Field("SubTotal", &R::SubTotal),
      Field("Total", &R::Total),
      Field("PayAttrib", &R::PayAttrib),
      Field("TaxId", &R::TaxId),
      Field("Description", &R::Description),
      Field("Tax", &R::Tax),
      Field("TaxRate", &R::TaxRate),
      Field("Storno", &R::Storno),
      Field("DiscountMarkup", &R::DiscountMarkup),
      Field("DiscountMarkupLines", &R::DiscountMarkupLines),
      Field("AgentModes", &R::AgentModes),
      Field("TransferOperatorData", &R::TransferOperatorData),
      Field("GetPaymentOperatorData", &R::GetPaymentOperatorData),
      Field("AgentData", &R::AgentData),
      Field("ProviderData", &R::ProviderData),
      Field("Excise", &R::Excise),
      Field("CountryOfOrigin", &R::CountryOfOrigin),
      Field("NumberOfCustomsDeclaration", &R::NumberOfCustomsDeclaration),
      Field("UnitOfMeasure", &R::UnitOfMeasure),
  };
};
template <>
struct platform::RecordFields<kxtypes::Doc> {
  using R = kxtypes::Doc;
  static constexpr std::string_view name = "Doc";
  static constexpr auto fields = std::tuple{
      Field("Id", &R::Id),
      Field("Start", &R::Start),
      Field("DocType", &R::DocType),
      Field("Total", &R::Total),
      Field("Pay", &R::Pay),
      Field("DiscountMarkup", &R::DiscountMarkup),
      Field("Tax", &R::Tax),
      Field("TaxBase", &R::TaxBase),
      Field("GrandTotal", &R::GrandTotal),
      Field("Change", &R::Change),
      Field("Description", &R::Description),
      Field("CashierId", &R::CashierId),
      Field("ParentTurn", &R::ParentTurn),
      Field("SeqNumber", &R::SeqNumber),
      Field("CloseFNData", &R::CloseFNData),
      Field("Lines", &R::Lines),
      Field("InFN", &R::InFN),
      Field("TaxMode", &R::TaxMode),
      Field("AgentModes", &R::AgentModes),
      Field("Address", &R::Address),
      Field("Place", &R::Place),
      Field("TurnNumber", &R::TurnNumber),
  };
};
