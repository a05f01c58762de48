// The cell files and the file system under them: single-cell writes and reads.
#include "db/cell_files.h"

#include <fcntl.h>
#include <fmt/format.h>

#include <cerrno>
#include <optional>
#include <string>
#include <utility>

#include "db/detail.h"
#include "db/file_data.h"
#include "db/perf_counters.h"
#include "msg/msg.h"
#include "platform/log.h"

namespace db {
namespace {

std::string dataDirectory(kCellDirectory);
platform::FileSystem* fileSystem = nullptr;
bool syncDirectory = true;

platform::Status upsertTableFile(int table, int row, int field, int valueType,
                                 std::span<const std::uint8_t> value) {
  const std::string fileName = detail::CellFileName(table, row, field);
  // The failing call's file: the temporary file's once there is one, before that the cell's.
  auto st = [&]() -> platform::PathResult<void> {
    auto data = NewFileData(valueType, value);
    if (!data) return std::unexpected(platform::PathError{fileName, data.error()});
    auto tmp = detail::WriteCellTemp(fileName, EncodeFileData(*data), /*sync=*/true);
    if (!tmp) return std::unexpected(tmp.error());
    const auto onTemp = [&](platform::Status s) -> platform::PathResult<void> {
      if (!s) return std::unexpected(platform::PathError{tmp->name, s.error()});
      return {};
    };
    if (auto moved = detail::MoveCellOver(*tmp, fileName); !moved) return onTemp(moved);
    // Without this the new directory entry may still be only in memory: after a power cut the
    // cell would hold its old value, or no file at all, although the write was reported done.
    if (!syncDirectory) return {};
    return onTemp(detail::SyncDataDirectory());
  }();
  if (!st) {
    detail::ReportStoreFailure(st.error());
    return std::unexpected(std::move(st.error().error));
  }
  return {};
}

}  // namespace

namespace detail {

const std::string& DataDirectory() { return dataDirectory; }
void SetDataDirectory(std::string dir) { dataDirectory = std::move(dir); }

void SetCellFileSystem(platform::FileSystem* fs) { fileSystem = fs; }
platform::FileSystem& CellFileSystem() {
  return fileSystem ? *fileSystem : platform::DefaultFileSystem();
}

void SetSyncDirectory(bool on) { syncDirectory = on; }
bool SyncDirectory() { return syncDirectory; }

std::string CellFileBaseName(int table, int row, int field) {
  return fmt::format("{}_{}_{}{}", table, row, field, kCellFileSuffix);
}

std::string InDataDirectory(std::string_view name) {
  return fmt::format("{}/{}", dataDirectory, name);
}

std::string CellFileName(int table, int row, int field) {
  return InDataDirectory(CellFileBaseName(table, row, field));
}

platform::Result<std::optional<std::string>> CurrentContent(const std::string& path, int flags) {
  platform::FileSystem& fs = CellFileSystem();
  int fd = platform::OpenRetrying(fs, path, O_RDONLY | O_CLOEXEC | flags);
  if (fd < 0) {
    if (errno == ENOENT) return std::optional<std::string>();
    return std::unexpected(platform::ErrnoError("open", path, errno));
  }
  platform::File f(fd);
  auto content = platform::ReadAll(f, path, fs);
  if (!content) return std::unexpected(content.error());
  return std::optional<std::string>(std::move(*content));
}

platform::PathResult<platform::TempFile> WriteCellTemp(const std::string& target,
                                                       std::string_view content, bool sync) {
  return platform::WriteTemp(CellFileSystem(), target, content,
                             {.sync = sync, .mode = std::nullopt});
}

platform::Status MoveCellOver(const platform::TempFile& tmp, const std::string& target) {
  return platform::MoveOver(CellFileSystem(), tmp, target);
}

platform::Status SyncDataDirectory(bool wholeFileSystem) {
  return platform::SyncDirectory(CellFileSystem(), dataDirectory, wholeFileSystem);
}

void Discard(const std::string& path) { CellFileSystem().Unlink(path.c_str()); }

void ReportStoreFailure(const platform::PathError& err) {
  platform::log::Error(msg::MakeMsg(75, err.path, err.error));
  SetFatalDB();
}

platform::Result<TableValue> SelectTableFile(int table, int row, int field) {
  const std::string fileName = CellFileName(table, row, field);
  auto result = [&]() -> platform::Result<TableValue> {
    // One rule for links, reading and writing alike: a cell file that is a link is not read
    // through (a save would refuse it too), and it is reported as any unreadable cell.
    auto content = CurrentContent(fileName, O_NOFOLLOW);
    if (!content) return std::unexpected(content.error());
    if (!*content) return TableValue{};
    auto data = DecodeFileData(**content);
    if (!data) return std::unexpected(data.error());
    auto bytes = data->Bytes();
    if (!bytes) return std::unexpected(bytes.error());
    return TableValue{data->ValueType, std::move(*bytes)};
  }();
  if (!result) ReportStoreFailure({fileName, result.error()});
  return result;
}

}  // namespace detail

platform::Status UpsertTable(int table, int row, int field, int valueType,
                             std::span<const std::uint8_t> value) {
  CountedOperation counted;
  return upsertTableFile(table, row, field, valueType, value);
}

platform::Result<std::optional<std::string>> CellFileContent(int table, int row, int field) {
  return detail::CurrentContent(detail::CellFileName(table, row, field), O_NOFOLLOW);
}

}  // namespace db
