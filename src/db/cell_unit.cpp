// Saves of several cells as one unit, and the recovery of one that was cut off.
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
#include <fcntl.h>
#include <fmt/format.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "db/cell_files.h"
#include "db/cell_store.h"
#include "db/detail.h"
#include "db/file_data.h"
#include "db/journal.h"
#include "db/perf_counters.h"
#include "platform/log.h"
#include "platform/make_dir_all.h"

namespace db {
namespace {

using detail::JournalEntry;
using platform::PathError;
template <class T>
using PathResult = platform::PathResult<T>;

constexpr std::string_view kJournalName = "cells.journal";
constexpr std::string_view kDamagedJournalSuffix = ".damaged";
// The most a journal can hold: the 33 cells of a registration save before and after, in hex,
// and the copy of the replaced values beside them come to a few tens of kilobytes; a journal
// of the firmware's largest saves stays well below this. A larger one is no journal of ours.
constexpr std::size_t kMaxJournalSize = 4u << 20;
constexpr std::string_view kNothingChanged = "ни одна ячейка не изменена";

std::string journalPath() { return detail::InDataDirectory(kJournalName); }

// The error of a call on `path`, for a function whose errors carry their path.
std::unexpected<PathError> on(std::string path, platform::Error err) {
  return std::unexpected(PathError{std::move(path), std::move(err)});
}
PathResult<void> on(const std::string& path, const platform::Status& st) {
  if (!st) return on(path, st.error());
  return {};
}

// The error, saying that every cell is as before.
std::unexpected<PathError> unchanged(PathError err) {
  err.error = platform::Error(fmt::format("{}; {}", err.error.Message(), kNothingChanged));
  return std::unexpected(std::move(err));
}

// Removes `path`; a file that is not there is no error.
platform::Status removeFile(const std::string& path) {
  if (detail::CellFileSystem().Unlink(path.c_str()) != 0 && errno != ENOENT) {
    return std::unexpected(platform::ErrnoError("remove", path, errno));
  }
  return {};
}

// Gives the file of `e` its content before the save (`back`) or after it.
PathResult<void> putFile(const JournalEntry& e, bool back) {
  const std::string path = detail::InDataDirectory(e.file);
  const std::optional<std::string>& content = back ? e.before : e.after;
  if (!content) return on(path, removeFile(path));
  auto tmp = detail::WriteCellTemp(path, *content, /*sync=*/false);
  if (!tmp) return std::unexpected(tmp.error());
  return on(tmp->name, detail::MoveCellOver(*tmp, path));
}

// Gives each cell of `entries` its content before the save (`back`) or after it, in the
// order that undoes a partial application when going back. Writes are not flushed here.
PathResult<void> putCells(const std::vector<JournalEntry>& entries, bool back) {
  if (back) {
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
      if (auto st = putFile(*it, true); !st) return st;
    }
    return {};
  }
  for (const auto& e : entries) {
    if (auto st = putFile(e, false); !st) return st;
  }
  return {};
}

// Makes what putCells did durable and forgets the journal.
PathResult<void> finishUnit() {
  const std::string& dir = detail::DataDirectory();
  if (auto st = detail::SyncDataDirectory(/*wholeFileSystem=*/true); !st) return on(dir, st);
  const std::string journal = journalPath();
  if (detail::CellFileSystem().Unlink(journal.c_str()) != 0) {
    return on(journal, platform::ErrnoError("remove", journal, errno));
  }
  return on(dir, detail::SyncDataDirectory());
}

// A cell of the save: its content now and after, once the value is known to encode.
PathResult<JournalEntry> cellEntry(const CellWrite& c) {
  const std::string name = detail::CellFileBaseName(c.Table, c.Row, c.Field);
  const std::string path = detail::InDataDirectory(name);
  std::optional<std::string> after;
  if (!c.Remove) {
    auto data = NewFileData(c.ValueType, c.Value);
    if (!data) return on(path, data.error());
    after = EncodeFileData(*data);
  }
  auto before = detail::CurrentContent(path, O_NOFOLLOW);
  if (!before) return on(path, before.error());
  return JournalEntry{name, std::move(after), std::move(*before)};
}

// A side file of the save, once its name is known to be one; its folder is made when missing.
PathResult<JournalEntry> sideEntry(const SideFile& f) {
  const std::string path = detail::InDataDirectory(f.Name);
  if (!detail::IsSideFileName(f.Name)) {
    return on(path, platform::Error(fmt::format("not a side file name: {}", f.Name)));
  }
  if (auto st = platform::MakeDirAll(path, detail::CellFileSystem()); !st) {
    return on(path, st.error());
  }
  auto before = detail::CurrentContent(path, O_NOFOLLOW);
  if (!before) return on(path, before.error());
  return JournalEntry{f.Name, f.Content, std::move(*before)};
}

// Every file of the save: everything that can be refused is refused before anything is written.
PathResult<std::vector<JournalEntry>> entriesOf(std::span<const CellWrite> cells,
                                                std::span<const SideFile> files) {
  std::vector<JournalEntry> entries;
  entries.reserve(cells.size() + files.size());
  for (const auto& c : cells) {
    auto e = cellEntry(c);
    if (!e) return std::unexpected(e.error());
    entries.push_back(std::move(*e));
  }
  for (const auto& f : files) {
    auto e = sideEntry(f);
    if (!e) return std::unexpected(e.error());
    entries.push_back(std::move(*e));
  }
  return entries;
}

// The new contents staged beside their files, one for each entry that has one.
struct Staged {
  std::vector<std::optional<platform::TempFile>> files;

