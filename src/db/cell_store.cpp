#include "db/cell_store.h"

#include <dirent.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <unordered_set>
#include <utility>

#include "db/detail.h"
#include "db/file_data.h"
#include "db/journal.h"
#include "db/perf_counters.h"
#include "kxtypes/tables/tables.h"
#include "platform/make_dir_all.h"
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

constexpr std::string_view kJournalName = "cells.journal";
constexpr std::string_view kDamagedJournalSuffix = ".damaged";
// Temporary files are the target's name, this marker, the process id and a sequence number.
constexpr std::string_view kTempMarker = ".tmp-";
// The most a journal can hold: the 33 cells of a registration save before and after, in hex,
// and the copy of the replaced values beside them come to a few tens of kilobytes; a journal
// of the firmware's largest saves stays well below this. A larger one is no journal of ours.
constexpr std::size_t kMaxJournalSize = 4u << 20;

detail::FileOps fileOps = detail::DefaultFileOps();
bool syncDirectory = true;
unsigned tempSequence = 0;

std::string makeFileName(int table, int row, int field) {
  return fmt::format("{}/{}_{}_{}.tbl", kCellDirectory, table, row, field);
}

std::string inCellDirectory(std::string_view name) {
  return fmt::format("{}/{}", kCellDirectory, name);
}

std::string journalPath() { return inCellDirectory(kJournalName); }

platform::Error errnoError(std::string_view op, std::string_view name, int err) {
  return platform::Error(fmt::format("{} {}: {}", op, name, platform::ErrnoText(err)));
}

