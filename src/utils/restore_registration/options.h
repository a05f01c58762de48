#pragma once
// The utility's command line: -doc-db and -table-db, written with one or two dashes, the value
// after "=" or as the next argument.

#include <optional>
#include <string>
#include <vector>

namespace utils::restore_registration {

struct Options {
  std::string docDBName = "data/KXdoc.db";
  std::string tableDBName = "data/KXtable.db";
  // Restore without questions: keep the report's values, save, or refuse (see the usage).
  bool keep = false;
};

// The usage text: every option with its help text and default.
std::string Usage(const std::string& program);

// The options, or nothing when help was asked for or the command line is wrong (the caller
// prints the usage and exits with status 2). `problem` receives what was wrong, if anything.
std::optional<Options> ParseOptions(const std::vector<std::string>& args, std::string* problem);

}  // namespace utils::restore_registration
