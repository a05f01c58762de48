#include "utils/restore_registration/registrations.h"

#include <fmt/format.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <utility>
#include <variant>

#include "fiscal_store/archive.h"
#include "platform/log.h"
#include "platform/trim.h"
#include "utils/restore_registration/answer_checks.h"

namespace utils::restore_registration {
namespace {

constexpr fn::tags::TagID kReasonTag = 1101;
constexpr std::string_view kMissing = "—";

// The value of tag `id` of the report as the list shows it.
std::string valueOf(const fn::tags::Tag& document, fn::tags::TagID id) {
  const fn::tags::TagPtr tag = document.FindFirst(id);
  if (!tag) return std::string(kMissing);
  if (const auto* t = std::get_if<fn::tags::TimePoint>(&tag->Value)) {
    // The register's clock reading, kept as if it were UTC.
    const auto minutes = std::chrono::floor<std::chrono::minutes>(*t);
    const auto days = std::chrono::floor<std::chrono::days>(minutes);
    const std::chrono::year_month_day ymd(days);
    const std::chrono::hh_mm_ss hm(minutes - days);
    return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}", static_cast<int>(ymd.year()),
                       static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                       hm.hours().count(), hm.minutes().count());
  }
  const std::string text = fn::tags::ValueText(tag->Value);
  const std::string_view trimmed = platform::TrimSpace(text);
  if (trimmed.empty()) return std::string(kMissing);
  return detail::shown(trimmed);
}

}  // namespace

RegistrationReport ReadReport(int number) {
  RegistrationReport out;
  out.number = number;
  auto arch = fiscal_store::ReadWholeRegistrationReport(static_cast<std::uint32_t>(number));
  if (!arch) {
    out.error = arch.error().Message();
    return out;
  }
  auto tree = fn::tags::DecodeRegistrationReport(*arch);
  if (!tree) {
    out.error = tree.error().Message();
    return out;
  }
  // The tree is document 1, which has no place for the reasons: they come from the values
  // themselves, each already decoded once above.
  for (const auto& tlv : arch->Tlvs) {
    if (tlv.Tag != kReasonTag.Uint16()) continue;
    const fn::tags::TagPtr reason = fn::tags::NewTagFromGeneric(tlv);
    if (const auto* code = std::get_if<std::uint8_t>(&reason->Value)) out.reasons.push_back(*code);
  }
  out.document = std::move(*tree);
  return out;
}

std::vector<RegistrationReport> ReadReports(int first, int last, bool stopAtError) {
  std::vector<RegistrationReport> out;
  const int count = last - first + 1;
  for (int n = first; n <= last; ++n) {
    platform::log::Infof("Чтение отчёта о регистрации {} ({} из {})", n, n - first + 1, count);
    out.push_back(ReadReport(n));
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
  if (report.error || !report.document) {
    return head + "ошибка: " + detail::shown(report.error.value_or("нет отчёта")) + "\n";
  }
  const fn::tags::Tag& d = *report.document;
  std::string kind;
  if (!report.reasons.empty()) {
    kind = "перерегистрация: ";
    for (std::size_t i = 0; i < report.reasons.size(); ++i) {
      if (i > 0) kind += ", ";
      kind += fmt::format("{} ({})", ReasonText(report.reasons[i]), report.reasons[i]);
    }
  } else {
    kind = report.number == 1 ? "регистрация" : "перерегистрация";
  }
  return head + fmt::format("{}, ФД {}, РН {}, ИНН {}, ИНН ОФД {}, ЗН ККТ {}, {}\n",
                            valueOf(d, 1012), valueOf(d, 1040), valueOf(d, 1037), valueOf(d, 1018),
                            valueOf(d, 1017), valueOf(d, 1013), kind);
}

platform::Result<std::string> ExportText(const std::string& fnNumber, const std::string& serial,
                                         const fiscal_store::FNExpirationData& expiry,
                                         const std::vector<RegistrationReport>& reports) {
  using Json = nlohmann::ordered_json;
  const auto dump = [](const Json& j) {
    return j.dump(-1, ' ', false, Json::error_handler_t::replace);
  };
  Json expiryJson;
  expiryJson["date"] = fmt::format("{:04}-{:02}-{:02}", 2000 + expiry.Datetime.Year,
                                   expiry.Datetime.Month, expiry.Datetime.Day);
  expiryJson["max_reports"] = expiry.MaxReports;
  expiryJson["reports"] = expiry.Reports;
  std::string out = fmt::format(R"({{"fn":{},"serial":{},"expiry":{},"reports":[)",
                                dump(Json(fnNumber)), dump(Json(serial)), dump(expiryJson));
  for (std::size_t i = 0; i < reports.size(); ++i) {
    const RegistrationReport& r = reports[i];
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
    out += fmt::format(R"({}{{"number":{},)", i > 0 ? "," : "", r.number);
    if (!r.reasons.empty()) out += fmt::format(R"("reasons":{},)", dump(Json(r.reasons)));
    out += fmt::format(R"("document":{}}})", *tree);
  }
  out += "]}\n";
  return out;
}

}  // namespace utils::restore_registration