// The seam's calls; an operation a test left empty is the libc call.
int callOpen(const std::string& name, int flags, mode_t mode) {
  int fd;
  do {
    fd = fileOps.Open ? fileOps.Open(name.c_str(), flags, mode) : ::open(name.c_str(), flags, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}
ssize_t callWrite(int fd, const void* data, std::size_t size) {
  return fileOps.Write ? fileOps.Write(fd, data, size) : ::write(fd, data, size);
}
int callFsync(int fd) { return fileOps.Fsync ? fileOps.Fsync(fd) : ::fsync(fd); }
int callRename(const std::string& from, const std::string& to) {
  return fileOps.Rename ? fileOps.Rename(from.c_str(), to.c_str())
                        : ::rename(from.c_str(), to.c_str());
}
int callUnlink(const std::string& name) {
  return fileOps.Unlink ? fileOps.Unlink(name.c_str()) : ::unlink(name.c_str());
}
int callSyncfs(int fd) { return fileOps.Syncfs ? fileOps.Syncfs(fd) : ::syncfs(fd); }

platform::Status writeAll(int fd, std::string_view data, const std::string& name) {
  while (!data.empty()) {
    ssize_t n = callWrite(fd, data.data(), data.size());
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
  if (callFsync(fd) != 0) return std::unexpected(errnoError("sync", name, errno));
  return {};
}

// Flushes the cell directory: its entries (renames, removals), or with `wholeFileSystem` every
// file of its file system as well, in one call.
platform::Status syncCellDirectory(bool wholeFileSystem = false) {
  std::string dir(kCellDirectory);
  int dfd = callOpen(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  if (dfd < 0) return std::unexpected(errnoError("open", dir, errno));
  platform::File dirFile(dfd);
  if (!wholeFileSystem) return syncFd(dirFile.fd(), dir);
  if (callSyncfs(dirFile.fd()) != 0) return std::unexpected(errnoError("sync", dir, errno));
  return {};
}

// A file written beside its target under a name of its own, not yet renamed.
struct TempFile {
  std::string name;
};

// Writes `content` into a new temporary file beside `target` and closes it, flushed to stable
// storage when `sync`. The file is created exclusively and links are not followed, so a file
// or link planted at a temporary name is never written through; a name in use is skipped.
// On failure nothing is left and `*tempName` is the name the failing call was given.
platform::Result<TempFile> writeTemp(const std::string& target, std::string_view content, bool sync,
                                     std::string* tempName) {
  int fd = -1;
  for (int attempt = 0; attempt < 100; ++attempt) {
    *tempName = fmt::format("{}{}{}-{}", target, kTempMarker, ::getpid(), ++tempSequence);
    fd = callOpen(*tempName, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) break;
  }
  if (fd < 0) return std::unexpected(errnoError("open", *tempName, errno));
  platform::File tmp(fd);
  auto discard = [&](platform::Error err) -> platform::Result<TempFile> {
    tmp = platform::File();
    ::unlink(tempName->c_str());
    return std::unexpected(std::move(err));
  };
  if (auto st = writeAll(tmp.fd(), content, *tempName); !st) return discard(st.error());
  if (sync) {
    if (auto st = syncFd(tmp.fd(), *tempName); !st) return discard(st.error());
  }
  // With `sync` the data is on stable storage; without it a journal stands for the data.
  // Either way an error of close adds nothing to know.
  return TempFile{*tempName};
}

// Renames the temporary file over `target`; on failure the temporary file is removed.
platform::Status moveOver(const TempFile& tmp, const std::string& target) {
  if (callRename(tmp.name, target) != 0) {
    const int err = errno;
    ::unlink(tmp.name.c_str());
    return platform::Fail(
        fmt::format("rename {} {}: {}", tmp.name, target, platform::ErrnoText(err)));
  }
  return {};
}

platform::Status upsertTableFile(int table, int row, int field, int valueType,
                                 std::span<const std::uint8_t> value) {
  std::string fileName = makeFileName(table, row, field);
  // The temporary file's name once there is one; before that the cell's own.
  std::string fileNameTemp = fileName;
  auto st = [&]() -> platform::Status {
    auto data = NewFileData(valueType, value);
    if (!data) return std::unexpected(data.error());
    auto tmp = writeTemp(fileName, EncodeFileData(*data), /*sync=*/true, &fileNameTemp);
    if (!tmp) return std::unexpected(tmp.error());
    if (auto moved = moveOver(*tmp, fileName); !moved) return moved;
    // Without this the new directory entry may still be only in memory: after a power cut the
    // cell would hold its old value, or no file at all, although the write was reported done.
    if (!syncDirectory) return {};
    return syncCellDirectory();
  }();
  if (!st) {
    platform::log::Error(msg::MakeMsg(75, fileNameTemp, st.error()));
    detail::SetFatalDB();
  }
  return st;
}

// ---- Saves of several cells as one unit -------------------------------------------------
//
// A save first stages the new content of every cell in temporary files and writes a journal,
// data/cells.journal, holding for every cell its file name, its new content and its content
// before the save (or none when it had no file). The journal is flushed and renamed into place
// and the directory flushed: from then on the save has happened. Then each staged file is
// renamed over its cell, the file system is flushed once, and the journal is removed.
//
// Whoever opens the store next (Init) and finds a journal finishes that save (every cell
// new); should that fail, it puts every cell back as the journal had it before (every cell
// old). A journal that never reached its name is just a temporary file, removed with the
// others: the save did not happen.

// The content of a file of the store now, or none without one. `flags` are added to the
// opening's (O_NOFOLLOW where a link is not to be read through).
platform::Result<std::optional<std::string>> currentContent(const std::string& path,
                                                            int flags = 0) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | flags);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    if (errno == ENOENT) return std::optional<std::string>();
    return std::unexpected(errnoError("open", path, errno));
  }
  platform::File f(fd);
  auto content = platform::ReadAll(f, path);
  if (!content) return std::unexpected(content.error());
  return std::optional<std::string>(std::move(*content));
}

// Gives each cell of `entries` its content before the save (`back`) or after it, in the
// order that undoes a partial application when going back. Writes are not flushed here.
platform::Status putCells(const std::vector<detail::JournalEntry>& entries, bool back,
                          std::string* where) {
  const auto put = [&](const detail::JournalEntry& e) -> platform::Status {
    const std::string path = inCellDirectory(e.file);
    *where = path;
    const std::optional<std::string>& content = back ? e.before : e.after;
    if (!content) {
      if (callUnlink(path) != 0 && errno != ENOENT) {
        return std::unexpected(errnoError("remove", path, errno));
      }
      return {};
    }
    auto tmp = writeTemp(path, *content, /*sync=*/false, where);
    if (!tmp) return std::unexpected(tmp.error());
    return moveOver(*tmp, path);
  };
  if (back) {
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
      if (auto st = put(*it); !st) return st;
    }
  } else {
    for (const auto& e : entries) {
      if (auto st = put(e); !st) return st;
    }
  }
  return {};
}

