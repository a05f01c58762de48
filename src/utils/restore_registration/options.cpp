#include "utils/restore_registration/options.h"

#include <fmt/format.h>
#include <getopt.h>

#include <algorithm>
#include <charconv>
#include <string_view>
#include <utility>

namespace utils::restore_registration {
namespace {

// "-name", "--name", "-name=value" written with exactly `name`.
bool writtenInFull(std::string_view arg, std::string_view name) {
  // At most two dashes are taken off, so "---keep" leaves "-keep" and does not match. The cut at
  // "=" makes "-report=2" compare as "report".
  arg.remove_prefix(std::min<std::size_t>(arg.find_first_not_of('-'), 2));
  return arg.substr(0, arg.find('=')) == name;
}

// The highest report number the drive can be asked for (one byte in the request).
constexpr int kMaxReportNumber = 255;

// A report number written in plain decimal, 1 to kMaxReportNumber.
std::optional<int> reportNumber(std::string_view text) {
  int n = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  // from_chars stops at the first character that does not fit, so `end` must reach the end of the
  // text: "2x" is refused. It accepts no leading plus, and the test for a leading zero refuses
  // "07". The emptiness test comes first because front() needs a character.
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || n < 1 ||
      n > kMaxReportNumber || text.front() == '0') {
    return std::nullopt;
  }
  return n;
}

// The mode of options that go together: a file to undo from or restore from names the mode,
// then -list and -export; without any of them the run restores from the drive.
Mode modeOf(const Options& o) {
  if (o.undoFrom) return Mode::Undo;
  if (o.fromFile) return Mode::From;
  if (o.list) return Mode::List;
  if (o.exportTo) return Mode::Export;
  return Mode::Restore;
}

}  // namespace

std::string Usage(const std::string& program) {
  // The default file names are read from a fresh Options, the same start ParseOptions has, so the
  // help cannot drift from them. The rest of the text is fixed: a change to the options or to the
  // combinations refused below has to be repeated here.
  const Options defaults;
  return fmt::format(
      "Usage of {}:\n"
      "  -capture file\n"
      "    \twrites every exchange with the drive into the file at the end of the run, whether\n"
      "    \tit succeeded or failed, as a scenario for the simulated drive (fnsim --scenario)\n"
      "    \tthat answers as this drive did; it holds what the drive holds (the user's name,\n"
      "    \tINN, address)\n"
      "  -doc-db string\n"
      "    \tDB for documents file name (default \"{}\")\n"
      "  -export file\n"
      "    \twrites every registration report of the drive (or only the one of -report) as\n"
      "    \tone JSON document into the file, replaced whole, or with - to standard output;\n"
      "    \tasks nothing, saves nothing; writes nothing and exits with status 2 when a\n"
      "    \treport cannot be read\n"
      "  -from file\n"
      "    \trestores from an -export document instead of the drive (a dead drive, a new\n"
      "    \tboard): its latest report, or the one of -report, through the same dialog or\n"
      "    \t-keep; the drive and its power line are not touched\n"
      "  -keep\n"
      "    \tasks nothing: keeps every value of the registration report (a value the report\n"
      "    \tlacks is 0 or empty), saves and prints both tables; saves nothing and exits\n"
      "    \twith status 2 when the user's INN or the registration number is missing or a\n"
      "    \tcheck before saving fails; with -undo: writes the copy back without the question\n"
      "  -no-power\n"
      "    \tthe drive is powered from outside (a USB-serial adapter on a bench): the power\n"
      "    \tline is never touched; where the drive would be power-cycled its port is closed\n"
      "    \tand opened again\n"
      "  -list\n"
      "    \tprints one line per registration report of the drive (or only the one of\n"
      "    \t-report): number, date and time, fiscal document number, registration number,\n"
      "    \tuser's INN, OFD's INN, register's serial number and, for a re-registration, its\n"
      "    \treasons; the latest is marked; asks nothing, saves nothing; exits with status 2\n"
      "    \tafter the list when a report cannot be read\n"
      "  -port device\n"
      "    \tthe drive's serial device for this run, over fn_port.json (e.g. /dev/ttyUSB0)\n"
      "  -report n\n"
      "    \tworks on registration report n (1 to the number of reports the drive holds)\n"
      "    \tinstead of the latest\n"
      "  -table-db string\n"
      "    \tDB for tables and registers file name (default \"{}\")\n"
      "  -undo file\n"
      "    \tshows the values a copy in data/backup holds beside the current ones and, when\n"
      "    \tconfirmed, writes them back as one save; every save first copies the values it\n"
      "    \treplaces into data/backup/registration-<UTC time>.json (the newest 20 are kept)\n"
      "\n"
      "-keep does not go with -list or -export, -list not with -export, -undo not with\n"
      "-list, -export, -report or -from, and -from not with -list or -export; an argument\n"
      "that is no option is refused.\n"
      "Exit status: 0 when the job was done, 2 otherwise.\n",
      program, defaults.docDBName, defaults.tableDBName);
}

