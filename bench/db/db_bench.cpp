// Costs of the database start-up and of the settings cell store.
//
// db.Init is set beside the sqlite3 command-line tool running the very same statements
// (db::detail::DocStatements/TableStatements: VACUUM, the PRAGMAs, the schema, the upgrade,
// the open-turn query) on the same files: `sqlite3 <file> < <file>.sql`, started through
// std::system, once for each of the two files. BM_Sqlite3CliStartOnly gives what starting the
// tool costs by itself (an empty script on an in-memory database, twice).
//
// The cell store is measured with and without the flush of the cell directory after the
// rename, which is what it costs that a saved cell survives a power cut; a registration save
// of 33 cells is measured cell by cell and as one unit, on the disk and on tmpfs, with the
// number of flushes it makes.
//
// Everything runs in a fresh directory under /tmp (the benchmark's working directory), which
// must be on a real disk for the flush figures to mean anything.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "db/cell_store.h"
#include "db/db.h"
#include "db/detail.h"
#include "platform/codepage.h"
#include "platform/log.h"

namespace {

namespace fs = std::filesystem;

// The folder the benchmarks work in: the store's data folder "data" and the scripts and
// databases made for them.
fs::path store;

std::string in(std::string_view name) { return (store / name).string(); }
std::string doc() { return in("data/KXdoc.db"); }

// Opens the store in `store`.
void initStore() { db::Init(in("data"), doc(), in("data/KXtable.db"), nullptr, false); }

// Runs `command` with the store's folder as its working directory.
int inShell(const std::string& command) {
  return std::system(("cd '" + store.string() + "' && " + command).c_str());
}

void removeFiles() {
  std::error_code ec;
  fs::remove_all(store / "data", ec);
}

void writeScripts() {
  std::ofstream(in("doc.sql"), std::ios::trunc) << db::detail::DocStatements();
  std::ofstream(in("table.sql"), std::ios::trunc) << db::detail::TableStatements();
}

void runCli() {
  int rc1 = inShell("sqlite3 data/KXdoc.db < doc.sql > /dev/null 2>&1");
  int rc2 = inShell("sqlite3 data/KXtable.db < table.sql > /dev/null 2>&1");
  benchmark::DoNotOptimize(rc1 + rc2);
}

void BM_InitFresh(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    removeFiles();
    state.ResumeTiming();
    initStore();
  }
}
BENCHMARK(BM_InitFresh)->Unit(benchmark::kMillisecond);

void BM_Sqlite3CliFresh(benchmark::State& state) {
  writeScripts();
  for (auto _ : state) {
    state.PauseTiming();
    removeFiles();
    fs::create_directory(store / "data");  // the tool makes no directories
    state.ResumeTiming();
    runCli();
  }
}
BENCHMARK(BM_Sqlite3CliFresh)->Unit(benchmark::kMillisecond);

void BM_InitExisting(benchmark::State& state) {
  removeFiles();
  initStore();
  for (auto _ : state) initStore();
}
BENCHMARK(BM_InitExisting)->Unit(benchmark::kMillisecond);

void BM_Sqlite3CliExisting(benchmark::State& state) {
  writeScripts();
  removeFiles();
  initStore();
  for (auto _ : state) runCli();
}
BENCHMARK(BM_Sqlite3CliExisting)->Unit(benchmark::kMillisecond);

// A document database the size of a year of trade (about 50 MB: 20,000 receipts of 15 lines),
// made once with the sqlite3 tool, and the same with the first two thirds of its lines
// deleted.
const char* yearDatabase(bool twoThirdsDeleted) {
  static bool made = false;
  if (!made) {
    removeFiles();
    initStore();
    int rc = inShell(
        "sqlite3 data/KXdoc.db \"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
        "WHERE i < 300000) INSERT INTO doc_line (id_doc_line, id_doc, qty, price, total, "
        "description) SELECT printf('%036d', i), printf('%036d', i / 15), 1000, i, i, "
        "printf('Товар номер %d, описание строки чека', i) FROM n; WITH RECURSIVE n(i) AS "
        "(SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000) INSERT INTO doc (id_doc, "
        "total, description) SELECT printf('%036d', i), i, 'чек' FROM n; PRAGMA "
        "wal_checkpoint(TRUNCATE);\" > /dev/null && cp data/KXdoc.db year.db && sqlite3 "
        "data/KXdoc.db \"DELETE FROM doc_line WHERE rowid <= 200000; PRAGMA "
        "wal_checkpoint(TRUNCATE);\" > /dev/null && cp data/KXdoc.db year-deleted.db");
    made = rc == 0;
  }
  return twoThirdsDeleted ? "year-deleted.db" : "year.db";  // in `store`
}