// Makes what putCells did durable and forgets the journal.
platform::Status finishUnit(std::string* where) {
  *where = std::string(kCellDirectory);
  if (auto st = syncCellDirectory(/*wholeFileSystem=*/true); !st) return st;
  const std::string journal = journalPath();
  *where = journal;
  if (callUnlink(journal) != 0) return std::unexpected(errnoError("remove", journal, errno));
  *where = std::string(kCellDirectory);
  return syncCellDirectory();
}

constexpr std::string_view kNothingChanged = "ни одна ячейка не изменена";

platform::Status upsertCells(std::span<const CellWrite> cells, std::span<const SideFile> files,
                             std::string* where) {
  const auto unchanged = [](const platform::Error& err) {
    return platform::Fail(fmt::format("{}; {}", err.Message(), kNothingChanged));
  };
  // Everything that can be refused is refused before anything is written.
  std::vector<detail::JournalEntry> entries;
  entries.reserve(cells.size() + files.size());
  for (const auto& c : cells) {
    const std::string path = makeFileName(c.Table, c.Row, c.Field);
    *where = path;
    std::optional<std::string> after;
    if (!c.Remove) {
      auto data = NewFileData(c.ValueType, c.Value);
      if (!data) return unchanged(data.error());
      after = EncodeFileData(*data);
    }
    auto before = currentContent(path, O_NOFOLLOW);
    if (!before) return unchanged(before.error());
    entries.push_back(detail::JournalEntry{path.substr(kCellDirectory.size() + 1), std::move(after),
                                           std::move(*before)});
  }
  for (const auto& f : files) {
    const std::string path = inCellDirectory(f.Name);
    *where = path;
    if (!detail::IsSideFileName(f.Name)) {
      return unchanged(platform::Error(fmt::format("not a side file name: {}", f.Name)));
    }
    if (auto st = platform::MakeDirAll(path); !st) return unchanged(st.error());
    auto before = currentContent(path, O_NOFOLLOW);
    if (!before) return unchanged(before.error());
    entries.push_back(detail::JournalEntry{f.Name, f.Content, std::move(*before)});
  }

  // The new contents staged beside their files: a full disk shows here, before the save has
  // happened. Whatever goes wrong before the journal has its name leaves no trace.
  std::vector<std::optional<TempFile>> staged(entries.size());
  const auto unstage = [&] {
    for (const auto& t : staged) {
      if (t) ::unlink(t->name.c_str());
    }
  };
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (!entries[i].after) continue;
    auto tmp =
        writeTemp(inCellDirectory(entries[i].file), *entries[i].after, /*sync=*/false, where);
    if (!tmp) {
      unstage();
      return unchanged(tmp.error());
    }
    staged[i] = std::move(*tmp);
  }
  const std::string journal = journalPath();
  auto journalTmp = writeTemp(journal, detail::EncodeJournal(entries), /*sync=*/true, where);
  if (!journalTmp) {
    unstage();
    return unchanged(journalTmp.error());
  }
  if (auto st = moveOver(*journalTmp, journal); !st) {
    unstage();
    return unchanged(st.error());
  }
  *where = std::string(kCellDirectory);
  if (auto st = syncCellDirectory(); !st) {
    // The journal may or may not survive a power cut; in this process nothing has changed
    // yet, so the save is taken back.
    unstage();
    ::unlink(journal.c_str());
    return unchanged(st.error());
  }

  // The save has happened: from here on every file becomes new, or every file old again.
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const std::string path = inCellDirectory(entries[i].file);
    *where = path;
    platform::Status st;
    if (staged[i]) {
      st = moveOver(*staged[i], path);
    } else if (callUnlink(path) != 0 && errno != ENOENT) {
      st = std::unexpected(errnoError("remove", path, errno));
    }
    if (!st) {
      for (std::size_t k = i + 1; k < staged.size(); ++k) {
        if (staged[k]) ::unlink(staged[k]->name.c_str());
      }
      const std::vector<detail::JournalEntry> applied(
          entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(i));
      std::string undoWhere;
      if (auto undo = putCells(applied, /*back=*/true, &undoWhere); !undo) {
        return platform::Fail(fmt::format(
            "{}; возврат прежних значений не удался ({}): сохранение будет завершено при "
            "следующем запуске",
            st.error().Message(), undo.error().Message()));
      }
      if (auto done = finishUnit(&undoWhere); !done) {
        return platform::Fail(
            fmt::format("{}; прежние значения возвращены, но не сброшены на диск ({})",
                        st.error().Message(), done.error().Message()));
      }
      return unchanged(st.error());
    }
  }
  if (auto st = finishUnit(where); !st) {
    // The new cells are in place; the journal finishes the save again at the next start.
    return platform::Fail(fmt::format(
        "{}; новые значения записаны, но их сохранность не подтверждена", st.error().Message()));
  }
  return {};
}

