#pragma once
// The utility's command line: -doc-db, -table-db, -keep, -list, -report, -export, -undo,
// -no-power, -port, -from and -capture,
// written with one or two dashes, a value after "=" or as the next argument.

#include <optional>
#include <string>
#include <vector>

#include "platform/error.h"

namespace utils::restore_registration {

struct Options {
  std::string docDBName = "data/KXdoc.db";
  std::string tableDBName = "data/KXtable.db";
  // Restore without questions: keep the report's values, save, or refuse (see the usage).
  bool keep = false;
  // One line per registration report on standard output; nothing asked or saved.
  bool list = false;
  // The registration report to work on (1 to 255) instead of the latest.
  std::optional<int> report;
  // Every registration report as one JSON document into this file ("-": standard output).
  std::optional<std::string> exportTo;
  // A copy of the registration cells that a save replaced, to be written back.
  std::optional<std::string> undoFrom;
  // The drive is powered from outside (a USB-serial adapter): the power line is never touched,
  // and the line is closed and opened again where the drive would be power-cycled.
  bool noPower = false;
  // The drive's serial device for this run, over fn_port.json and hardware.json.
  std::optional<std::string> port;
  // An -export document to restore from instead of the drive, which is then never touched.
  std::optional<std::string> fromFile;
  // Every exchange with the drive written here at the end of the run, as a scenario of the
  // simulated drive that answers as this one did.
  std::optional<std::string> capture;
};

// The usage text: every option with its help text and default.
std::string Usage(const std::string& program);

// What a run does, as its options say.
enum class Mode {
  Restore,  // the latest registration report (or -report's) through the dialog or -keep
  List,     // -list
  Export,   // -export
  Undo,     // -undo: a copy of the cells written back, without the drive
  From,     // -from: a report of an export instead of the drive's
  Help,     // -h, -help: the usage, exit status 2
};

// A parsed command line: the mode and every option (the mode's file among them).
struct Command {
  Mode mode = Mode::Restore;
  Options options;
};

// The command the arguments give, or what is wrong with them (the caller prints it and the
// usage and exits with status 2): an unknown option or one without its value, an empty file
// name, a report number that is not 1 to 255, or options that do not go together (-keep with
// -list or -export, -list with -export, -undo with -list, -export or -report, -from with
// -list, -export or -undo). A request for help is the mode Help, not an error.
platform::Result<Command> ParseOptions(const std::vector<std::string>& args);

}  // namespace utils::restore_registration