platform::Result<Command> ParseOptions(const std::vector<std::string>& args) {
  enum {
    kDocDB = 1,
    kTableDB,
    kKeep,
    kList,
    kReport,
    kExport,
    kUndo,
    kNoPower,
    kPort,
    kFrom,
    kCapture,
    kHelp
  };
  static const option longOptions[] = {{"doc-db", required_argument, nullptr, kDocDB},
                                       {"keep", no_argument, nullptr, kKeep},
                                       {"list", no_argument, nullptr, kList},
                                       {"report", required_argument, nullptr, kReport},
                                       {"export", required_argument, nullptr, kExport},
                                       {"undo", required_argument, nullptr, kUndo},
                                       {"table-db", required_argument, nullptr, kTableDB},
                                       {"no-power", no_argument, nullptr, kNoPower},
                                       {"port", required_argument, nullptr, kPort},
                                       {"from", required_argument, nullptr, kFrom},
                                       {"capture", required_argument, nullptr, kCapture},
                                       {"help", no_argument, nullptr, kHelp},
                                       {"h", no_argument, nullptr, kHelp},
                                       {nullptr, 0, nullptr, 0}};
  std::vector<std::string> storage(args);
  std::vector<char*> argv;
  for (auto& a : storage) argv.push_back(a.data());
  argv.push_back(nullptr);

  Options opts;
  optind = 0;  // full re-initialisation, so the parser can run more than once
  opterr = 0;
  const int argc = static_cast<int>(storage.size());
  for (;;) {
    int index = 0;
    const int token = optind == 0 ? 1 : optind;
    // The leading "+" stops at the first argument that is not an option.
    int c = getopt_long_only(argc, argv.data(), "+", longOptions, &index);
    if (c == -1) break;
    // The parser accepts unambiguous abbreviations ("-doc"); only the full names are defined.
    if (c != '?' && c != ':' && !writtenInFull(storage[token], longOptions[index].name)) c = '?';
    switch (c) {
      case kDocDB:
      case kTableDB:
        // An empty name would be a database of SQLite's own in a temporary file, gone at the
        // end of the run: whatever was written there would be lost.
        if (optarg == nullptr || *optarg == '\0') {
          return platform::Fail(fmt::format("empty file name for -{}", longOptions[index].name));
        }
        (c == kDocDB ? opts.docDBName : opts.tableDBName) = optarg;
        break;
      case kKeep:
        opts.keep = true;
        break;
      case kList:
        opts.list = true;
        break;
      case kReport: {
        auto n = reportNumber(optarg == nullptr ? "" : optarg);
        if (!n) {
          return platform::Fail(fmt::format("-report takes a report number from 1 to {}: {}",
                                            kMaxReportNumber, optarg == nullptr ? "" : optarg));
        }
        opts.report = n;
        break;
      }
      case kNoPower:
        opts.noPower = true;
        break;
      case kPort:
        if (optarg == nullptr || *optarg == '\0') {
          return platform::Fail("empty device name for -port");
        }
        opts.port = optarg;
        break;
      case kExport:
      case kUndo:
      case kFrom:
      case kCapture:
        if (optarg == nullptr || *optarg == '\0') {
          return platform::Fail(fmt::format("empty file name for -{}", longOptions[index].name));
        }
        (c == kExport ? opts.exportTo
         : c == kUndo ? opts.undoFrom
         : c == kFrom ? opts.fromFile
                      : opts.capture) = optarg;
        break;
      case kHelp:
        return Command{.mode = Mode::Help, .options = {}};
      default:
        return platform::Fail(fmt::format("flag provided but not defined or missing its value: {}",
                                          token < argc ? storage[token] : std::string()));
    }
  }
  // A word that is no option (a dash forgotten: "report 2"), or anything after "--", would
  // otherwise end the options silently and the run would go on without those after it.
  if (optind < argc) {
    return platform::Fail(
        fmt::format("argument that is no option: {} (every argument is an "
                    "option, its value after it)",
                    storage[optind]));
  }
  const char* clash = nullptr;
  if (opts.keep && (opts.list || opts.exportTo)) {
    clash = "-keep does not go with -list or -export: they save nothing";
  } else if (opts.list && opts.exportTo) {
    clash = "-list and -export do not go together";
  } else if (opts.undoFrom && (opts.list || opts.exportTo || opts.report || opts.fromFile)) {
    clash = "-undo does not go with -list, -export, -report or -from: it reads no report";
  } else if (opts.fromFile && (opts.list || opts.exportTo)) {
    clash = "-from does not go with -list or -export: it restores";
  }
  if (clash != nullptr) return platform::Fail(clash);
  return Command{.mode = modeOf(opts), .options = std::move(opts)};
}

}  // namespace utils::restore_registration