// The names of the temporary files of writes that never completed in `dir` (a folder of the
// store), as paths.
// The process that wrote a temporary file, from its name "<target>.tmp-<pid>-<n>"; none for a
// name that is no such name.
std::optional<pid_t> writerOf(std::string_view name) {
  const auto at = name.rfind(kTempMarker);
  if (at == std::string_view::npos) return std::nullopt;
  std::string_view rest = name.substr(at + kTempMarker.size());
  const auto dash = rest.find('-');
  if (dash == std::string_view::npos || dash + 1 == rest.size()) return std::nullopt;
  long long pid = 0;
  const auto [end, ec] = std::from_chars(rest.data(), rest.data() + dash, pid);
  if (ec != std::errc() || end != rest.data() + dash || pid <= 0 ||
      pid > std::numeric_limits<pid_t>::max()) {
    return std::nullopt;
  }
  return static_cast<pid_t>(pid);
}

// Whether no process `pid` runs any more (a process of another user still runs).
bool gone(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

// The temporary files in `dir` that a write of the store left when its process ended before
// renaming them: cell files and the journal in the cell directory, side files in theirs. A
// file of a process that still runs may be a write under way, and a name of another form (the
// firmware's own "<cell>.tbl.1") is not ours to remove.
std::vector<std::string> leftoversIn(const std::string& dir, bool cellDirectory) {
  std::vector<std::string> out;
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return out;
  while (const dirent* e = ::readdir(d)) {
    const std::string_view name = e->d_name;
    const bool ours = cellDirectory ? name.starts_with(kJournalName) ||
                                          name.find(".tbl") != std::string_view::npos
                                    : name.find(".json") != std::string_view::npos;
    if (!ours) continue;
    const auto writer = writerOf(name);
    if (writer && gone(*writer)) out.push_back(fmt::format("{}/{}", dir, name));
  }
  ::closedir(d);
  return out;
}

// Why the last recovery left the store as it found it: a journal that could be neither
// finished nor taken back, nor read; none when the store is whole.
std::optional<platform::Error> recoveryFailure;

// Why the journal at `path` is not to be read at all: a link (never read through), not a plain
// file, or larger than any save writes (not read whole into memory). None when it may be read,
// or when there is none.
std::optional<platform::Error> untrustedJournal(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
  if (S_ISLNK(st.st_mode)) return platform::Error("damaged journal: a symbolic link");
  if (!S_ISREG(st.st_mode)) return platform::Error("damaged journal: not a plain file");
  if (static_cast<std::uint64_t>(st.st_size) > kMaxJournalSize) {
    return platform::Error(fmt::format("damaged journal: {} bytes, more than any save writes",
                                       static_cast<std::uint64_t>(st.st_size)));
  }
  return std::nullopt;
}

// Why the journal's entries cannot be applied here: a side file's folder that is not a plain
// folder of the cell directory (a link would carry the writes out of it). A folder that is
// gone is made again.
std::optional<platform::Error> unsafeTargets(const std::vector<detail::JournalEntry>& entries) {
  const bool sideFiles = std::any_of(entries.begin(), entries.end(), [](const auto& e) {
    return !detail::IsCellFileName(e.file);
  });
  if (!sideFiles) return std::nullopt;
  const std::string folder = inCellDirectory(detail::kSideFileFolder);
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0) {
    if (errno != ENOENT) return errnoError("stat", folder, errno);
    if (::mkdir(folder.c_str(), 0755) != 0) return errnoError("mkdir", folder, errno);
    return std::nullopt;
  }
  if (!S_ISDIR(st.st_mode)) {
    return platform::Error(fmt::format("{} is not a folder of the cell directory (a link?): "
                                       "nothing is written through it",
                                       folder));
  }
  return std::nullopt;
}

