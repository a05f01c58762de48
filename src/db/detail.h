#pragma once
// Package-internal: the package-level state shared by the package's source files, and the
// seams through which tests and benchmarks reach the cell store's file operations. Not for
// other packages.

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "db/sqlite.h"

namespace db::detail {

// The open database handles; null before Init or when opening failed.
const Connection* DocDB();
const Connection* TableDB();

// The statements Init runs on the document database (the open-turn query last) and on the
// tables database, in order, each ended by ";\n" (the benchmark runs them through the sqlite3
// command-line tool too).
std::string DocStatements();
std::string_view OpenTurnQuery();
std::string TableStatements();

// Sets ModeFatal with DetailDB through the accessor given to Init (nothing without one).
void SetFatalDB();

// The system calls of the cell store's write path. Each behaves as its libc namesake,
// returning -1 and setting errno on failure; a member left empty is the libc call, so a test
// replaces just the calls it wants to break.
struct FileOps {
  std::function<int(const char* path, int flags, mode_t mode)> Open;
  std::function<ssize_t(int fd, const void* data, std::size_t size)> Write;
  std::function<int(int fd)> Fsync;
  std::function<int(const char* from, const char* to)> Rename;
  std::function<int(const char* path)> Unlink;
  std::function<int(int fd)> Syncfs;
};

// The libc calls.
FileOps DefaultFileOps();
// Replaces the operations used by later writes; single-threaded use only (tests).
void SetCellFileOps(FileOps ops);
const FileOps& CellFileOps();

// Whether a write flushes the cell directory after the rename (on by default, so that a cell
// reported saved survives a power cut). Benchmarks turn it off to measure its cost.
void SetSyncDirectory(bool on);
bool SyncDirectory();

}  // namespace db::detail