// Starts on a year-sized document database. Arg 0: as the store starts now (compacting only
// a file with many free pages); arg 1: each start preceded by the VACUUM of both files that
// every start made before.
void BM_InitYearSized(benchmark::State& state) {
  const char* year = yearDatabase(false);
  removeFiles();
  fs::create_directory(store / "data");
  fs::copy_file(in(year), doc());
  initStore();
  for (auto _ : state) {
    if (state.range(0) != 0) {
      (void)db::detail::DocDB()->Exec("VACUUM");
      (void)db::detail::TableDB()->Exec("VACUUM");
    }
    initStore();
  }
  state.counters["MB"] = static_cast<double>(fs::file_size(doc())) / 1e6;
}
BENCHMARK(BM_InitYearSized)->ArgName("vacuum")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The first start after two thirds of a year's lines were deleted: that one compacts.
void BM_InitTwoThirdsDeleted(benchmark::State& state) {
  const char* deleted = yearDatabase(true);
  for (auto _ : state) {
    state.PauseTiming();
    removeFiles();
    fs::create_directory(store / "data");
    fs::copy_file(in(deleted), doc());
    state.ResumeTiming();
    initStore();
  }
  state.counters["MB"] = static_cast<double>(fs::file_size(doc())) / 1e6;
}
BENCHMARK(BM_InitTwoThirdsDeleted)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Sqlite3CliStartOnly(benchmark::State& state) {
  for (auto _ : state) {
    int rc1 = std::system("sqlite3 :memory: < /dev/null > /dev/null 2>&1");
    int rc2 = std::system("sqlite3 :memory: < /dev/null > /dev/null 2>&1");
    benchmark::DoNotOptimize(rc1 + rc2);
  }
}
BENCHMARK(BM_Sqlite3CliStartOnly)->Unit(benchmark::kMillisecond);

const std::vector<std::uint8_t> kText = platform::EncodeWindows1251("ОТДЕЛ 1");

// Arg 1: the directory is flushed after the rename (the store's behaviour); 0: it is not.
void BM_UpsertTable(benchmark::State& state) {
  removeFiles();
  initStore();
  db::detail::SetSyncDirectory(state.range(0) != 0);
  for (auto _ : state) {
    if (!db::UpsertTable(7, 1, 1, 4, kText)) state.SkipWithError("write failed");
  }
  db::detail::SetSyncDirectory(true);
}
BENCHMARK(BM_UpsertTable)->ArgName("dirsync")->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

void BM_SelectTableFile(benchmark::State& state) {
  removeFiles();
  initStore();
  (void)db::UpsertTable(7, 1, 1, 4, kText);
  for (auto _ : state) benchmark::DoNotOptimize(db::SelectTable(7, 1, 1));
}
BENCHMARK(BM_SelectTableFile)->Unit(benchmark::kMicrosecond);

void BM_SelectTableLegacyRow(benchmark::State& state) {
  removeFiles();
  initStore();
  inShell("sqlite3 data/KXtable.db \"INSERT INTO \\\"table\\\" VALUES (8, 1, 1, 3, x'01020304')\"");
  for (auto _ : state) benchmark::DoNotOptimize(db::SelectTable(8, 1, 1));
}
BENCHMARK(BM_SelectTableLegacyRow)->Unit(benchmark::kMicrosecond);

// A registration save: 33 text cells of tables 100 and 200.
std::vector<db::CellWrite> registrationCells() {
  std::vector<db::CellWrite> cells;
  for (int table : {100, 200}) {
    for (int field = 1; field <= 18; ++field) {
      if ((table == 100 && field == 2) || field == 16) continue;
      cells.push_back({table, 1, field, 4,
                       platform::EncodeWindows1251("значение поля " + std::to_string(field))});
    }
  }
  return cells;
}

// Runs `body` with the store in a fresh directory on the disk of the benchmark's folder
// (arg 0) or on tmpfs, /dev/shm (arg 1), counting the flushes (fsync and syncfs) it makes.
template <class Body>
void inStore(benchmark::State& state, Body body) {
  const fs::path old = store;
  fs::path dir;
  if (state.range(0) != 0) {
    char tmpl[] = "/dev/shm/db_bench_XXXXXX";
    if (::mkdtemp(tmpl) == nullptr) {
      state.SkipWithError("no /dev/shm");
      return;
    }
    dir = tmpl;
    store = dir;
  }
  removeFiles();
  initStore();
  struct Counting : platform::FileSystemWrapper {
    std::int64_t flushes = 0;
    int Fsync(int fd) override { return ++flushes, FileSystemWrapper::Fsync(fd); }
    int Syncfs(int fd) override { return ++flushes, FileSystemWrapper::Syncfs(fd); }
  } counting;
  db::detail::SetCellFileSystem(&counting);
  for (auto _ : state) body();
  db::detail::SetCellFileSystem(nullptr);
  const std::int64_t flushes = counting.flushes;
  state.counters["flushes"] =
      benchmark::Counter(static_cast<double>(flushes), benchmark::Counter::kAvgIterations);
  if (!dir.empty()) {
    store = old;
    fs::remove_all(dir);
  }
}

// How a save was written before it was one unit: cell after cell, each flushed with its
// directory. A kill in the middle leaves a mix of old and new cells.
void BM_SaveCellByCell(benchmark::State& state) {
  const auto cells = registrationCells();
  inStore(state, [&] {
    for (const auto& c : cells) {
      if (!db::UpsertTable(c.Table, c.Row, c.Field, c.ValueType, c.Value)) {
        state.SkipWithError("write failed");
      }
    }
  });
}
BENCHMARK(BM_SaveCellByCell)->ArgName("tmpfs")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The save as one unit with its journal.
void BM_SaveAsOneUnit(benchmark::State& state) {
  const auto cells = registrationCells();
  inStore(state, [&] {
    if (!db::UpsertTables(cells)) state.SkipWithError("save failed");
  });
}
BENCHMARK(BM_SaveAsOneUnit)->ArgName("tmpfs")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  platform::log::SetLevel(platform::log::Level::Warning);
  char tmpl[] = "/tmp/db_bench_XXXXXX";
  if (::mkdtemp(tmpl) == nullptr) return 1;
  store = tmpl;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  fs::remove_all(tmpl);
  return 0;
}
