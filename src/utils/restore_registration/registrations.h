#pragma once
// Every registration report of the drive: read one after the other for -list and -export,
// one line each for the list, one JSON document for the export.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fiscal_store/commands.h"
#include "fiscal_store/tlv/document.h"
#include "fiscal_store/transport/transport.h"
#include "fn/tags/report.h"
#include "fn/tags/tags.h"
#include "platform/error.h"

namespace utils::restore_registration {

// One registration report as read: the decoded tree, its format and kind, the reasons of a
// re-registration (1.05: the codes of tag 1101, which document 1 does not keep; 1.1 and 1.2:
// the bits of tag 1205), or why it could not be read.
struct RegistrationReport {
  int number = 0;
  fn::tags::TagPtr document;
  std::uint8_t version = fn::tags::kFormat105;
  fn::tags::ReportKind kind = fn::tags::ReportKind::Unmarked;
  std::vector<std::uint8_t> reasons;
  std::vector<fn::tags::NamedBit> changes;
  // Every value of the report in the drive's order (the export names the later formats' own).
  fn::tags::TagList values;
  std::vector<fn::tags::UnknownValue> unknown;
  // The values as the drive sent them, and the type it marked the report with: what the
  // export keeps so that -from decodes the report as from the drive.
  fiscal_store::ArchiveDocument archive;
  std::optional<std::string> error;  // the report's error; `document` is null then

  // A re-registration: marked or with reasons, or, unmarked, any report after the first.
  bool Reregistration() const;
};

// Reads registration report `number` whole through `tr` and decodes it (see
// fn::documents::ReadRegistrationReport). A report that gives one of the dialog's parameters
// (or the conditions of use, 1290) twice with different values is refused, naming both
// ("тег 1018 (ИНН пользователя) дважды с разными значениями: [a] и [b]"). Values with tags no
// dictionary knows are named, with their lengths, in one warning line of the log. Each
// exchange with the drive waits `timeout` for its answer (zero: the port's time-out).
RegistrationReport ReadReport(fiscal_store::transport::FNTransport& tr, int number,
                              std::chrono::nanoseconds timeout = std::chrono::nanoseconds::zero());

// Report `number` decoded from its values as the drive sent them (read from the drive, or from
// an export), with the same refusals and warning as ReadReport.
RegistrationReport ReportFromArchive(int number, fiscal_store::ArchiveDocument arch);

// The export's marker and the version of its form: 2 adds the marker, the values as the drive
// sent them ("tlvs", "marked_type") and the format's keys; an export without a version is the
// first form (its reports only as trees).
inline constexpr std::string_view kExportMarker = "restore_registration";
inline constexpr int kExportVersion = 2;

// Reads reports `first` to `last` in order, logging at info level a progress line before each
// ("Чтение отчёта о регистрации 2 (2 из 3)"). With `stopAtError` the reading ends after the
// first report that fails.
std::vector<RegistrationReport> ReadReports(
    fiscal_store::transport::FNTransport& tr, int first, int last, bool stopAtError,
    std::chrono::nanoseconds timeout = std::chrono::nanoseconds::zero());

// The text of a re-registration reason code: 1 "замена ФН", 2 "смена ОФД", 3 "изменение
// реквизитов пользователя", 4 "изменение настроек ККТ", another "код <n>".
std::string ReasonText(std::uint8_t code);

// The list's line of a report, line feed included:
//   "3 (последний): 2025-02-01 09:00, ФД 58, РН 0001234567002579, ИНН 7701234560,
//    ИНН ОФД 7704123450, ЗН ККТ 12345678901234567890, ФФД 1.05, перерегистрация: смена ОФД (2)"
// (one line; "регистрация" for a registration, "перерегистрация" for a re-registration
// without reasons; the bits of 1205 as "смена ОФД (бит 1)"). A value the report lacks shows as
// "—"; texts are trimmed and shown escaped. A report that failed: "2: ошибка: <error>".
std::string ListLine(const RegistrationReport& report, bool latest);

// The export's JSON text, a line feed at its end:
//   {"fn":"<number>","serial":"<serial>","expiry":{"date":"2026-08-17","max_reports":30,
//    "reports":3},"reports":[{"number":1,"format":"1.05","document":<the tree's "Result"
//    JSON>},{"number":2,"format":"1.05","reasons":[2],"document":...},...]}
// "reasons" only for a report that has 1101 codes; "changes" (the bits of 1205, each
// {"bit":1,"name":"смена ОФД"}) for one that has 1205; for a report of format 1.1 or 1.2
// "format_tags": each value whose tag the 1.05 report does not carry, {"tag":1290,"name":
// "<the tag's name>","value":36,"bits":[{"bit":2,"name":"..."}]} (a container's values as
// "tags", nested). Fails when a report failed (its error, naming its number) or a tree cannot
// be written as JSON.
platform::Result<std::string> ExportText(const std::string& fnNumber, const std::string& serial,
                                         const fiscal_store::FNExpirationData& expiry,
                                         const std::vector<RegistrationReport>& reports);

}  // namespace utils::restore_registration
