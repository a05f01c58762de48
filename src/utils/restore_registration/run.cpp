#include "utils/restore_registration/run.h"

#include <chrono>
#include <memory>

#include "config/config.h"
#include "db/data_lock.h"
#include "db/db.h"
#include "fiscal_store/archive.h"
#include "fiscal_store/commands.h"
#include "fiscal_store/transport/power.h"
#include "fiscal_store/transport/transport.h"
#include "fn/documents/documents.h"
#include "fn/tags/tags.h"
#include "platform/file.h"
#include "platform/json_decode.h"
#include "platform/log.h"
#include "platform/trim.h"
#include "platform/printf.h"
#include "state/state.h"
#include "tables/tables.h"
#include "utils/restore_registration/answer_checks.h"
#include "utils/restore_registration/capture.h"
#include "utils/restore_registration/dialog.h"
#include "utils/restore_registration/from_export.h"
#include "utils/restore_registration/options.h"
#include "utils/restore_registration/registrations.h"
#include "utils/restore_registration/undo.h"

namespace utils::restore_registration {
namespace {

using namespace std::chrono_literals;
namespace log = platform::log;

constexpr int kFiscalPhase = 3;

// Every failure of the sequence ends the run: its text on standard error, exit status 2.
int fail(std::string_view text) {
  log::Fatal(text);
  return kExitFailure;
}

}  // namespace

namespace {

// hardware.json as the run reads it: only its own object.
struct RunSettingsFile {
  RunSettings RestoreRegistration;
};

}  // namespace
}  // namespace utils::restore_registration

template <>
struct platform::RecordFields<utils::restore_registration::RunSettingsFile> {
  using T = utils::restore_registration::RunSettingsFile;
  static constexpr auto fields = std::tuple{Field("RestoreRegistration", &T::RestoreRegistration)};
};

namespace utils::restore_registration {

RunSettings ReadRunSettings() {
  RunSettingsFile file;
  auto text = platform::ReadFile("hardware.json");
  if (!text) return file.RestoreRegistration;
  if (auto st = platform::DecodeJSONOver(*text, file); !st) {
    log::Debugf("Run settings decode error: {}", st.error());
  }
  auto& s = file.RestoreRegistration;
  if (s.StatusTimeout <= 0 || s.StatusAttempts <= 0 || s.ExpirationTimeout <= 0 ||
      s.ArchiveTimeout <= 0) {
    log::Debugf("Run settings out of range, the defaults apply: {}", platform::PlusV(s));
    return RunSettings{};
  }
  return s;
}

namespace {

// At the end of every run, one line on what went over the drive's line against the run's time.
class LineReport {
 public:
  LineReport() : start_(std::chrono::steady_clock::now()) {}
  ~LineReport() {
    const auto& l = fiscal_store::transport::Line;
    const auto ran = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start_);
    log::Infof("Обмен с ФН: запросов {}, байт отправлено {}, получено {}, на линии {} мс из {} мс "
               "работы",
               l.Exchanges.load(), l.BytesOut.load(), l.BytesIn.load(),
               l.OnTheLine.load() / 1'000'000, ran.count());
  }
  LineReport(const LineReport&) = delete;
  LineReport& operator=(const LineReport&) = delete;

