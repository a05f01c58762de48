#include "utils/restore_registration/options.h"

#include <fmt/format.h>
#include <getopt.h>

#include <algorithm>
#include <string_view>

namespace utils::restore_registration {
namespace {

// "-name", "--name", "-name=value" written with exactly `name`.
bool writtenInFull(std::string_view arg, std::string_view name) {
  arg.remove_prefix(std::min<std::size_t>(arg.find_first_not_of('-'), 2));
  return arg.substr(0, arg.find('=')) == name;
}

}  // namespace

std::string Usage(const std::string& program) {
  const Options defaults;
  return fmt::format(
      "Usage of {}:\n"
      "  -doc-db string\n"
      "    \tDB for documents file name (default \"{}\")\n"
      "  -keep\n"
      "    \tasks nothing: keeps every value of the registration report (a value the report\n"
      "    \tlacks is 0 or empty), saves and prints both tables; saves nothing and exits\n"
      "    \twith status 2 when the user's INN or the registration number is missing or a\n"
      "    \tcheck before saving fails\n"
      "  -table-db string\n"
      "    \tDB for tables and registers file name (default \"{}\")\n",
      program, defaults.docDBName, defaults.tableDBName);
}

std::optional<Options> ParseOptions(const std::vector<std::string>& args, std::string* problem) {
  enum { kDocDB = 1, kTableDB, kKeep, kHelp };
  static const option longOptions[] = {{"doc-db", required_argument, nullptr, kDocDB},
                                       {"keep", no_argument, nullptr, kKeep},
                                       {"table-db", required_argument, nullptr, kTableDB},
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
          if (problem) *problem = fmt::format("empty file name for -{}", longOptions[index].name);
          return std::nullopt;
        }
        (c == kDocDB ? opts.docDBName : opts.tableDBName) = optarg;
        break;
      case kKeep:
        opts.keep = true;
        break;
      case kHelp:
        if (problem) problem->clear();
        return std::nullopt;
      default: {
        if (problem) {
          *problem = fmt::format("flag provided but not defined or missing its value: {}",
                                 token < argc ? storage[token] : std::string());
        }
        return std::nullopt;
      }
    }
  }
  return opts;
}

}  // namespace utils::restore_registration
