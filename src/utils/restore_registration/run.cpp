#include "utils/restore_registration/run.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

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
#include "platform/printf.h"
#include "platform/trim.h"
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

RunSettings ReadRunSettings(const std::filesystem::path& folder) {
  RunSettingsFile file;
  auto text = platform::ReadFile((folder / "hardware.json").string());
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

namespace transport = fiscal_store::transport;

// At the end of every run, one line on what went over the drive's line against the run's time.
class LineReport {
 public:
  LineReport() : start_(std::chrono::steady_clock::now()) {}
  ~LineReport() {
    const auto& l = transport::Line;
    const auto ran = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start_);
    log::Infof(
        "Обмен с ФН: запросов {}, байт отправлено {}, получено {}, на линии {} мс из {} мс "
        "работы",
        l.Exchanges.load(), l.BytesOut.load(), l.BytesIn.load(), l.OnTheLine.load() / 1'000'000,
        ran.count());
  }
  LineReport(const LineReport&) = delete;
  LineReport& operator=(const LineReport&) = delete;

 private:
  std::chrono::steady_clock::time_point start_;
};

// What every mode works with. The transport to the drive, once there is one, is left in
// `captured` when the run records its exchanges (-capture).
struct RunContext {
  const Options& options;
  Console& console;
  RunSettings settings;
  std::shared_ptr<CapturingTransport>& captured;
};

// What the drive said of itself when it was opened.
struct DriveInfo {
  std::string number;
  fiscal_store::StatusRespone status;
  fiscal_store::FNExpirationData expiry;
};

// The opened drive, what it said, and the registration reports the mode works on: 1 to the
// number the expiry data gives, or only the one of -report.
struct OpenDrive {
  std::shared_ptr<transport::FNTransport> line;
  DriveInfo info;
  int first = 1;
  int last = 1;
};

// Every stop names the step it happened at, then the error's own text.
platform::Error failedAt(std::string_view step, std::string_view text) {
  return platform::Error(fmt::format("{}: {}", step, text));
}
int failAt(std::string_view step, std::string_view text) {
  return fail(failedAt(step, text).Message());
}

// What start-up leaves to the modes: the run's settings, and the lock of the data directory,
// held until the run ends.
struct Started {
  RunSettings settings;
  db::DataLock lock;
};

// Configuration, the run's settings, device state, the lock of the data directory, the
// databases, the tables and the tag dictionary.
platform::Result<Started> startUp(const Options& options) {
  config::Init();
  Started started{.settings = ReadRunSettings(), .lock = {}};
  state::Init();
  const auto deviceState = state::Accessor();
  // One run at a time on a data directory, from before the databases are opened to the end:
  // a second run would mix its save with this one's.
  auto lock = db::LockDataDirectory();
  if (!lock) return std::unexpected(failedAt("блокировка каталога данных", lock.error().Message()));
  started.lock = std::move(*lock);
  const db::InitStatus opened = db::Init(std::string(db::kCellDirectory), options.docDBName,
                                         options.tableDBName, deviceState, /*aNoRegisters=*/false);
  // The register's firmware goes on without a database; this run would show table values it
  // could not read and might save over them.
  if (const auto& err = opened.tables) {
    return std::unexpected(failedAt("открытие базы данных", err->Message()));
  }
  // The restore neither reads nor writes the documents' database: one that cannot be opened
  // is the firmware's trouble, named here, not a reason to leave a register unrestored.
  if (const auto& err = opened.documents) {
    log::Warningf("база документов не открыта, восстановление идёт без неё: {}", err->Message());
  }
  // A save cut off that could be neither finished nor taken back leaves cells of two saves:
  // nothing is listed, shown or saved over them until a person has looked.
  if (const auto& err = opened.cells) {
    return std::unexpected(
        failedAt("восстановление ячеек после прерванного сохранения", err->Message()));
  }
  tables::Init();
  // No printer is installed here: the scripts see the narrow paper's width. The dictionary
  // gives -undo its tags' lengths too.
  fn::tags::Init(
      config::Version.String(), /*aDumpDocs=*/false, fn::tags::common::kV1_05,
      {.registration = [deviceState] { return deviceState->GetRegistrationParameters(0); },
       .tables = std::make_shared<tables::tableGetter>(),
       .serialNumber = config::SerialNumber.Serial});
  return started;
}