 private:
  std::chrono::steady_clock::time_point start_;
};

// The report, read whole and decoded (or the reason it could not be, named after `step`),
// restored through the dialog or -keep with the drive's number `fnNumber`.
int restore(const RegistrationReport& report, const std::string& fnNumber, std::string_view step,
            const Options& options, Console& console) {
  if (report.error) return fail(fmt::format("{}: {}", step, *report.error));
  const fn::tags::Tag& document = *report.document;
  auto json = fn::tags::OutTagJSON(document.OutTag());
  if (!json) return fail("вывод отчёта о регистрации в JSON: " + json.error().Message());
  log::Debug(platform::Sprintf("Result: %+v", {*json}));

  const DialogSettings dialog{
      .keep = options.keep, .serial = config::SerialNumber.Serial, .version = report.version};
  if (auto st = RunDialog(document, fnNumber, console, dialog); !st) {
    return fail("диалог регистрации: " + st.error().Message());
  }
  return kExitSuccess;
}

// -from: a report of an -export document restored as from the drive, which is never touched.
int restoreFromExport(const std::string& path, const Options& options, Console& console) {
  auto exported = ReadExport(path);
  if (!exported) {
    return fail(fmt::format("чтение выгрузки {}: {}", detail::shown(path),
                            exported.error().Message()));
  }
  // The report asked for, or the latest: the highest number.
  const ExportedReport* chosen = nullptr;
  for (const auto& r : exported->reports) {
    if (options.report ? r.number == *options.report : !chosen || r.number > chosen->number) {
      chosen = &r;
    }
  }
  if (chosen == nullptr) {
    return fail(fmt::format("выбор отчёта о регистрации: в выгрузке нет отчёта {}",
                            options.report.value_or(0)));
  }
  log::Infof("Отчёт о регистрации {} из выгрузки {} (ФН {}, версия выгрузки {})", chosen->number,
             path, exported->fn, exported->version);
  // Another register's registration is not put back without a person saying so.
  if (!detail::sameSerialNumber(exported->serial, config::SerialNumber.Serial)) {
    const std::string other = fmt::format(
        "выгрузка сделана на ККТ с заводским номером [{}], у этой ККТ заводской номер [{}]",
        detail::shown(platform::TrimSpace(exported->serial)),
        detail::shown(config::SerialNumber.Serial));
    if (options.keep) return fail(fmt::format("чтение выгрузки {}: {}; без вопросов не сохраняю",
                                              detail::shown(path), other));
    console.Write("Внимание: " + other + "\n");
  }
  return restore(ReportFromArchive(chosen->number, chosen->archive), exported->fn,
                 fmt::format("чтение отчёта о регистрации {} из выгрузки", chosen->number),
                 options, console);
}

// The run after its options were read. The transport to the drive, once there is one, is
// left in `captured` when the run records its exchanges (-capture).
int runWith(const Options& options, Console& console,
            std::shared_ptr<CapturingTransport>& captured) {
  config::Init();
  const RunSettings settings = ReadRunSettings();
  state::Init();
  const auto deviceState = state::Accessor();
  // One run at a time on a data directory, from before the databases are opened to the end:
  // a second run would mix its save with this one's.
  auto lock = db::LockDataDirectory();
  if (!lock) return fail(fmt::format("блокировка каталога данных: {}", lock.error().Message()));
  db::Init(options.docDBName, options.tableDBName, deviceState, /*aNoRegisters=*/false);
  // The register's firmware goes on without a database; this run would show table values it
  // could not read and might save over them.
  if (auto err = db::TablesDBError()) {
    return fail(fmt::format("открытие базы данных: {}", err->Message()));
  }
  // The restore neither reads nor writes the documents' database: one that cannot be opened
  // is the firmware's trouble, named here, not a reason to leave a register unrestored.
  if (auto err = db::DocumentsDBError()) {
    log::Warningf("база документов не открыта, восстановление идёт без неё: {}", err->Message());
  }
  // A save cut off that could be neither finished nor taken back leaves cells of two saves:
  // nothing is listed, shown or saved over them until a person has looked.
  if (auto err = db::CellStoreRecoveryError()) {
    return fail(fmt::format("восстановление ячеек после прерванного сохранения: {}",
                            err->Message()));
  }
  tables::Init();
  // No printer is installed here: the scripts see the narrow paper's width. The dictionary
  // gives -undo its tags' lengths too.
  fn::tags::Init(
      config::Version.String(), /*aDumpDocs=*/false, fn::tags::common::kV1_05,
      {.registration = [deviceState] { return deviceState->GetRegistrationParameters(0); },
       .tables = std::make_shared<tables::tableGetter>(),
       .serialNumber = config::SerialNumber.Serial});
  // A copy of the tables' own cells is written back without the drive.
  if (options.undoFrom) {
    if (auto st = RunUndo(*options.undoFrom, console,
                           {.keep = options.keep, .serial = config::SerialNumber.Serial}); !st) {
      return fail(fmt::format("возврат значений из резервной копии: {}", st.error().Message()));
    }
    return kExitSuccess;
  }
  // A report of an export instead of the drive's: neither the drive nor its power line is used.
  if (options.fromFile) return restoreFromExport(*options.fromFile, options, console);
  auto power = fiscal_store::transport::PowerSettingsFromEnvironment();
  power.external = options.noPower;
  fiscal_store::transport::SetPowerSettings(std::move(power));

  // Every stop names the step it happened at, then the error's own text.
  const auto failAt = [](std::string_view step, std::string_view text) {
    return fail(fmt::format("{}: {}", step, text));
  };
  constexpr std::string_view kPower = "включение питания ФН";
  constexpr std::string_view kPort = "открытие порта ФН";
  constexpr std::string_view kNumber = "чтение заводского номера ФН";
  constexpr std::string_view kStatus = "чтение состояния ФН";
  constexpr std::string_view kExpiry = "чтение срока действия ФН";

  if (auto st = fiscal_store::transport::FNPowerOn(); !st) {
    return failAt(kPower, st.error().Message());
  }
  auto tran = std::make_shared<fiscal_store::transport::RS232_con>();
  if (options.port) tran->SetPortName(*options.port);
  if (auto st = tran->Open(); !st) return failAt(kPort, st.error().Message());
  fiscal_store::transport::Transport_con = tran;
  if (options.capture) {
    captured = std::make_shared<CapturingTransport>(tran);
    fiscal_store::transport::Transport_con = captured;
  }
  // A drive powered from outside is not power-cycled: its line is opened again instead.
  fiscal_store::transport::SetLineReopener(
      [weak = std::weak_ptr(tran)]() -> platform::Status {
        if (auto t = weak.lock()) return t->Reopen();
        return {};
      });

  auto number = fiscal_store::GetFNNumber();
  if (!number) return failAt(kNumber, number.error().Message());
  if (number->code != fiscal_store::NoError) return failAt(kNumber, number->code.String());
  const std::string fnNumber = number->value;
  if (fnNumber.empty()) return failAt(kNumber, "Нет заводского номера ФН");

  auto status = fiscal_store::GetStatus(std::chrono::seconds(settings.StatusTimeout),
                                        settings.StatusAttempts);
  if (!status) return failAt(kStatus, status.error().Message());
  const auto& [fnStatus, statusCode] = *status;
  if (statusCode != fiscal_store::NoError) return failAt(kStatus, statusCode.String());
  log::Debugf("FN status: {}", fnStatus.String());
  if (fnStatus.Phase != kFiscalPhase) {
    return failAt(kStatus,
                  fmt::format("ФН {} не в фискальном режиме: {}", fnNumber, fnStatus.Phase));
  }

  auto expiration =
      fiscal_store::GetFNExpirationData(std::chrono::seconds(settings.ExpirationTimeout));
  if (!expiration) return failAt(kExpiry, expiration.error().Message());
  if (expiration->code != fiscal_store::NoError) return failAt(kExpiry, expiration->code.String());
  log::Debugf("FN expiration data: {}", platform::PlusV(expiration->value));

  // Registration reports 1 to the number the expiry data gives; the dialog works on the
  // latest unless -report names another (the drive counts it as document 1 whatever its
  // number).
  const int reports = expiration->value.Reports;
  // A drive that has never been registered (or says so) has nothing to restore or list; it
  // must not be asked for report 0.
  if (reports < 1) {
    return failAt("выбор отчёта о регистрации",
                  fmt::format("в ФН {} нет отчётов о регистрации", fnNumber));
  }
  if (options.report && *options.report > reports) {
    return failAt(
        "выбор отчёта о регистрации",
        fmt::format("отчёта {} нет: в ФН отчётов о регистрации {}", *options.report, reports));
  }
  const int first = options.report.value_or(1);
  const int last = options.report.value_or(reports);

  if (options.list) {
    // Every report gets its line, the ones that cannot be read too; then the run fails.
    int failed = 0;
    for (const auto& r : ReadReports(first, last, /*stopAtError=*/false,
                                     std::chrono::seconds(settings.ArchiveTimeout))) {
      console.Write(ListLine(r, r.number == reports));
      failed += r.error.has_value();
    }
    if (failed > 0) {
      return failAt("чтение отчётов о регистрации",
                    fmt::format("не прочитано отчётов: {} из {}", failed, last - first + 1));
    }
    return kExitSuccess;
  }
  if (options.exportTo) {
    const auto read = ReadReports(first, last, /*stopAtError=*/true,
                                  std::chrono::seconds(settings.ArchiveTimeout));
    auto text = ExportText(fnNumber, config::SerialNumber.Serial, expiration->value, read);
    if (!text) return failAt("выгрузка отчётов о регистрации", text.error().Message());
    if (*options.exportTo == "-") {
      console.Write(*text);
    } else if (auto st = platform::WriteFileAtomic(*options.exportTo, *text, 0644); !st) {
      return failAt(fmt::format("запись выгрузки в {}", *options.exportTo), st.error().Message());
    }
    return kExitSuccess;
  }

  const std::uint32_t reportNumber = static_cast<std::uint32_t>(last);
  // The report is read whole and every value decoded, or the run stops: a report cut short
  // or one value that cannot be decoded would otherwise offer blanks to be saved.
  const RegistrationReport report =
      ReadReport(static_cast<int>(reportNumber), std::chrono::seconds(settings.ArchiveTimeout));
  return restore(report, fnNumber, fmt::format("чтение отчёта о регистрации {} из архива ФН",
                                               reportNumber),
                 options, console);
}

}  // namespace

int Run(const std::vector<std::string>& args, Console& console) {
  const std::string program = args.empty() ? "restore_registration" : args.front();
  std::string problem;
  auto options = ParseOptions(args, &problem);
  if (!options) {
    if (!problem.empty()) console.WriteError(problem + "\n");
    console.WriteError(Usage(program));
    return kExitFailure;
  }

  log::SetLevel(log::Level::Debug);
  const LineReport lineReport;
  std::shared_ptr<CapturingTransport> captured;
  int status = runWith(*options, console, captured);
  // The exchanges are written whether the run succeeded or failed: a failure is what a
  // developer most needs to see.
  if (options->capture && captured) {
    if (auto st = WriteCapture(*options->capture, captured->Exchanges()); !st) {
      status = fail(fmt::format("запись обмена с ФН в {}: {}", *options->capture,
                                st.error().Message()));
    } else {
      log::Infof("Обмен с ФН записан в {}: запросов {}", *options->capture,
                 captured->Exchanges().size());
    }
  }
  return status;
}

}  // namespace utils::restore_registration
