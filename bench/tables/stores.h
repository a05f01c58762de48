#pragma once
// The three cell stores the settings-table benchmarks read, and what building them takes.
//
// A store is a directory holding "data/KXdoc.db", "data/KXtable.db" and, for the file
// store, one cell file per defined cell in "data":
//   empty   no cell file, the legacy table empty;
//   files   every defined cell in its cell file, the legacy table empty;
//   legacy  every defined cell a row of the legacy table "table", no cell file.
// Stored values are the cells' initial byte forms with their own value type, except the
// greeting (4,14,1), whose text names the store it came from, so that a reader can show it
// really took the stored value.

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "db/cell_store.h"
#include "db/db.h"
#include "db/detail.h"
#include "platform/codepage.h"
#include "platform/error.h"
#include "tables/detail.h"
#include "tables/tables.h"

namespace tables::bench {

namespace fs = std::filesystem;

enum class Store { Empty, Files, Legacy };

inline std::string_view Name(Store s) {
  switch (s) {
    case Store::Empty:
      return "empty";
    case Store::Files:
      return "files";
    case Store::Legacy:
      return "legacy";
  }
  return "?";
}

inline std::optional<Store> ParseStore(std::string_view name) {
  for (Store s : {Store::Empty, Store::Files, Store::Legacy}) {
    if (Name(s) == name) return s;
  }
  return std::nullopt;
}

// The greeting cell and the text each store holds in it (UTF-8).
inline constexpr TableAddr kGreeting{4, 14, 1};
inline std::string GreetingOf(Store s) {
  switch (s) {
    case Store::Empty:
      return "Добро пожаловать!";  // the initial value
    case Store::Files:
      return "Добро пожаловать! (файл)";
    case Store::Legacy:
      return "Добро пожаловать! (строка)";
  }
  return {};
}

// A defined cell with its type code and initial byte form.
struct Cell {
  TableAddr ta;
  int valueType = 0;
  std::vector<std::uint8_t> bytes;
};

// Forgets every cell the package holds, as at the start of the process.
inline void ClearTables() { ResetForTests(); }

// Opens the store in `dir` (created when missing): its data folder and its two databases.
inline void EnterStore(const fs::path& dir) {
  fs::create_directories(dir);
  const fs::path data = dir / "data";
  db::Init(data.string(), (data / "KXdoc.db").string(), (data / "KXtable.db").string(), nullptr,
           false);
}

// Every defined cell in address order, as Init gives them on an empty store. The store
// entered must be empty (EnterStore of a fresh directory); the tables are left cleared.
inline std::vector<Cell> DefinedCells() {
  ClearTables();
  Init();
  std::vector<Cell> cells;
  cells.reserve(detail::structure.size());
  for (const auto& [ta, c] : detail::structure) {
    auto it = detail::tableCache.find(ta);
    if (it == detail::tableCache.end()) continue;  // a definition of a bad type
    cells.push_back(Cell{ta, kxtypes::tables::Code(it->second.valueType), it->second.binaryData});
  }
  std::sort(cells.begin(), cells.end(), [](const Cell& a, const Cell& b) { return a.ta < b.ta; });
  ClearTables();
  return cells;
}

// The byte form `store` keeps for `c`.
inline std::vector<std::uint8_t> StoredBytes(Store store, const Cell& c) {
  if (c.ta == kGreeting) return platform::EncodeWindows1251(GreetingOf(store));
  return c.bytes;
}

// Writes every cell into its cell file. The flushes are left out (the files only have to
// exist for the benchmark), which the store allows through its test seam.
inline platform::Status WriteCellFiles(const std::vector<Cell>& cells) {
  struct NoFlush : platform::FileSystemWrapper {
    int Fsync(int) override { return 0; }
  } noFlush;
  db::detail::SetCellFileSystem(&noFlush);
  const bool sync = db::detail::SyncDirectory();
  db::detail::SetSyncDirectory(false);
  platform::Status st;
  for (const auto& c : cells) {
    st = db::UpsertTable(c.ta.TableNo, c.ta.RowNo, c.ta.FieldNo, c.valueType,
                         StoredBytes(Store::Files, c));
    if (!st) break;
  }
  db::detail::SetSyncDirectory(sync);
  db::detail::SetCellFileSystem(nullptr);
  return st;
}

// Inserts every cell as a row of the legacy table, in one transaction.
inline platform::Status InsertLegacyRows(const std::vector<Cell>& cells) {
  const db::Connection* c = db::detail::TableDB();
  if (c == nullptr) return platform::Fail("tables database is not open");
  auto fail = [](const db::SQLiteError& e) { return platform::Fail(e.Message); };
  if (auto r = c->Exec("BEGIN"); !r) return fail(r.error());
  for (const auto& cell : cells) {
    auto stmt = c->Prepare(
        "INSERT INTO \"table\" (\"table\", row, field, value_type, value) VALUES (?, ?, ?, ?, ?)");
    if (!stmt) return fail(stmt.error());
    const auto bytes = StoredBytes(Store::Legacy, cell);
    const std::int64_t numbers[] = {cell.ta.TableNo, cell.ta.RowNo, cell.ta.FieldNo,
                                    cell.valueType};
    for (int i = 0; i < 4; ++i) {
      if (auto r = stmt->Bind(i + 1, numbers[i]); !r) return fail(r.error());
    }
    if (auto r = stmt->Bind(5, std::span<const std::uint8_t>(bytes)); !r) return fail(r.error());
    if (auto r = stmt->Step(); !r) return fail(r.error());
  }
  if (auto r = c->Exec("COMMIT"); !r) return fail(r.error());
  return {};
}

// Fills the store entered (an empty one) as `store` describes.
inline platform::Status Fill(Store store, const std::vector<Cell>& cells) {
  switch (store) {
    case Store::Empty:
      return {};
    case Store::Files:
      return WriteCellFiles(cells);
    case Store::Legacy:
      return InsertLegacyRows(cells);
  }
  return {};
}

}  // namespace tables::bench