// The drive's port: the hardware configuration's for the drive, fn_port.json over it and
// -port over both.
transport::RS232Configuration portConfig(const std::optional<std::string>& port) {
  const auto& fn = config::Hardware.FN;
  auto conf =
      transport::readConfig({fn.Port, static_cast<int>(fn.Speed), static_cast<int>(fn.Timeout)});
  if (port) {
    log::Debugf("FN port for this run: {}", *port);
    conf.Name = *port;
  }
  return conf;
}

// The drive's power switched on and its port opened; the line every command of the run
// talks through (recording its exchanges for -capture).
platform::Result<std::shared_ptr<transport::FNTransport>> openLine(const RunContext& run) {
  auto power = transport::PowerSettingsFromEnvironment();
  power.external = run.options.noPower;
  transport::SetPowerSettings(std::move(power));
  if (auto st = transport::FNPowerOn(); !st) {
    return std::unexpected(failedAt("включение питания ФН", st.error().Message()));
  }
  auto tran = std::make_shared<transport::RS232_con>();
  if (auto st = tran->Open(portConfig(run.options.port)); !st) {
    return std::unexpected(failedAt("открытие порта ФН", st.error().Message()));
  }
  // A drive powered from outside is not power-cycled: its line is opened again instead, with
  // the port's configuration read again.
  transport::SetLineReopener(
      [weak = std::weak_ptr(tran), port = run.options.port]() -> platform::Status {
        if (auto t = weak.lock()) return t->Reopen(portConfig(port));
        return {};
      });
  if (!run.options.capture) return tran;
  run.captured = std::make_shared<CapturingTransport>(tran);
  return run.captured;
}

// The drive's factory number, status (it must be in its fiscal phase) and expiry data.
platform::Result<DriveInfo> readDriveInfo(transport::FNTransport& line,
                                          const RunSettings& settings) {
  constexpr std::string_view kNumber = "чтение заводского номера ФН";
  constexpr std::string_view kStatus = "чтение состояния ФН";
  constexpr std::string_view kExpiry = "чтение срока действия ФН";
  DriveInfo info;
  auto number = fiscal_store::GetFNNumber(line);
  if (!number) return std::unexpected(failedAt(kNumber, number.error().Message()));
  if (number->code != fiscal_store::NoError) {
    return std::unexpected(failedAt(kNumber, number->code.String()));
  }
  info.number = number->value;
  if (info.number.empty()) return std::unexpected(failedAt(kNumber, "Нет заводского номера ФН"));

  auto status = fiscal_store::GetStatus(line, std::chrono::seconds(settings.StatusTimeout),
                                        settings.StatusAttempts);
  if (!status) return std::unexpected(failedAt(kStatus, status.error().Message()));
  if (status->code != fiscal_store::NoError) {
    return std::unexpected(failedAt(kStatus, status->code.String()));
  }
  info.status = std::move(status->value);
  log::Debugf("FN status: {}", info.status.String());
  if (info.status.Phase != kFiscalPhase) {
    return std::unexpected(failedAt(
        kStatus, fmt::format("ФН {} не в фискальном режиме: {}", info.number, info.status.Phase)));
  }

  auto expiration =
      fiscal_store::GetFNExpirationData(line, std::chrono::seconds(settings.ExpirationTimeout));
  if (!expiration) return std::unexpected(failedAt(kExpiry, expiration.error().Message()));
  if (expiration->code != fiscal_store::NoError) {
    return std::unexpected(failedAt(kExpiry, expiration->code.String()));
  }
  info.expiry = expiration->value;
  log::Debugf("FN expiration data: {}", platform::PlusV(info.expiry));
  return info;
}