// Finishes or takes back a save that was cut off, and removes the temporary files of writes
// that never happened.
void recoverCellStore() {
  recoveryFailure.reset();
  const std::string journal = journalPath();
  std::string where = journal;
  auto fail = [&](const platform::Error& err) {
    platform::log::Error(msg::MakeMsg(75, where, err));
    detail::SetFatalDB();
  };
  // The store is left with cells that may be of two saves: a program that saves must not go on.
  auto stop = [&](const platform::Error& err) {
    fail(err);
    recoveryFailure = platform::Error(
        where == journal ? fmt::format("{}: {}", journal, err.Message())
                         : fmt::format("{}: {}: {}", journal, where, err.Message()));
  };
  // A journal reaches its name only whole; one that cannot be read was damaged on the disk,
  // or planted. It is kept aside for a person to look at, and the cells stay as they are.
  const auto putAside = [&](const platform::Error& why) {
    stop(why);
    callRename(journal, journal + std::string(kDamagedJournalSuffix));
  };
  const auto untrusted = untrustedJournal(journal);
  auto text = untrusted ? platform::Result<std::optional<std::string>>()
                        : currentContent(journal, O_NOFOLLOW | O_NONBLOCK);
  if (untrusted) {
    putAside(*untrusted);
  } else if (!text) {
    stop(text.error());
  } else if (*text) {
    auto entries = detail::DecodeJournal(**text);
    if (!entries) {
      putAside(entries.error());
    } else if (auto unsafe = unsafeTargets(*entries)) {
      // Nothing is applied, and the journal stays for the next start once the folder is put
      // right.
      stop(*unsafe);
    } else {
      platform::log::Warningf("Finishing a save of {} cells that was cut off", entries->size());
      auto st = putCells(*entries, /*back=*/false, &where);
      if (!st) {
        fail(st.error());
        where = journal;
        st = putCells(*entries, /*back=*/true, &where);
      }
      if (st) st = finishUnit(&where);
      if (!st) stop(st.error());
    }
  }

  std::vector<std::string> leftovers = leftoversIn(std::string(kCellDirectory), true);
  const auto side = leftoversIn(inCellDirectory(detail::kSideFileFolder), false);
  leftovers.insert(leftovers.end(), side.begin(), side.end());
  for (const auto& path : leftovers) {
    platform::log::Debugf("Removing a temporary file left by a cut-off write: {}",
                          path.substr(kCellDirectory.size() + 1));
    ::unlink(path.c_str());
  }
}

platform::Result<TableValue> selectTableFile(int table, int row, int field) {
  std::string fileName = makeFileName(table, row, field);
  auto result = [&]() -> platform::Result<TableValue> {
    // One rule for links, reading and writing alike: a cell file that is a link is not read
    // through (a save would refuse it too), and it is reported as any unreadable cell.
    auto content = currentContent(fileName, O_NOFOLLOW);
    if (!content) return std::unexpected(content.error());
    if (!*content) return TableValue{};
    auto data = DecodeFileData(**content);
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

platform::Status UpsertTables(std::span<const CellWrite> cells, std::span<const SideFile> files) {
  CountedOperation counted;
  if (cells.empty() && files.empty()) return {};
  std::string where;
  auto st = upsertCells(cells, files, &where);
  if (!st) {
    platform::log::Error(msg::MakeMsg(75, where, st.error()));
    detail::SetFatalDB();
  }
  return st;
}

void RecoverCellStore() { recoverCellStore(); }

std::optional<platform::Error> CellStoreRecoveryError() { return recoveryFailure; }

platform::Result<std::optional<std::string>> CellFileContent(int table, int row, int field) {
  return currentContent(makeFileName(table, row, field), O_NOFOLLOW);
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
      .Unlink = [](const char* path) { return ::unlink(path); },
      .Syncfs = [](int fd) { return ::syncfs(fd); },
  };
}

void SetCellFileOps(FileOps ops) { fileOps = std::move(ops); }
const FileOps& CellFileOps() { return fileOps; }
void SetSyncDirectory(bool on) { syncDirectory = on; }
bool SyncDirectory() { return syncDirectory; }

}  // namespace detail

}  // namespace db
