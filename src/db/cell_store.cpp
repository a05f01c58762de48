#include "db/cell_store.h"

#include <dirent.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <unordered_set>
#include <utility>

#include "db/detail.h"
#include "db/file_data.h"
#include "db/perf_counters.h"
#include "kxtypes/tables/tables.h"
#include "msg/msg.h"
#include "platform/file.h"
#include "platform/log.h"

namespace db {
namespace {

constexpr std::string_view kSelectCell =
    "SELECT value_type, value FROM \"table\" WHERE \"table\" = ? AND row = ? AND field =?";
constexpr std::string_view kSelectAllCells =
    "SELECT \"table\", row, field, value_type, value FROM \"table\"";
constexpr std::string_view kCellTable = "table";
constexpr std::string_view kCellFileSuffix = ".tbl";

detail::FileOps fileOps = detail::DefaultFileOps();
bool syncDirectory = true;

std::string makeFileName(int table, int row, int field) {
  return fmt::format("{}/{}_{}_{}.tbl", kCellDirectory, table, row, field);
}

platform::Error errnoError(std::string_view op, std::string_view name, int err) {
  return platform::Error(fmt::format("{} {}: {}", op, name, platform::ErrnoText(err)));
}

// Opens with the injectable call, retrying after a signal.
int openRetry(const std::string& name, int flags, mode_t mode) {
  int fd;
  do {
    fd = fileOps.Open(name.c_str(), flags, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

platform::Status writeAll(int fd, std::string_view data, const std::string& name) {
  while (!data.empty()) {
    ssize_t n = fileOps.Write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(errnoError("write", name, errno));
    }
    if (n == 0) return std::unexpected(errnoError("write", name, EIO));
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

platform::Status syncFd(int fd, const std::string& name) {
  if (fileOps.Fsync(fd) != 0) return std::unexpected(errnoError("sync", name, errno));
  return {};
}

// Writes `content` to the temporary file and moves it over the cell file. The temporary file
// is gone afterwards whatever happens.
platform::Status replaceFile(const std::string& fileName, const std::string& fileNameTemp,
                             const std::string& content) {
  int fd = openRetry(fileNameTemp, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return std::unexpected(errnoError("open", fileNameTemp, errno));
  platform::File tmp(fd);
  auto discard = [&](platform::Error err) -> platform::Status {
    tmp = platform::File();
    ::unlink(fileNameTemp.c_str());
    return std::unexpected(std::move(err));
  };
  if (auto st = writeAll(tmp.fd(), content, fileNameTemp); !st) return discard(st.error());
  if (auto st = syncFd(tmp.fd(), fileNameTemp); !st) return discard(st.error());
  // The data is on stable storage now; an error of close adds nothing to know.
  tmp = platform::File();
  if (fileOps.Rename(fileNameTemp.c_str(), fileName.c_str()) != 0) {
    return discard(platform::Error(
        fmt::format("rename {} {}: {}", fileNameTemp, fileName, platform::ErrnoText(errno))));
  }
  if (!syncDirectory) return {};
  // Without this the new directory entry may still be only in memory: after a power cut the
  // cell would hold its old value, or no file at all, although the write was reported done.
  std::string dir(kCellDirectory);
  int dfd = openRetry(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  if (dfd < 0) return std::unexpected(errnoError("open", dir, errno));
  platform::File dirFile(dfd);
  return syncFd(dirFile.fd(), dir);
}

platform::Status upsertTableFile(int table, int row, int field, int valueType,
                                 std::span<const std::uint8_t> value) {
  std::string fileName = makeFileName(table, row, field);
  std::string fileNameTemp = fileName + ".1";
  auto st = [&]() -> platform::Status {
    auto data = NewFileData(valueType, value);
    if (!data) return std::unexpected(data.error());
    return replaceFile(fileName, fileNameTemp, EncodeFileData(*data));
  }();
  if (!st) {
    platform::log::Error(msg::MakeMsg(75, fileNameTemp, st.error()));
    detail::SetFatalDB();
  }
  return st;
}

platform::Result<TableValue> selectTableFile(int table, int row, int field) {
  std::string fileName = makeFileName(table, row, field);
  auto result = [&]() -> platform::Result<TableValue> {
    int fd;
    do {
      fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
      if (errno == ENOENT) return TableValue{};
      return std::unexpected(errnoError("open", fileName, errno));
    }
    platform::File f(fd);
    auto content = platform::ReadAll(f, fileName);
    if (!content) return std::unexpected(content.error());
    auto data = DecodeFileData(*content);
    if (!data) return std::unexpected(data.error());
    auto bytes = data->Bytes();
    if (!bytes) return std::unexpected(bytes.error());
    return TableValue{data->ValueType, std::move(*bytes)};
  }();
  if (!result) {
    platform::log::Error(msg::MakeMsg(75, fileName, result.error()));
    detail::SetFatalDB();
  }
  return result;
}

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

platform::Status UpsertTable(int table, int row, int field, int valueType,
                             std::span<const std::uint8_t> value) {
  CountedOperation counted;
  return upsertTableFile(table, row, field, valueType, value);
}

platform::Result<TableValue> SelectTable(int table, int row, int field) {
  CountedOperation counted;
  auto file = selectTableFile(table, row, field);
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

  // The names in the cell directory; without a listing every cell's file is probed.
  bool listed = false;
  std::unordered_set<std::string> files;

  bool rowsRead = false;
  std::optional<platform::Error> queryError;
  std::map<Key, Row> rows;

  State() {
    DIR* dir = ::opendir(std::string(kCellDirectory).c_str());
    if (dir == nullptr) {
      // No directory holds no cell file; any other failure is left to the probes, which
      // report it cell by cell as the store always has.
      listed = errno == ENOENT;
      return;
    }
    errno = 0;
    while (const dirent* e = ::readdir(dir)) {
      std::string_view name = e->d_name;
      if (name.ends_with(kCellFileSuffix)) files.emplace(name);
    }
    listed = errno == 0;
    ::closedir(dir);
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
  if (!state_->listed ||
      state_->files.contains(fmt::format("{}_{}_{}{}", table, row, field, kCellFileSuffix))) {
    auto file = selectTableFile(table, row, field);
    if (!file) return file;
    if (file->ValueType != 0) return file;
  }
  return state_->selectRow(table, row, field);
}

namespace detail {

FileOps DefaultFileOps() {
  return FileOps{
      .Open = [](const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); },
      .Write = [](int fd, const void* data, std::size_t size) { return ::write(fd, data, size); },
      .Fsync = [](int fd) { return ::fsync(fd); },
      .Rename = [](const char* from, const char* to) { return ::rename(from, to); },
  };
}

void SetCellFileOps(FileOps ops) { fileOps = std::move(ops); }
const FileOps& CellFileOps() { return fileOps; }
void SetSyncDirectory(bool on) { syncDirectory = on; }
bool SyncDirectory() { return syncDirectory; }

}  // namespace detail

}  // namespace db
