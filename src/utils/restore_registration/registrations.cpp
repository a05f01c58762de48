#include "utils/restore_registration/registrations.h"

#include <fmt/format.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

#include "fiscal_store/archive.h"
#include "platform/log.h"
#include "platform/quote.h"
#include "platform/trim.h"
#include "utils/restore_registration/answer_checks.h"
#include "utils/restore_registration/parameters.h"

namespace utils::restore_registration {
namespace {

// Looked up in the flat list of values, unlike 1205 below, which is searched for in the decoded
// tree.
constexpr fn::tags::TagID kReasonTag = 1101;
constexpr fn::tags::TagID kChangesTag = 1205;
constexpr std::string_view kMissing = "—";

// The refusal of a report that gives a parameter twice with different values: which of the two
// would be saved is a guess.
std::optional<std::string> doubledParameter(const fn::tags::TagList& values) {
  // Each later occurrence is compared with the first one only. Repeats with an equal value pass;
  // for the values a, a, b the message names a and b.
  const auto check = [&](int id, std::string_view name) -> std::optional<std::string> {
    const fn::tags::TagPtr* first = nullptr;
    for (const auto& v : values) {
      if (v->TagID() != id) continue;
      if (first == nullptr) {
        // Points into `values` itself, which works because the loop variable is a reference; with
        // a copy per iteration the pointer would dangle.
        first = &v;
      } else if (v->Value != (*first)->Value) {
        return fmt::format("тег {} ({}) дважды с разными значениями: [{}] и [{}]", id, name,
                           detail::shown(fn::tags::ValueText((*first)->Value)),
                           detail::shown(fn::tags::ValueText(v->Value)));
      }
    }
    return std::nullopt;
  };
  for (const auto& p : detail::kParameters) {
    // Rows without a question have tag 0, such as the mode bytes and the drive's number, so there
    // is no report value to compare.
    if (!p.Asked()) continue;
    if (auto twice = check(p.tag, p.name)) return twice;
  }
  // The conditions of use have no row of their own in kParameters, only bits that some flag rows
  // refer to, so the loop above does not cover them.
  return check(detail::kConditionsTag, "условия применения ККТ");
}

// The value of tag `id` of the report as the list shows it.
std::string valueOf(const fn::tags::Tag& document, fn::tags::TagID id) {
  const fn::tags::TagPtr tag = document.FindFirst(id);
  if (!tag) return std::string(kMissing);
  if (const auto* t = std::get_if<fn::tags::TimePoint>(&tag->Value)) {
    // The register's clock reading, kept as if it were UTC.
    const auto minutes = std::chrono::floor<std::chrono::minutes>(*t);
    // Rounding down to the day keeps the remainder between 00:00 and 23:59 even for a time before
    // 1970. Seconds are dropped, not rounded: 09:00:45 shows as 09:00.
    const auto days = std::chrono::floor<std::chrono::days>(minutes);
    const std::chrono::year_month_day ymd(days);
    const std::chrono::hh_mm_ss hm(minutes - days);
    return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}", static_cast<int>(ymd.year()),
                       static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                       hm.hours().count(), hm.minutes().count());
  }
  const std::string text = fn::tags::ValueText(tag->Value);
  const std::string_view trimmed = platform::TrimSpace(text);
  // A text of nothing but blanks gets the same dash as a tag the report lacks.
  if (trimmed.empty()) return std::string(kMissing);
  return detail::shown(trimmed);
}

using Json = nlohmann::ordered_json;

// Bytes as lower-case hex without separators.
std::string hexOf(const std::vector<std::uint8_t>& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (std::uint8_t b : bytes) {
    // High half first, so the byte 0x3F becomes "3f".
    out += kDigits[b >> 4];
    out += kDigits[b & 0x0F];
  }
  return out;
}

Json bitsJson(const std::vector<fn::tags::NamedBit>& bits) {
  Json out = Json::array();
  for (const auto& b : bits) out.push_back(Json{{"bit", b.Bit}, {"name", b.Name}});
  return out;
}

// A value with its tag's name: numbers as numbers, bytes as hex, texts as they are, a
// container's values nested, the bits of a bit list named.
Json namedJson(const fn::tags::Tag& t) {
  Json out{{"tag", int{t.TagID()}}, {"name", t.Name()}};
  // The variant's held type picks the key: a container writes "tags" and calls this function again
  // for each child, everything else writes "value". Only the integer types can carry "bits", since
  // NamedBits works on a number.
  std::visit(
      [&](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, fn::tags::TagList>) {
          Json children = Json::array();
          for (const auto& c : v) {
            if (c) children.push_back(namedJson(*c));
          }
          out["tags"] = std::move(children);
        } else if constexpr (std::is_same_v<T, std::uint8_t> || std::is_same_v<T, std::uint16_t> ||
                             std::is_same_v<T, std::uint32_t>) {
          out["value"] = v;
          if (fn::tags::IsBitList(t.TagID())) {
            out["bits"] = bitsJson(fn::tags::NamedBits(t.TagID(), v));
          }
        } else if constexpr (std::is_same_v<T, std::vector<std::uint8_t>>) {
          out["value"] = platform::HexBytes(v);
        } else {
          // The remaining types, time points among them, go out as the text ValueText gives. It
          // takes the whole variant, hence t.Value and not `v`.
          out["value"] = fn::tags::ValueText(t.Value);
        }
      },
      t.Value);
  return out;
}

}  // namespace

