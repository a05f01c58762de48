// Runs exactly one pass of reading the settings cells, for counting its system calls with
// strace (the command is in tables_bench.cpp).
//
//   tables_syscalls DIR prepare empty|files|legacy
//       makes DIR (which must not exist) a store of that kind (see stores.h) and writes the
//       defined addresses into DIR/cells.txt.
//   tables_syscalls DIR none|init|loop|snapshot
//       in DIR: opens the databases (db::Init) and reads cells.txt, then
//         none      nothing more (the part every run shares);
//         init      one tables::Init;
//         loop      db::SelectTable of every address;
//         snapshot  one db::CellSnapshot asked for every address;
//       and prints the greeting (4,14,1) it got, to show the store was read.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "db/cell_store.h"
#include "platform/codepage.h"
#include "platform/log.h"
#include "stores.h"
#include "tables/tables.h"

namespace tables::bench {
namespace {

int usage() {
  std::fputs(
      "usage: tables_syscalls DIR prepare empty|files|legacy\n"
      "       tables_syscalls DIR none|init|loop|snapshot\n",
      stderr);
  return 2;
}

int fail(const std::string& what) {
  std::fprintf(stderr, "tables_syscalls: %s\n", what.c_str());
  return 1;
}

int prepare(const fs::path& dir, std::string_view storeName) {
  auto store = ParseStore(storeName);
  if (!store) return usage();
  if (fs::exists(dir)) return fail(dir.string() + " exists");
  EnterStore(dir);
  const auto cells = DefinedCells();
  if (auto st = Fill(*store, cells); !st)
    return fail("building the store: " + st.error().Message());
  std::ofstream out(dir / "cells.txt");
  for (const auto& c : cells)
    out << c.ta.TableNo << ' ' << c.ta.RowNo << ' ' << c.ta.FieldNo << '\n';
  out.close();
  if (!out) return fail("writing cells.txt");
  std::printf("%s: %zu cells\n", std::string(storeName).c_str(), cells.size());
  return 0;
}

// The greeting as a store reader returned it: its text, "(nothing stored)" or the error.
std::string describe(const platform::Result<db::TableValue>& v) {
  if (!v) return "error: " + v.error().Message();
  if (v->ValueType == 0) return "(nothing stored)";
  return platform::DecodeWindows1251(v->Value);
}

int run(const fs::path& dir, std::string_view way) {
  if (way != "none" && way != "init" && way != "loop" && way != "snapshot") return usage();
  if (!fs::is_directory(dir)) return fail(dir.string() + ": no such store");
  EnterStore(dir);
  std::vector<TableAddr> addresses;
  {
    std::ifstream in(dir / "cells.txt");
    TableAddr ta;
    while (in >> ta.TableNo >> ta.RowNo >> ta.FieldNo) addresses.push_back(ta);
  }
  if (addresses.empty()) return fail("no addresses in cells.txt (prepare the store first)");

  std::string greeting = "-";
  int errors = 0;
  if (way == "init") {
    Init();
    auto v = tableGetter().GetString(kGreeting);
    greeting = v ? *v : "error: " + v.error().Message();
  } else if (way == "loop") {
    for (const auto& ta : addresses) {
      if (!db::SelectTable(ta.TableNo, ta.RowNo, ta.FieldNo)) ++errors;
    }
    greeting = describe(db::SelectTable(kGreeting.TableNo, kGreeting.RowNo, kGreeting.FieldNo));
  } else if (way == "snapshot") {
    db::CellSnapshot snapshot;
    for (const auto& ta : addresses) {
      if (!snapshot.Select(ta.TableNo, ta.RowNo, ta.FieldNo)) ++errors;
    }
    greeting = describe(snapshot.Select(kGreeting.TableNo, kGreeting.RowNo, kGreeting.FieldNo));
  }
  std::printf("%s: %zu cells, %d errors, greeting %s\n", std::string(way).c_str(), addresses.size(),
              errors, greeting.c_str());
  return errors == 0 ? 0 : 1;
}

}  // namespace
}  // namespace tables::bench

int main(int argc, char** argv) {
  platform::log::SetLevel(platform::log::Level::Warning);
  if (argc == 4 && std::string_view(argv[2]) == "prepare") {
    return tables::bench::prepare(argv[1], argv[3]);
  }
  if (argc == 3) return tables::bench::run(argv[1], argv[2]);
  return tables::bench::usage();
}
