// Costs of starting the settings tables and of reading and writing their cells.
//
// tables::Init defines every settings cell (about 1,844) and gives each its stored value. It
// reads the cell store through one db::CellSnapshot: one listing of the cell directory, one
// query of the legacy table on the first cell without a file, then one open and read per
// cell file the listing holds. The per-cell way it replaces, db::SelectTable for every cell,
// probes each cell's file and, without one, runs one query on the legacy table.
//
// Three stores (see stores.h), each in a directory of its own under a fresh directory in /tmp:
//   empty   no cell file, an empty legacy table (a new register);
//   files   every defined cell in its cell file (a register that has saved every cell);
//   legacy  every defined cell a row of the legacy table, no cell file (a register whose
//           cells were all written before the file store existed).
// For each store:
//   BM_Init/<store>        one tables::Init. The cache and the set delegates are emptied
//                          between iterations with the timer paused, so that every Init reads
//                          the store again as at the start of the process (Init keeps cached
//                          values). Besides reading the store, Init builds the definitions,
//                          decodes the values and fills the package's maps.
//   BM_SelectLoop/<store>  db::SelectTable over the same addresses (the defined cells, in
//                          address order): the per-cell way of reading the store alone.
//   BM_Snapshot/<store>    one db::CellSnapshot asked for every address: the store's share of
//                          Init, so that BM_Init - BM_Snapshot is what Init does besides.
// Init / SelectLoop is the gain of the snapshot, BM_Init being the whole start-up of the
// tables against the store alone for the loop; Snapshot / SelectLoop compares like with like.
// "per_cell" is the time divided by the number of cells. Every benchmark checks it really read
// the store: the greeting cell (4,14,1) holds a text of its own in the files and legacy
// stores.
//
// BM_GetString and BM_GetUint8 read cached cells after Init ((4,14,1) and (3,1,1)).
// BM_SetROTableData writes the FN serial number, a read-only string of table 100: the checks,
// the cell file (written, flushed, renamed) and the cache; with dirsync:0 the directory is not
// flushed after the rename, which is what that flush costs. BM_RemoveRegistration takes every
// cell of row 1 of tables 100 and 200 back to its initial value in one save.
//
// The flush figures mean something only when /tmp is on a real disk. The machine the figures
// are taken on is shared: repeat (--benchmark_repetitions=3) and read the medians.
//
// The system calls of the two ways are counted by tables_syscalls (same directory), which runs
// exactly one Init, one loop or one snapshot pass in a store it prepared before, so that
// building the store is not counted; "none" opens the databases and reads the address list
// only, the part every run shares:
//   B=build/default/bench/tables/tables_syscalls; D=$(mktemp -d)
//   for s in empty files legacy; do
//     $B $D/$s prepare $s
//     for w in none init loop snapshot; do strace -c -f -o $D/$s.$w.txt $B $D/$s $w; done
//   done
// Each of init, loop and snapshot less none is that way's own count.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "db/cell_store.h"
#include "db/detail.h"
#include "platform/codepage.h"
#include "platform/log.h"
#include "stores.h"
#include "tables/detail.h"
#include "tables/tables.h"

