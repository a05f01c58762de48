/*
 * Writes documents and their lines as JSON objects. A document takes in its lines, each line its
 * own discount and mark-up lines, and the document also embeds the turn it belongs to. Absent
 * values are written as null, so no key is ever left out of these two objects.
 */
#include "kxtypes/doc.h"

#include <nlohmann/json.hpp>

#include "kxtypes/json_fields.h"

namespace kxtypes {
namespace {

template <class T>
nlohmann::json optional(const std::optional<T>& v) {
  return v ? nlohmann::json(*v) : nlohmann::json(nullptr);
}

// A null pointer becomes a null element, so positions in the array match the list; an empty list
// gives [] rather than null.
nlohmann::json lines(const std::vector<std::shared_ptr<DocumentLine>>& list) {
  nlohmann::json out = nlohmann::json::array();
  for (const auto& line : list) out.push_back(line ? nlohmann::json(*line) : nullptr);
  return out;
}

}  // namespace

// Recursive through DiscountMarkupLines: lines() converts each element by this same function, so a
// line must not be reachable from itself or the conversion would not end.
void to_json(nlohmann::json& j, const DocumentLine& v) {
  j = nlohmann::json{
      {"Id", v.Id},
      {"Qty", v.Qty},
      {"Price", v.Price},
      {"SubTotal", v.SubTotal},
      {"Total", v.Total},
      {"PayAttrib", v.PayAttrib},
      {"TaxId", v.TaxId},
      {"Description", v.Description},
      {"Tax", v.Tax},
      {"TaxRate", v.TaxRate},
      {"Storno", v.Storno},
      {"DiscountMarkup", v.DiscountMarkup},
      {"DiscountMarkupLines", lines(v.DiscountMarkupLines)},
      {"AgentModes", v.AgentModes},
      {"TransferOperatorData", v.TransferOperatorData},
      {"GetPaymentOperatorData", v.GetPaymentOperatorData},
      {"AgentData", v.AgentData},
      {"ProviderData", v.ProviderData},
      {"Excise", optional(v.Excise)},
      {"CountryOfOrigin", optional(v.CountryOfOrigin)},
      {"NumberOfCustomsDeclaration", optional(v.NumberOfCustomsDeclaration)},
      {"UnitOfMeasure", v.UnitOfMeasure},
  };
}

void to_json(nlohmann::json& j, const Doc& v) {
  // The lock keeps the turn alive while it is converted; a turn already destroyed, or never set,
  // gives null.
  auto turn = v.ParentTurn.lock();
  j = nlohmann::json{
      {"Id", v.Id},
      {"Start", detail::TimeToJSON(v.Start)},
      {"DocType", v.DocType},
      {"Total", v.Total},
      {"Pay", v.Pay},
      {"DiscountMarkup", v.DiscountMarkup},
      {"Tax", v.Tax},
      {"TaxBase", v.TaxBase},
      {"GrandTotal", v.GrandTotal},
      {"Change", v.Change},
      {"Description", v.Description},
      {"CashierId", v.CashierId},
      {"ParentTurn", turn ? nlohmann::json(*turn) : nlohmann::json(nullptr)},
      {"SeqNumber", v.SeqNumber},
      {"CloseFNData", v.CloseFNData},
      {"Lines", lines(v.Lines)},
      {"InFN", v.InFN},
      {"TaxMode", v.TaxMode},
      {"AgentModes", v.AgentModes},
      {"Address", v.Address},
      {"Place", v.Place},
      {"TurnNumber", v.TurnNumber},
  };
}

}  // namespace kxtypes
