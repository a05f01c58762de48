#pragma once
// A turn (the shift between opening and closing) with its totals per document type and its
// cash movements. Plain values; a Turn shared between the device state and its documents is
// held by std::shared_ptr, and whoever changes it in place arranges the locking.

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>

#include "kxtypes/codes.h"
#include "kxtypes/fixed/money.h"
#include "kxtypes/fn/fn.h"
#include "kxtypes/ids.h"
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

// JSON: objects keyed by the field names. Counts and money are numbers, Start is RFC 3339
// text in UTC or null, Report is keyed by the document type's number as text ("0", "128").
// Reading: a missing key leaves the field unchanged, a value of the wrong kind throws.
void to_json(nlohmann::json& j, const TurnReport& v);
void from_json(const nlohmann::json& j, TurnReport& v);
void to_json(nlohmann::json& j, const Incassation& v);
void from_json(const nlohmann::json& j, Incassation& v);
void to_json(nlohmann::json& j, const Turn& v);
void from_json(const nlohmann::json& j, Turn& v);

namespace detail {
// Go's %v (plus false) and %+v (plus true) forms of the records, used by their formatters.
// Money prints as roubles ("1.50"), the document type and turn number by name, Start as
// "2024-03-07 09:05:30 +0000 UTC" or "<nil>", Report as "map[ПРИХОД:{...}]".
std::string GoText(const TurnReport& v, bool plus);
std::string GoText(const Incassation& v, bool plus);
std::string GoText(const Turn& v, bool plus);
}  // namespace detail

}  // namespace kxtypes

// "{}" prints the %v form, "{:+}" the %+v form with field names.
template <class T>
requires std::same_as<T, kxtypes::TurnReport> || std::same_as<T, kxtypes::Incassation> ||
    std::same_as<T, kxtypes::Turn>
struct fmt::formatter<T> : platform::PlusVFormatter {
  auto format(const T& v, fmt::format_context& ctx) const {
    auto s = kxtypes::detail::GoText(v, plus);
    return std::copy(s.begin(), s.end(), ctx.out());
  }
};