bool RegistrationReport::Reregistration() const {
  // Without a mark the kind is inferred: report 1 with no reasons is a registration, report 1 with
  // reason 2 or any report 2 is a re-registration. With a mark, neither the reasons nor the number
  // counts.
  if (kind == fn::tags::ReportKind::Unmarked) return !reasons.empty() || number > 1;
  return kind == fn::tags::ReportKind::Reregistration;
}

RegistrationReport ReadReport(fiscal_store::transport::FNTransport& tr, int number,
                              std::chrono::nanoseconds timeout) {
  auto arch =
      fiscal_store::ReadWholeRegistrationReport(tr, static_cast<std::uint32_t>(number), timeout);
  if (!arch) {
    RegistrationReport out;
    out.number = number;
    out.error = arch.error().Message();
    return out;
  }
  return ReportFromArchive(number, std::move(*arch));
}

RegistrationReport ReportFromArchive(int number, fiscal_store::ArchiveDocument arch) {
  RegistrationReport out;
  out.number = number;
  // Decoding comes before `arch` is moved into the result, and both refusals return before
  // `document` is set, so a record with an error never has a tree.
  auto decoded = fn::tags::DecodeRegistrationReport(arch);
  if (!decoded) {
    out.error = decoded.error().Message();
    return out;
  }
  out.archive = std::move(arch);
  // Checked on the flat list, where every occurrence is still visible; a lookup such as FindFirst
  // would yield just one of them.
  if (auto twice = doubledParameter(decoded->Values)) {
    out.error = *twice;
    return out;
  }
  if (!decoded->Unknown.empty()) {
    std::string named;
    for (const auto& u : decoded->Unknown) {
      named += fmt::format("{}{} ({} байт)", named.empty() ? "" : ", ", int{u.Tag}, u.Length);
    }
    platform::log::Warningf(
        "отчёт о регистрации {}: тегов нет в словаре, они сохранены как байты и не "
        "используются: {}",
        number, named);
  }
  for (const auto& value : decoded->Values) {
    if (value->TagID() != kReasonTag) continue;
    // Tag 1101 may occur several times; the codes are kept in the order of the values, and one not
    // held as a single byte is passed over.
    if (const auto* code = std::get_if<std::uint8_t>(&value->Value)) out.reasons.push_back(*code);
  }
  if (auto bits = decoded->Document->FindFirst(kChangesTag)) {
    if (const auto* v = std::get_if<std::uint32_t>(&bits->Value)) {
      out.changes = fn::tags::NamedBits(kChangesTag, *v);
    }
  }
  // The moves come last because the reasons, the changes and the warning above all read from
  // `decoded`.
  out.document = std::move(decoded->Document);
  out.values = std::move(decoded->Values);
  out.version = decoded->Version;
  out.kind = decoded->Kind;
  out.unknown = std::move(decoded->Unknown);
  return out;
}

std::vector<RegistrationReport> ReadReports(fiscal_store::transport::FNTransport& tr, int first,
                                            int last, bool stopAtError,
                                            std::chrono::nanoseconds timeout) {
  std::vector<RegistrationReport> out;
  const int count = last - first + 1;
  for (int n = first; n <= last; ++n) {
    platform::log::Infof("Чтение отчёта о регистрации {} ({} из {})", n, n - first + 1, count);
    out.push_back(ReadReport(tr, n, timeout));
    if (stopAtError && out.back().error) break;
  }
  return out;
}

std::string ReasonText(std::uint8_t code) {
  switch (code) {
    case 1:
      return "замена ФН";
    case 2:
      return "смена ОФД";
    case 3:
      return "изменение реквизитов пользователя";
    case 4:
      return "изменение настроек ККТ";
    default:
      return fmt::format("код {}", code);
  }
}

