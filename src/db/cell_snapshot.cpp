// Reads of cells: the cell file first, then the legacy SQL row; one by one or from a snapshot
// of the whole store.
#include <fmt/format.h>

#include <cerrno>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <unordered_set>
#include <utility>

#include "db/cell_files.h"
#include "db/cell_store.h"
#include "db/detail.h"
#include "db/perf_counters.h"
#include "kxtypes/tables/tables.h"
#include "msg/msg.h"
#include "platform/log.h"

namespace db {
namespace {

constexpr std::string_view kSelectCell =
    "SELECT value_type, value FROM \"table\" WHERE \"table\" = ? AND row = ? AND field =?";
constexpr std::string_view kSelectAllCells =
    "SELECT \"table\", row, field, value_type, value FROM \"table\"";
constexpr std::string_view kCellTable = "table";

platform::Result<int> readValueType(const Statement& s, int column) {
  std::int64_t v = 0;
  switch (s.ColumnType(column)) {
    case SQLITE_INTEGER:
      v = s.ColumnInt64(column);
      break;
    case SQLITE_NULL:
      return platform::Fail("value_type is NULL");
    default:
      return platform::Fail(fmt::format("value_type {} is not an integer", s.ColumnText(column)));
  }
  if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) {
    return platform::Fail(fmt::format("value_type {} out of range", v));
  }
  return static_cast<int>(v);
}

platform::Result<TableValue> queryFailed(platform::Error err) {
  platform::log::Error(msg::MakeMsg(16, kCellTable, err));
  return std::unexpected(std::move(err));
}

// The cell from the value_type and value columns of its row: message 17 for a value type
// that cannot be read or a byte form narrower than its type.
platform::Result<TableValue> cellFromRow(platform::Result<int> valueType,
                                         std::vector<std::uint8_t> value) {
  auto readFailed = [](platform::Error err) {
    platform::log::Error(msg::MakeMsg(17, kCellTable, err));
    return std::unexpected(std::move(err));
  };
  if (!valueType) return readFailed(valueType.error());
  TableValue out{*valueType, std::move(value)};
  // A byte form narrower than its type would be read past its end by the table layer.
  if (auto st = kxtypes::tables::CheckByteForm(out.ValueType, out.Value.size()); !st) {
    return readFailed(std::move(st.error()));
  }
  return out;
}

platform::Result<TableValue> selectFileDB(int table, int row, int field) {
  const Connection* c = detail::TableDB();
  if (c == nullptr) return queryFailed(platform::Error("tables database is not open"));
  auto stmt = c->Prepare(kSelectCell);
  if (!stmt) return queryFailed(stmt.error().ToError());
  for (auto [index, v] : {std::pair{1, table}, std::pair{2, row}, std::pair{3, field}}) {
    if (auto r = stmt->Bind(index, static_cast<std::int64_t>(v)); !r) {
      return queryFailed(r.error().ToError());
    }
  }
  auto hasRow = stmt->Step();
  if (!hasRow) return queryFailed(hasRow.error().ToError());
  if (!*hasRow) return TableValue{};
  auto valueType = readValueType(*stmt, 0);
  if (!valueType) return cellFromRow(std::move(valueType), {});
  return cellFromRow(std::move(valueType), stmt->ColumnBlob(1));
}

// An address column of the legacy table as the per-cell query matches it: an integer within
// the range of the numbers it is compared with. Anything else never matches.
std::optional<int> addressColumn(const Statement& s, int column) {
  if (s.ColumnType(column) != SQLITE_INTEGER) return std::nullopt;
  std::int64_t v = s.ColumnInt64(column);
  if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) {
    return std::nullopt;
  }
  return static_cast<int>(v);
}

}  // namespace

platform::Result<TableValue> SelectTable(int table, int row, int field) {
  CountedOperation counted;
  auto file = detail::SelectTableFile(table, row, field);
  if (!file) return file;
  if (file->ValueType != 0) return file;
  return selectFileDB(table, row, field);
}

struct CellSnapshot::State {
  using Key = std::tuple<int, int, int>;
  // One row of the legacy table as read: its value type (or why it cannot be read) and its
  // byte form.
  struct Row {
    platform::Result<int> valueType;
    std::vector<std::uint8_t> value;
  };

  // The names in the data folder; without a listing every cell's file is probed.
  bool listed = false;
  std::unordered_set<std::string> files;

  bool rowsRead = false;
  std::optional<platform::Error> queryError;
  std::map<Key, Row> rows;

  State() {
    platform::FileSystem& fs = detail::CellFileSystem();
    DIR* dir = fs.OpenDir(detail::DataDirectory().c_str());
    if (dir == nullptr) {
      // No directory holds no cell file; any other failure is left to the probes, which
      // report it cell by cell as the store always has.
      listed = errno == ENOENT;
      return;
    }
    errno = 0;
    while (const dirent* e = fs.ReadDir(dir)) {
      std::string_view name = e->d_name;
      if (name.ends_with(detail::kCellFileSuffix)) files.emplace(name);
    }
    listed = errno == 0;
    fs.CloseDir(dir);
    if (!listed) files.clear();
  }

  void readRows() {
    rowsRead = true;
    const Connection* c = detail::TableDB();
    if (c == nullptr) {
      queryError = platform::Error("tables database is not open");
      return;
    }
    auto stmt = c->Prepare(kSelectAllCells);
    if (!stmt) {
      queryError = stmt.error().ToError();
      return;
    }
    for (;;) {
      auto hasRow = stmt->Step();
      if (!hasRow) {
        queryError = hasRow.error().ToError();
        rows.clear();
        return;
      }
      if (!*hasRow) return;
      auto t = addressColumn(*stmt, 0), r = addressColumn(*stmt, 1), f = addressColumn(*stmt, 2);
      if (!t || !r || !f) continue;
      auto valueType = readValueType(*stmt, 3);
      std::vector<std::uint8_t> value;
      if (valueType) value = stmt->ColumnBlob(4);
      // The unique index allows one row per cell; should there be more, the first counts.
      rows.try_emplace(Key{*t, *r, *f}, Row{std::move(valueType), std::move(value)});
    }
  }

  platform::Result<TableValue> selectRow(int table, int row, int field) {
    if (!rowsRead) readRows();
    if (queryError) return queryFailed(*queryError);
    auto it = rows.find(Key{table, row, field});
    if (it == rows.end()) return TableValue{};
    return cellFromRow(it->second.valueType, it->second.value);
  }
};

CellSnapshot::CellSnapshot() : state_(std::make_unique<State>()) {}
CellSnapshot::~CellSnapshot() = default;
CellSnapshot::CellSnapshot(CellSnapshot&&) noexcept = default;
CellSnapshot& CellSnapshot::operator=(CellSnapshot&&) noexcept = default;

platform::Result<TableValue> CellSnapshot::Select(int table, int row, int field) {
  CountedOperation counted;
  if (!state_->listed || state_->files.contains(detail::CellFileBaseName(table, row, field))) {
    auto file = detail::SelectTableFile(table, row, field);
    if (!file) return file;
    if (file->ValueType != 0) return file;
  }
  return state_->selectRow(table, row, field);
}

}  // namespace db
