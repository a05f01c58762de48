#pragma once
// A turn (the shift between opening and closing) with its totals per document type and its
// cash movements. Plain values; a Turn shared between the device state and its documents is
// held by std::shared_ptr, and whoever changes it in place arranges the locking.

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "kxtypes/codes.h"
#include "kxtypes/fixed/money.h"
#include "kxtypes/fn/fn.h"
#include "kxtypes/ids.h"
#include "platform/mapping.h"
#include "platform/plus_v_formatter.h"

namespace kxtypes {

using fixed::Money;

// Totals of one document type within a turn.
struct TurnReport {
  DocumentType DocType;
  std::int64_t Count = 0;  // number of documents
  Money GrandTotal;
  std::array<Money, 16> Pay{};  // per payment kind
  Money Change;
  std::array<Money, 6> Tax{};      // per tax rate
  std::array<Money, 6> TaxBase{};  // taxed base per tax rate

  // The low 32 bits of Count, least significant byte first.
  std::array<std::uint8_t, 4> CountAsBytes() const;

  friend bool operator==(const TurnReport&, const TurnReport&) = default;
};

// Cash movements of a turn.
struct Incassation {
  Money Income;
  Money RetIncome;
  Money Outcome;
  Money RetOutcome;
  Money CorrIncome;
  Money CorrRetIncome;
  Money CorrOutcome;
  Money CorrRetOutcome;
  Money CashAdd;
  Money CashRemove;
  Money PrevIncassTotal;

  // The cash in the drawer: incomes and returned outcomes in, outcomes and returned incomes
  // out, paid-in and paid-out cash, plus what was left from the previous collection. On the
  // kopeck count; a negative total reads back through Money::Int64().
  Money Total() const;

  friend bool operator==(const Incassation&, const Incassation&) = default;
};

struct Turn {
  bool Open = false;
  TurnID Id;
  // When the turn was opened; absent when unknown.
  std::optional<std::chrono::system_clock::time_point> Start;
  std::map<DocumentType, TurnReport> Report;
  fn::FNData OpenFNData;
  fn::FNData CloseFNData;
  bool Emergency = false;
  kxtypes::Incassation Incassation;

  friend bool operator==(const Turn&, const Turn&) = default;
};

}  // namespace kxtypes

// JSON: objects keyed by the field names. Counts and money are numbers, Start is RFC 3339
// text in UTC or null, Report is keyed by the document type's number as text ("0", "128"),
// keys sorted as texts. Read with the rules of platform/json_decode.h.
//
// Go's %v and %+v: money prints as roubles ("1.50"), the document type by name, the turn
// number as five digits ("00007"), Start as "2024-03-07 09:05:30 +0000 UTC" or "<nil>",
// Report as "map[ПРИХОД:{...}]".
template <>
struct platform::RecordFields<kxtypes::TurnReport> {
  using R = kxtypes::TurnReport;
  static constexpr std::string_view name = "TurnReport";
  static constexpr auto fields =
      std::tuple{Field("DocType", &R::DocType),       Field("Count", &R::Count),
                 Field("GrandTotal", &R::GrandTotal), Field("Pay", &R::Pay),
                 Field("Change", &R::Change),         Field("Tax", &R::Tax),
                 Field("TaxBase", &R::TaxBase)};
};
template <>
struct platform::RecordFields<kxtypes::Incassation> {
  using R = kxtypes::Incassation;
  static constexpr std::string_view name = "Incassation";
  static constexpr auto fields = std::tuple{
      Field("Income", &R::Income),
      Field("RetIncome", &R::RetIncome),
      Field("Outcome", &R::Outcome),
      Field("RetOutcome", &R::RetOutcome),
      Field("CorrIncome", &R::CorrIncome),
      Field("CorrRetIncome", &R::CorrRetIncome),
      Field("CorrOutcome", &R::CorrOutcome),
      Field("CorrRetOutcome", &R::CorrRetOutcome),
      Field("CashAdd", &R::CashAdd),
      Field("CashRemove", &R::CashRemove),
      Field("PrevIncassTotal", &R::PrevIncassTotal),
  };
};
template <>
struct platform::RecordFields<kxtypes::Turn> {
  using R = kxtypes::Turn;
  static constexpr std::string_view name = "Turn";
  static constexpr auto fields = std::tuple{Field("Open", &R::Open),
                                            Field("Id", &R::Id),
                                            Field("Start", &R::Start),
                                            Field("Report", &R::Report),
                                            Field("OpenFNData", &R::OpenFNData),
                                            Field("CloseFNData", &R::CloseFNData),
                                            Field("Emergency", &R::Emergency),
                                            Field("Incassation", &R::Incassation)};
};

// "{}" prints the %v form, "{:+}" the %+v form with field names.
template <>
struct fmt::formatter<kxtypes::TurnReport> : platform::PlusVFormatter {
  fmt::format_context::iterator format(const kxtypes::TurnReport& v,
                                       fmt::format_context& ctx) const;
};
template <>
struct fmt::formatter<kxtypes::Incassation> : platform::PlusVFormatter {
  fmt::format_context::iterator format(const kxtypes::Incassation& v,
                                       fmt::format_context& ctx) const;
};
template <>
struct fmt::formatter<kxtypes::Turn> : platform::PlusVFormatter {
  fmt::format_context::iterator format(const kxtypes::Turn& v, fmt::format_context& ctx) const;
};