std::string ListLine(const RegistrationReport& report, bool latest) {
  const std::string head = fmt::format("{}{}: ", report.number, latest ? " (последний)" : "");
  // Testing the document as well as the error protects the dereference below, for instance for a
  // default-constructed report.
  if (report.error || !report.document) {
    return head + "ошибка: " + detail::shown(report.error.value_or("нет отчёта")) + "\n";
  }
  const fn::tags::Tag& d = *report.document;
  std::string kind = report.Reregistration() ? "перерегистрация" : "регистрация";
  std::vector<std::string> why;
  for (std::uint8_t code : report.reasons) {
    why.push_back(fmt::format("{} ({})", ReasonText(code), code));
  }
  for (const auto& b : report.changes) why.push_back(fmt::format("{} (бит {})", b.Name, b.Bit));
  // The first item follows a colon and the others a comma: reasons 2 and 4 give "перерегистрация:
  // смена ОФД (2), изменение настроек ККТ (4)". Codes of 1101 come before bits of 1205.
  for (std::size_t i = 0; i < why.size(); ++i) kind += (i == 0 ? ": " : ", ") + why[i];
  return head + fmt::format("{}, ФД {}, РН {}, ИНН {}, ИНН ОФД {}, ЗН ККТ {}, ФФД {}, {}\n",
                            valueOf(d, 1012), valueOf(d, 1040), valueOf(d, 1037), valueOf(d, 1018),
                            valueOf(d, 1017), valueOf(d, 1013),
                            fn::tags::FormatName(report.version), kind);
}

platform::Result<std::string> ExportText(const std::string& fnNumber, const std::string& serial,
                                         const fiscal_store::FNExpirationData& expiry,
                                         const std::vector<RegistrationReport>& reports) {
  // Compact output on one line. With `replace`, bytes that are not valid UTF-8 become the
  // replacement character; the library's default handler would throw instead.
  const auto dump = [](const Json& j) {
    return j.dump(-1, ' ', false, Json::error_handler_t::replace);
  };
  Json expiryJson;
  // The drive's year is counted from 2000, so 26 is written as 2026.
  expiryJson["date"] = fmt::format("{:04}-{:02}-{:02}", 2000 + expiry.Datetime.Year,
                                   expiry.Datetime.Month, expiry.Datetime.Day);
  expiryJson["max_reports"] = expiry.MaxReports;
  expiryJson["reports"] = expiry.Reports;
  // The envelope is assembled as text so that each tree can be inserted exactly as OutTagJSON
  // wrote it. Strings still pass through `dump` for quoting and escaping. Doubled braces are
  // literal ones for fmt, and the "reports" array stays open until the end of the function.
  std::string out = fmt::format(
      R"({{"export":"{}","version":{},"fn":{},"serial":{},"expiry":{},"reports":[)", kExportMarker,
      kExportVersion, dump(Json(fnNumber)), dump(Json(serial)), dump(expiryJson));
  for (std::size_t i = 0; i < reports.size(); ++i) {
    const RegistrationReport& r = reports[i];
    // One unreadable report fails the whole export, so a partial document is never returned.
    if (r.error || !r.document) {
      return platform::Fail(
          fmt::format("отчёт о регистрации {}: {}", r.number, r.error.value_or("нет отчёта")));
    }
    // The tree exactly as the log's "Result" line writes it.
    auto tree = fn::tags::OutTagJSON(r.document->OutTag());
    if (!tree) {
      return platform::Fail(fmt::format("отчёт о регистрации {}: вывод в JSON: {}", r.number,
                                        tree.error().Message()));
    }
    // Opens the report's object. Every piece up to "tlvs" ends with its own comma, so optional
    // keys can be left out freely, but "document" has to stay last because it closes the object.
    out += fmt::format(R"({}{{"number":{},"format":{},)", i > 0 ? "," : "", r.number,
                       dump(Json(fn::tags::FormatName(r.version))));
    if (!r.reasons.empty()) out += fmt::format(R"("reasons":{},)", dump(Json(r.reasons)));
    if (!r.changes.empty()) out += fmt::format(R"("changes":{},)", dump(bitsJson(r.changes)));
    if (r.version != fn::tags::kFormat105) {
      // The values a 1.05 report does not carry, named: what a reader of the export cannot
      // look up in the 1.05 dictionary.
      const fn::tags::TagEntry& older = fn::tags::Lookup(1);
      Json named = Json::array();
      for (const auto& v : r.values) {
        // Values of unknown type have no name to offer here.
        if (v->Type() == fn::tags::Type::Unknown) continue;
        if (fn::tags::findTagInDocList(v->TagID(), older.TagIDs)) continue;
        named.push_back(namedJson(*v));
      }
      if (!named.empty()) out += fmt::format(R"("format_tags":{},)", dump(named));
    }
    // The values as the drive sent them, for -from.
    if (r.archive.MarkedType != 0) out += fmt::format(R"("marked_type":{},)", r.archive.MarkedType);
    // Written for every report, even as an empty array, and taken from the archive rather than
    // from the decoded values, so tags no dictionary knows are kept too.
    Json tlvs = Json::array();
    for (const auto& v : r.archive.Tlvs) {
      tlvs.push_back(Json{{"tag", v.Tag}, {"hex", hexOf(v.Data)}});
    }
    out += fmt::format(R"("tlvs":{},)", dump(tlvs));
    out += fmt::format(R"("document":{}}})", *tree);
  }
  out += "]}\n";
  return out;
}

}  // namespace utils::restore_registration