namespace tables::bench {
namespace {

fs::path root;  // the benchmark's directory under /tmp

// The defined cells, taken once from an empty store of their own.
const std::vector<Cell>& cells() {
  static const std::vector<Cell> all = [] {
    EnterStore(root / "cells");
    return DefinedCells();
  }();
  return all;
}

// Enters the store, building it on first use, with the tables emptied. False when building
// failed (the benchmark is then skipped with the error).
bool enter(benchmark::State& state, Store store) {
  static bool built[3] = {};
  const auto& all = cells();
  EnterStore(root / std::string(Name(store)));
  bool& done = built[static_cast<int>(store)];
  if (!done) {
    if (auto st = Fill(store, all); !st) {
      state.SkipWithError(("building the store: " + st.error().Message()).c_str());
      return false;
    }
    done = true;
  }
  ClearTables();
  return true;
}

void perCell(benchmark::State& state) {
  state.counters["per_cell"] = benchmark::Counter(
      static_cast<double>(cells().size()),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The greeting as a store reader returned it, checked against what the store holds.
void checkStored(benchmark::State& state, Store store, const platform::Result<db::TableValue>& v) {
  if (!v) {
    state.SkipWithError(("reading the greeting: " + v.error().Message()).c_str());
    return;
  }
  const bool ok = store == Store::Empty
                      ? v->ValueType == 0
                      : v->Value == platform::EncodeWindows1251(GreetingOf(store));
  if (!ok) state.SkipWithError("the greeting is not the stored one");
}

void BM_Init(benchmark::State& state, Store store) {
  if (!enter(state, store)) return;
  for (auto _ : state) {
    state.PauseTiming();
    detail::tableCache.clear();
    detail::setDelegates.clear();
    state.ResumeTiming();
    Init();
  }
  auto greeting = tableGetter().GetString(kGreeting);
  if (!greeting || *greeting != GreetingOf(store)) {
    state.SkipWithError("Init did not take the stored greeting");
  }
  perCell(state);
}

void BM_SelectLoop(benchmark::State& state, Store store) {
  if (!enter(state, store)) return;
  std::vector<TableAddr> addresses;
  for (const auto& c : cells()) addresses.push_back(c.ta);
  int errors = 0;
  for (auto _ : state) {
    for (const auto& ta : addresses) {
      auto v = db::SelectTable(ta.TableNo, ta.RowNo, ta.FieldNo);
      if (!v) ++errors;
      benchmark::DoNotOptimize(v);
    }
  }
  if (errors != 0) state.SkipWithError("a cell could not be read");
  checkStored(state, store, db::SelectTable(kGreeting.TableNo, kGreeting.RowNo, kGreeting.FieldNo));
  perCell(state);
}

void BM_Snapshot(benchmark::State& state, Store store) {
  if (!enter(state, store)) return;
  std::vector<TableAddr> addresses;
  for (const auto& c : cells()) addresses.push_back(c.ta);
  int errors = 0;
  for (auto _ : state) {
    db::CellSnapshot snapshot;
    for (const auto& ta : addresses) {
      auto v = snapshot.Select(ta.TableNo, ta.RowNo, ta.FieldNo);
      if (!v) ++errors;
      benchmark::DoNotOptimize(v);
    }
  }
  if (errors != 0) state.SkipWithError("a cell could not be read");
  db::CellSnapshot snapshot;
  checkStored(state, store, snapshot.Select(kGreeting.TableNo, kGreeting.RowNo, kGreeting.FieldNo));
  perCell(state);
}

#define KX_STORES(bm)                                                        \
  BENCHMARK_CAPTURE(bm, empty, Store::Empty)->Unit(benchmark::kMillisecond); \
  BENCHMARK_CAPTURE(bm, files, Store::Files)->Unit(benchmark::kMillisecond); \
  BENCHMARK_CAPTURE(bm, legacy, Store::Legacy)->Unit(benchmark::kMillisecond)

KX_STORES(BM_Init);
KX_STORES(BM_SelectLoop);
KX_STORES(BM_Snapshot);

void BM_GetString(benchmark::State& state) {
  if (!enter(state, Store::Empty)) return;
  Init();
  const tableGetter g;
  for (auto _ : state) {
    auto v = g.GetString(kGreeting);
    benchmark::DoNotOptimize(v);
  }
  if (!g.GetString(kGreeting)) state.SkipWithError("GetString failed");
}
BENCHMARK(BM_GetString);

void BM_GetUint8(benchmark::State& state) {
  if (!enter(state, Store::Empty)) return;
  Init();
  const tableGetter g;
  for (auto _ : state) {
    auto v = g.GetUint8({3, 1, 1});
    benchmark::DoNotOptimize(v);
  }
  if (!g.GetUint8({3, 1, 1})) state.SkipWithError("GetUint8 failed");
}
BENCHMARK(BM_GetUint8);

// Arg 1: the directory is flushed after the rename (the store's behaviour); 0: it is not.
void BM_SetROTableData(benchmark::State& state) {
  EnterStore(root / "write");
  ClearTables();
  Init();
  db::detail::SetSyncDirectory(state.range(0) != 0);
  const tableSetter s;
  const auto value = platform::EncodeWindows1251("9999078900001234");
  for (auto _ : state) {
    if (!s.SetROTableData({100, 1, 10}, value, ValueType::String)) {
      state.SkipWithError("write failed");
      break;
    }
  }
  db::detail::SetSyncDirectory(true);
}
BENCHMARK(BM_SetROTableData)->ArgName("dirsync")->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

// One save that takes every defined cell of row 1 of tables 100 and 200 back to its initial
// value (each a removal, as -undo does with a copy that holds none of them); the cells are
// written again between iterations with the timer paused. The directory is not flushed, so
// that the figure is the save's own work: the cell files removed, and each cell's initial value
// looked up.
void BM_RemoveRegistration(benchmark::State& state) {
  EnterStore(root / "remove");
  ClearTables();
  Init();
  db::detail::SetSyncDirectory(false);
  const tableSetter s;
  std::vector<CellWrite> writes, removals;
  for (int table : {100, 200}) {
    for (int field = 1; field <= 18; ++field) {
      const TableAddr ta{table, 1, field};
      auto it = detail::structure.find(ta);
      if (it == detail::structure.end()) continue;
      const ValueType type = it->second.vallueType;
      std::vector<std::uint8_t> bytes = type == ValueType::String ? platform::EncodeWindows1251("x")
                                                                  : std::vector<std::uint8_t>(4, 1);
      writes.push_back({ta, std::move(bytes), type});
      removals.push_back({ta, {}, type, /*remove=*/true});
    }
  }
  for (auto _ : state) {
    state.PauseTiming();
    const bool written = s.SetROTablesData(writes).has_value();
    state.ResumeTiming();
    if (!written || !s.SetROTablesData(removals)) {
      state.SkipWithError("a save failed");
      break;
    }
  }
  db::detail::SetSyncDirectory(true);
  state.counters["cells"] = static_cast<double>(removals.size());
}
BENCHMARK(BM_RemoveRegistration)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tables::bench

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  platform::log::SetLevel(platform::log::Level::Warning);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  char tmpl[] = "/tmp/tables_bench_XXXXXX";
  if (::mkdtemp(tmpl) == nullptr) return 1;
  tables::bench::root = tmpl;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  fs::remove_all(tmpl);
  return 0;
}