// The drive opened and asked who it is, and the reports of the mode: registration reports 1
// to the number the expiry data gives, or the one -report names (the drive counts it as
// document 1 whatever its number).
platform::Result<OpenDrive> openDrive(const RunContext& run) {
  auto line = openLine(run);
  if (!line) return std::unexpected(line.error());
  auto info = readDriveInfo(**line, run.settings);
  if (!info) return std::unexpected(info.error());
  constexpr std::string_view kChoice = "выбор отчёта о регистрации";
  const int reports = info->expiry.Reports;
  // A drive that has never been registered (or says so) has nothing to restore or list; it
  // must not be asked for report 0.
  if (reports < 1) {
    return std::unexpected(
        failedAt(kChoice, fmt::format("в ФН {} нет отчётов о регистрации", info->number)));
  }
  const auto& wanted = run.options.report;
  if (wanted && *wanted > reports) {
    return std::unexpected(failedAt(
        kChoice, fmt::format("отчёта {} нет: в ФН отчётов о регистрации {}", *wanted, reports)));
  }
  return OpenDrive{.line = std::move(*line),
                   .info = std::move(*info),
                   .first = wanted.value_or(1),
                   .last = wanted.value_or(reports)};
}

// The report, read whole and decoded (or the reason it could not be, named after `step`),
// restored through the dialog or -keep with the drive's number `fnNumber`.
int restore(const RegistrationReport& report, const std::string& fnNumber, std::string_view step,
            const RunContext& run) {
  if (report.error) return fail(fmt::format("{}: {}", step, *report.error));
  const fn::tags::Tag& document = *report.document;
  auto json = fn::tags::OutTagJSON(document.OutTag());
  if (!json) return fail("вывод отчёта о регистрации в JSON: " + json.error().Message());
  log::Debug(platform::Sprintf("Result: %+v", {*json}));

  const DialogSettings dialog{
      .keep = run.options.keep, .serial = config::SerialNumber.Serial, .version = report.version};
  if (auto st = RunDialog(document, fnNumber, run.console, dialog); !st) {
    return fail("диалог регистрации: " + st.error().Message());
  }
  return kExitSuccess;
}

// The mode Restore: the chosen report read whole and every value decoded, or the run stops (a
// report cut short or one value that cannot be decoded would otherwise offer blanks to be
// saved), then restored.
int restoreFromDrive(const RunContext& run) {
  auto drive = openDrive(run);
  if (!drive) return fail(drive.error().Message());
  const RegistrationReport report =
      ReadReport(*drive->line, drive->last, std::chrono::seconds(run.settings.ArchiveTimeout));
  return restore(report, drive->info.number,
                 fmt::format("чтение отчёта о регистрации {} из архива ФН", drive->last), run);
}

// The mode List: every report gets its line, the ones that cannot be read too; then the run
// fails if any could not.
int listReports(const RunContext& run) {
  auto drive = openDrive(run);
  if (!drive) return fail(drive.error().Message());
  const int reports = drive->info.expiry.Reports;
  int failed = 0;
  for (const auto& r : ReadReports(*drive->line, drive->first, drive->last, /*stopAtError=*/false,
                                   std::chrono::seconds(run.settings.ArchiveTimeout))) {
    run.console.Write(ListLine(r, r.number == reports));
    failed += r.error.has_value();
  }
  if (failed > 0) {
    return failAt(
        "чтение отчётов о регистрации",
        fmt::format("не прочитано отчётов: {} из {}", failed, drive->last - drive->first + 1));
  }
  return kExitSuccess;
}

// The mode Export: the reports as one JSON document, into the file or on standard output;
// nothing is written when one cannot be read.
int exportReports(const RunContext& run) {
  auto drive = openDrive(run);
  if (!drive) return fail(drive.error().Message());
  const auto read = ReadReports(*drive->line, drive->first, drive->last, /*stopAtError=*/true,
                                std::chrono::seconds(run.settings.ArchiveTimeout));
  auto text = ExportText(drive->info.number, config::SerialNumber.Serial, drive->info.expiry, read);
  if (!text) {
    return failAt("выгрузка отчётов о регистрации", text.error().Message());
  }
  const std::string& to = *run.options.exportTo;
  if (to == "-") {
    run.console.Write(*text);
  } else if (auto st = platform::WriteFileAtomic(to, *text, 0644); !st) {
    return failAt(fmt::format("запись выгрузки в {}", to), st.error().Message());
  }
  return kExitSuccess;
}

