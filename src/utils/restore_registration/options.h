#pragma once
// The utility's command line: -doc-db, -table-db, -keep, -list, -report, -export, -undo,
// -no-power, -port, -from and -capture,
// written with one or two dashes, a value after "=" or as the next argument.

#include <optional>
#include <string>
#include <vector>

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

// The options, or nothing when help was asked for or the command line is wrong (the caller
// prints the usage and exits with status 2). `problem` receives what was wrong, if anything:
// an unknown option or one without its value, an empty file name, a report number that is not
// 1 to 255, or options that do not go together (-keep with -list or -export, -list with
// -export, -undo with -list, -export or -report, -from with -list, -export or -undo).
std::optional<Options> ParseOptions(const std::vector<std::string>& args, std::string* problem);

}  // namespace utils::restore_registration
