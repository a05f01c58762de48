#include "kxtypes/turn.h"

#include <date/date.h>
#include <fmt/format.h>

#include <nlohmann/json.hpp>
#include <string>

#include "kxtypes/json_fields.h"

namespace kxtypes {
namespace {

// "name:value" in the %+v form, "value" in the %v form, blank-separated inside braces.
class goRecord {
 public:
  explicit goRecord(bool plus) : plus_(plus) {}
  goRecord& field(const char* name, const std::string& value) {
    if (!first_) out_ += ' ';
    first_ = false;
    if (plus_) out_.append(name).append(":");
    out_ += value;
    return *this;
  }
  std::string done() { return out_ + "}"; }

 private:
  bool plus_;
  bool first_ = true;
  std::string out_ = "{";
};

template <std::size_t N>
std::string moneyList(const std::array<Money, N>& list) {
  return fmt::format("[{}]", fmt::join(list, " "));
}

std::string goTime(const std::optional<std::chrono::system_clock::time_point>& t) {
  if (!t) return "<nil>";
  std::string text = date::format("%F %T", std::chrono::floor<std::chrono::nanoseconds>(*t));
  if (text.find('.') != std::string::npos) {
    text.erase(text.find_last_not_of('0') + 1);
    if (text.back() == '.') text.pop_back();
  }
  return text + " +0000 UTC";
}

std::string goFNData(const fn::FNData& d, bool plus) {
  return plus ? fmt::format("{:+}", d) : fmt::format("{}", d);
}

}  // namespace

namespace detail {

std::string GoText(const TurnReport& v, bool plus) {
  return goRecord(plus)
      .field("DocType", v.DocType.String())
      .field("Count", std::to_string(v.Count))
      .field("GrandTotal", v.GrandTotal.String())
      .field("Pay", moneyList(v.Pay))
      .field("Change", v.Change.String())
      .field("Tax", moneyList(v.Tax))
      .field("TaxBase", moneyList(v.TaxBase))
      .done();
}

std::string GoText(const Incassation& v, bool plus) {
  return goRecord(plus)
      .field("Income", v.Income.String())
      .field("RetIncome", v.RetIncome.String())
      .field("Outcome", v.Outcome.String())
      .field("RetOutcome", v.RetOutcome.String())
      .field("CorrIncome", v.CorrIncome.String())
      .field("CorrRetIncome", v.CorrRetIncome.String())
      .field("CorrOutcome", v.CorrOutcome.String())
      .field("CorrRetOutcome", v.CorrRetOutcome.String())
      .field("CashAdd", v.CashAdd.String())
      .field("CashRemove", v.CashRemove.String())
      .field("PrevIncassTotal", v.PrevIncassTotal.String())
      .done();
}

std::string GoText(const Turn& v, bool plus) {
  std::string report = "map[";
  bool first = true;
  for (const auto& [type, r] : v.Report) {
    if (!first) report += ' ';
    first = false;
    report += type.String() + ":" + GoText(r, plus);
  }
  report += "]";
  return goRecord(plus)
      .field("Open", v.Open ? "true" : "false")
      .field("Id", v.Id.String())
      .field("Start", goTime(v.Start))
      .field("Report", report)
      .field("OpenFNData", goFNData(v.OpenFNData, plus))
      .field("CloseFNData", goFNData(v.CloseFNData, plus))
      .field("Emergency", v.Emergency ? "true" : "false")
      .field("Incassation", GoText(v.Incassation, plus))
      .done();
}

}  // namespace detail

std::array<std::uint8_t, 4> TurnReport::CountAsBytes() const {
  auto low = static_cast<std::uint32_t>(Count);
  return {static_cast<std::uint8_t>(low), static_cast<std::uint8_t>(low >> 8),
          static_cast<std::uint8_t>(low >> 16), static_cast<std::uint8_t>(low >> 24)};
}

Money Incassation::Total() const {
  return Income - RetIncome - Outcome + RetOutcome + CorrIncome - CorrRetIncome - CorrOutcome +
         CorrRetOutcome + CashAdd - CashRemove + PrevIncassTotal;
}

void to_json(nlohmann::json& j, const TurnReport& v) {
  j = nlohmann::json{{"DocType", v.DocType}, {"Count", v.Count},   {"GrandTotal", v.GrandTotal},
                     {"Pay", v.Pay},         {"Change", v.Change}, {"Tax", v.Tax},
                     {"TaxBase", v.TaxBase}};
}
void from_json(const nlohmann::json& j, TurnReport& v) {
  detail::ReadKey(j, "DocType", v.DocType);
  detail::ReadKey(j, "Count", v.Count);
  detail::ReadKey(j, "GrandTotal", v.GrandTotal);
  detail::ReadKey(j, "Pay", v.Pay);
  detail::ReadKey(j, "Change", v.Change);
  detail::ReadKey(j, "Tax", v.Tax);
  detail::ReadKey(j, "TaxBase", v.TaxBase);
}

void to_json(nlohmann::json& j, const Incassation& v) {
  j = nlohmann::json{{"Income", v.Income},
                     {"RetIncome", v.RetIncome},
                     {"Outcome", v.Outcome},
                     {"RetOutcome", v.RetOutcome},
                     {"CorrIncome", v.CorrIncome},
                     {"CorrRetIncome", v.CorrRetIncome},
                     {"CorrOutcome", v.CorrOutcome},
                     {"CorrRetOutcome", v.CorrRetOutcome},
                     {"CashAdd", v.CashAdd},
                     {"CashRemove", v.CashRemove},
                     {"PrevIncassTotal", v.PrevIncassTotal}};
}
void from_json(const nlohmann::json& j, Incassation& v) {
  detail::ReadKey(j, "Income", v.Income);
  detail::ReadKey(j, "RetIncome", v.RetIncome);
  detail::ReadKey(j, "Outcome", v.Outcome);
  detail::ReadKey(j, "RetOutcome", v.RetOutcome);
  detail::ReadKey(j, "CorrIncome", v.CorrIncome);
  detail::ReadKey(j, "CorrRetIncome", v.CorrRetIncome);
  detail::ReadKey(j, "CorrOutcome", v.CorrOutcome);
  detail::ReadKey(j, "CorrRetOutcome", v.CorrRetOutcome);
  detail::ReadKey(j, "CashAdd", v.CashAdd);
  detail::ReadKey(j, "CashRemove", v.CashRemove);
  detail::ReadKey(j, "PrevIncassTotal", v.PrevIncassTotal);
}

void to_json(nlohmann::json& j, const Turn& v) {
  nlohmann::json report = nlohmann::json::object();
  for (const auto& [type, r] : v.Report) report[std::to_string(type.Byte())] = r;
  j = nlohmann::json{{"Open", v.Open},
                     {"Id", v.Id},
                     {"Start", detail::TimeToJSON(v.Start)},
                     {"Report", std::move(report)},
                     {"OpenFNData", v.OpenFNData},
                     {"CloseFNData", v.CloseFNData},
                     {"Emergency", v.Emergency},
                     {"Incassation", v.Incassation}};
}

void from_json(const nlohmann::json& j, Turn& v) {
  detail::ReadKey(j, "Open", v.Open);
  detail::ReadKey(j, "Id", v.Id);
  if (auto it = j.find("Start"); it != j.end()) v.Start = detail::TimeFromJSON(*it);
  if (auto it = j.find("Report"); it != j.end() && !it->is_null()) {
    v.Report.clear();
    for (const auto& [key, r] : it->items()) {
      std::size_t used = 0;
      unsigned long n = 0;
      try {
        n = std::stoul(key, &used);
      } catch (const std::exception&) {
        used = 0;
      }
      if (used != key.size() || n > 255) {
        throw nlohmann::json::other_error::create(501, "bad document type key \"" + key + "\"",
                                                  &*it);
      }
      v.Report[DocumentType(static_cast<std::uint8_t>(n))] = r.get<TurnReport>();
    }
  }
  detail::ReadKey(j, "OpenFNData", v.OpenFNData);
  detail::ReadKey(j, "CloseFNData", v.CloseFNData);
  detail::ReadKey(j, "Emergency", v.Emergency);
  detail::ReadKey(j, "Incassation", v.Incassation);
}

}  // namespace kxtypes