  // Removes the staged files from the `from`-th on.
  void Drop(std::size_t from = 0) const {
    for (std::size_t k = from; k < files.size(); ++k) {
      if (files[k]) detail::Discard(files[k]->name);
    }
  }
};

// A full disk shows here, before the save has happened; a failure leaves nothing staged.
PathResult<Staged> stage(const std::vector<JournalEntry>& entries) {
  Staged staged;
  staged.files.resize(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (!entries[i].after) continue;
    auto tmp = detail::WriteCellTemp(detail::InDataDirectory(entries[i].file), *entries[i].after,
                                     /*sync=*/false);
    if (!tmp) {
      staged.Drop();
      return std::unexpected(tmp.error());
    }
    staged.files[i] = std::move(*tmp);
  }
  return staged;
}

// Puts the journal in place and flushes the directory: from then on the save has happened.
// A failure leaves no journal in this process.
PathResult<void> putJournal(const std::vector<JournalEntry>& entries) {
  const std::string journal = journalPath();
  auto tmp = detail::WriteCellTemp(journal, detail::EncodeJournal(entries), /*sync=*/true);
  if (!tmp) return std::unexpected(tmp.error());
  if (auto st = detail::MoveCellOver(*tmp, journal); !st) return on(tmp->name, st);
  if (auto st = detail::SyncDataDirectory(); !st) {
    // The journal may or may not survive a power cut; in this process nothing has changed
    // yet, so the save is taken back.
    detail::Discard(journal);
    return on(detail::DataDirectory(), st);
  }
  return {};
}

// After the `failed`-th entry could not be put in place (`err`): the entries before it are put
// back, and the error says whether every cell is as before.
std::unexpected<PathError> takeBack(const std::vector<JournalEntry>& entries, const Staged& staged,
                                    std::size_t failed, PathError err) {
  staged.Drop(failed + 1);
  const std::vector<JournalEntry> applied(entries.begin(),
                                          entries.begin() + static_cast<std::ptrdiff_t>(failed));
  const std::string& what = err.error.Message();
  if (auto undo = putCells(applied, /*back=*/true); !undo) {
    return on(std::move(err.path),
              platform::Error(fmt::format(
                  "{}; возврат прежних значений не удался ({}): сохранение будет завершено при "
                  "следующем запуске",
                  what, undo.error().error.Message())));
  }
  if (auto done = finishUnit(); !done) {
    return on(
        std::move(err.path),
        platform::Error(fmt::format("{}; прежние значения возвращены, но не сброшены на диск ({})",
                                    what, done.error().error.Message())));
  }
  return unchanged(std::move(err));
}

// Each staged file renamed over its cell, each removed cell removed.
PathResult<void> applyStaged(const std::vector<JournalEntry>& entries, const Staged& staged) {
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const std::string path = detail::InDataDirectory(entries[i].file);
    const platform::Status st =
        staged.files[i] ? detail::MoveCellOver(*staged.files[i], path) : removeFile(path);
    if (!st) return takeBack(entries, staged, i, PathError{path, st.error()});
  }
  return {};
}