// The mode Undo: a copy of the tables' own cells written back without the drive.
int undo(const RunContext& run) {
  if (auto st = RunUndo(*run.options.undoFrom, run.console,
                        {.keep = run.options.keep, .serial = config::SerialNumber.Serial});
      !st) {
    return fail(fmt::format("возврат значений из резервной копии: {}", st.error().Message()));
  }
  return kExitSuccess;
}

// The mode From: a report of an -export document restored as from the drive, which is never
// touched, nor its power line.
int restoreFromExport(const RunContext& run) {
  const std::string& path = *run.options.fromFile;
  auto exported = ReadExport(path);
  if (!exported) {
    return fail(
        fmt::format("чтение выгрузки {}: {}", detail::shown(path), exported.error().Message()));
  }
  // The report asked for, or the latest: the highest number.
  const auto& wanted = run.options.report;
  const ExportedReport* chosen = nullptr;
  for (const auto& r : exported->reports) {
    if (wanted ? r.number == *wanted : !chosen || r.number > chosen->number) chosen = &r;
  }
  if (chosen == nullptr) {
    return fail(
        fmt::format("выбор отчёта о регистрации: в выгрузке нет отчёта {}", wanted.value_or(0)));
  }
  log::Infof("Отчёт о регистрации {} из выгрузки {} (ФН {}, версия выгрузки {})", chosen->number,
             path, exported->fn, exported->version);
  // Another register's registration is not put back without a person saying so.
  if (!detail::sameSerialNumber(exported->serial, config::SerialNumber.Serial)) {
    const std::string other = fmt::format(
        "выгрузка сделана на ККТ с заводским номером [{}], у этой ККТ заводской номер [{}]",
        detail::shown(platform::TrimSpace(exported->serial)),
        detail::shown(config::SerialNumber.Serial));
    if (run.options.keep) {
      return fail(fmt::format("чтение выгрузки {}: {}; без вопросов не сохраняю",
                              detail::shown(path), other));
    }
    run.console.Write("Внимание: " + other + "\n");
  }
  return restore(ReportFromArchive(chosen->number, chosen->archive), exported->fn,
                 fmt::format("чтение отчёта о регистрации {} из выгрузки", chosen->number), run);
}

// The command after its options were read: start-up, then its mode.
int runCommand(const Command& command, Console& console,
               std::shared_ptr<CapturingTransport>& captured) {
  const auto started = startUp(command.options);
  if (!started) return fail(started.error().Message());
  const RunContext run{.options = command.options,
                       .console = console,
                       .settings = started->settings,
                       .captured = captured};
  switch (command.mode) {
    case Mode::Restore:
      return restoreFromDrive(run);
    case Mode::List:
      return listReports(run);
    case Mode::Export:
      return exportReports(run);
    case Mode::Undo:
      return undo(run);
    case Mode::From:
      return restoreFromExport(run);
    case Mode::Help:
      break;
  }
  return kExitFailure;  // Run answers help itself
}

// The exchanges of -capture are written whether the run succeeded or failed: a failure is what
// a developer most needs to see. Gives the run's exit status, or a failure to write them.
int writeCapture(const Options& options, const CapturingTransport* captured, int status) {
  if (!options.capture || captured == nullptr) return status;
  if (auto st = WriteCapture(*options.capture, captured->Exchanges()); !st) {
    return fail(fmt::format("запись обмена с ФН в {}: {}", *options.capture, st.error().Message()));
  }
  log::Infof("Обмен с ФН записан в {}: запросов {}", *options.capture,
             captured->Exchanges().size());
  return status;
}

}  // namespace

int Run(const std::vector<std::string>& args, Console& console) {
  const std::string program = args.empty() ? "restore_registration" : args.front();
  auto command = ParseOptions(args);
  if (!command || command->mode == Mode::Help) {
    if (!command) console.WriteError(command.error().Message() + "\n");
    console.WriteError(Usage(program));
    return kExitFailure;
  }
  log::SetLevel(log::Level::Debug);
  const LineReport lineReport;
  std::shared_ptr<CapturingTransport> captured;
  const int status = runCommand(*command, console, captured);
  return writeCapture(command->options, captured.get(), status);
}

}  // namespace utils::restore_registration
