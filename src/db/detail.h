#pragma once
// Package-internal: the package-level state shared by the package's source files, and the
// seams through which tests and benchmarks reach the cell store's file operations. Not for
// other packages.

#include <string>
#include <string_view>

#include "db/sqlite.h"
#include "platform/file_system.h"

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

// The data folder given to Init: the cell files, the journal and the side files' folder live
// in it. "data" until Init names one.
const std::string& DataDirectory();
void SetDataDirectory(std::string dir);

// The file system every call of the cell store goes through: the libc calls unless a test put
// another in place (null puts the libc calls back). Single-threaded use only (tests).
void SetCellFileSystem(platform::FileSystem* fs);
platform::FileSystem& CellFileSystem();

// Whether a write flushes the cell directory after the rename (on by default, so that a cell
// reported saved survives a power cut). Benchmarks turn it off to measure its cost.
void SetSyncDirectory(bool on);
bool SyncDirectory();

}  // namespace db::detail