PathResult<void> upsertCells(std::span<const CellWrite> cells, std::span<const SideFile> files) {
  auto entries = entriesOf(cells, files);
  if (!entries) return unchanged(std::move(entries.error()));
  auto staged = stage(*entries);
  if (!staged) return unchanged(std::move(staged.error()));
  if (auto st = putJournal(*entries); !st) {
    staged->Drop();
    return unchanged(std::move(st.error()));
  }
  // The save has happened: from here on every file becomes new, or every file old again.
  if (auto st = applyStaged(*entries, *staged); !st) return st;
  if (auto st = finishUnit(); !st) {
    // The new cells are in place; the journal finishes the save again at the next start.
    return on(std::move(st.error().path),
              platform::Error(fmt::format("{}; новые значения записаны, но их сохранность не "
                                          "подтверждена",
                                          st.error().error.Message())));
  }
  return {};
}

// The process that wrote a temporary file, from its name "<target>.tmp-<pid>-<n>"; none for a
// name that is no such name.
std::optional<pid_t> writerOf(std::string_view name) {
  const auto at = name.rfind(platform::kTempMarker);
  if (at == std::string_view::npos) return std::nullopt;
  std::string_view rest = name.substr(at + platform::kTempMarker.size());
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
// renaming them: cell files and the journal in the data folder, side files in theirs. A file
// of a process that still runs may be a write under way, and a name of another form (the
// firmware's own "<cell>.tbl.1") is not ours to remove.
std::vector<std::string> leftoversIn(const std::string& dir, bool dataDirectory) {
  std::vector<std::string> out;
  platform::FileSystem& fs = detail::CellFileSystem();
  DIR* d = fs.OpenDir(dir.c_str());
  if (d == nullptr) return out;
  while (const dirent* e = fs.ReadDir(d)) {
    const std::string_view name = e->d_name;
    const bool ours = dataDirectory ? name.starts_with(kJournalName) ||
                                          name.find(".tbl") != std::string_view::npos
                                    : name.find(".json") != std::string_view::npos;
    if (!ours) continue;
    const auto writer = writerOf(name);
    if (writer && gone(*writer)) out.push_back(fmt::format("{}/{}", dir, name));
  }
  fs.CloseDir(d);
  return out;
}

// Why the journal at `path` is not to be read at all: a link (never read through), not a plain
// file, or larger than any save writes (not read whole into memory). None when it may be read,
// or when there is none.
std::optional<platform::Error> untrustedJournal(const std::string& path) {
  struct stat st{};
  if (detail::CellFileSystem().Lstat(path.c_str(), &st) != 0) return std::nullopt;
  if (S_ISLNK(st.st_mode)) return platform::Error("damaged journal: a symbolic link");
  if (!S_ISREG(st.st_mode)) return platform::Error("damaged journal: not a plain file");
  if (static_cast<std::uint64_t>(st.st_size) > kMaxJournalSize) {
    return platform::Error(fmt::format("damaged journal: {} bytes, more than any save writes",
                                       static_cast<std::uint64_t>(st.st_size)));
  }
  return std::nullopt;
}

// Why the journal's entries cannot be applied here: a side file's folder that is not a plain
// folder of the data folder (a link would carry the writes out of it). A folder that is gone
// is made again.
std::optional<platform::Error> unsafeTargets(const std::vector<JournalEntry>& entries) {
  const bool sideFiles = std::any_of(entries.begin(), entries.end(),
                                     [](const auto& e) { return !detail::IsCellFileName(e.file); });
  if (!sideFiles) return std::nullopt;
  platform::FileSystem& fs = detail::CellFileSystem();
  const std::string folder = detail::InDataDirectory(detail::kSideFileFolder);
  struct stat st{};
  if (fs.Lstat(folder.c_str(), &st) != 0) {
    if (errno != ENOENT) return platform::ErrnoError("stat", folder, errno);
    if (fs.Mkdir(folder.c_str(), 0755) != 0) return platform::ErrnoError("mkdir", folder, errno);
    return std::nullopt;
  }
  if (!S_ISDIR(st.st_mode)) {
    return platform::Error(
        fmt::format("{} is not a folder of the cell directory (a link?): "
                    "nothing is written through it",
                    folder));
  }
  return std::nullopt;
}

// Finishes or takes back the save of the journal's `text`; the error of what could be done
// neither way. A journal that cannot be applied here is kept aside (`putAside`).
PathResult<void> applyJournal(const std::string& journal, const std::string& text, bool& putAside) {
  auto entries = detail::DecodeJournal(text);
  if (!entries) {
    putAside = true;
    return on(journal, entries.error());
  }
  // Nothing is applied, and the journal stays for the next start once the folder is put right.
  if (auto unsafe = unsafeTargets(*entries)) return on(journal, *unsafe);
  platform::log::Warningf("Finishing a save of {} cells that was cut off", entries->size());
  if (auto st = putCells(*entries, /*back=*/false); !st) {
    detail::ReportStoreFailure(st.error());
    if (auto back = putCells(*entries, /*back=*/true); !back) return back;
  }
  return finishUnit();
}

// Finishes or takes back a save that was cut off; the error when the store is left unsure:
// "<journal>: [<file>: ]<reason>".
std::optional<platform::Error> recoverJournal() {
  const std::string journal = journalPath();
  bool putAside = false;
  auto st = [&]() -> PathResult<void> {
    // A journal reaches its name only whole; one that cannot be read was damaged on the disk,
    // or planted. It is kept aside for a person to look at, and the cells stay as they are.
    if (auto untrusted = untrustedJournal(journal)) {
      putAside = true;
      return on(journal, *untrusted);
    }
    auto text = detail::CurrentContent(journal, O_NOFOLLOW | O_NONBLOCK);
    if (!text) return on(journal, text.error());
    if (!*text) return {};
    return applyJournal(journal, **text, putAside);
  }();
  if (st) return std::nullopt;
  // The store is left with cells that may be of two saves: a program that saves must not go on.
  const PathError& err = st.error();
  detail::ReportStoreFailure(err);
  if (putAside) {
    detail::CellFileSystem().Rename(journal.c_str(),
                                    (journal + std::string(kDamagedJournalSuffix)).c_str());
  }
  return platform::Error(err.path == journal
                             ? fmt::format("{}: {}", journal, err.error.Message())
                             : fmt::format("{}: {}: {}", journal, err.path, err.error.Message()));
}

// Removes the temporary files of writes that never happened.
void removeLeftovers() {
  const std::string& dir = detail::DataDirectory();
  std::vector<std::string> leftovers = leftoversIn(dir, true);
  const auto side = leftoversIn(detail::InDataDirectory(detail::kSideFileFolder), false);
  leftovers.insert(leftovers.end(), side.begin(), side.end());
  for (const auto& path : leftovers) {
    platform::log::Debugf("Removing a temporary file left by a cut-off write: {}",
                          path.substr(dir.size() + 1));
    detail::Discard(path);
  }
}

}  // namespace

platform::Status UpsertTables(std::span<const CellWrite> cells, std::span<const SideFile> files) {
  CountedOperation counted;
  if (cells.empty() && files.empty()) return {};
  auto st = upsertCells(cells, files);
  if (!st) {
    detail::ReportStoreFailure(st.error());
    return std::unexpected(std::move(st.error().error));
  }
  return {};
}

std::optional<platform::Error> RecoverCellStore() {
  auto failure = recoverJournal();
  removeLeftovers();
  return failure;
}

}  // namespace db
