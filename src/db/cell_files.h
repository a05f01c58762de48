#pragma once
// Package-internal: the cell files as the parts of the cell store share them (the single-cell
// writes and reads, the saves of several cells and their recovery, the snapshot). Every call
// goes through the store's file system (detail::CellFileSystem), so that a test can break it.

#include <optional>
#include <string>
#include <string_view>

#include "db/cell_store.h"
#include "platform/error.h"
#include "platform/file.h"

namespace db::detail {

inline constexpr std::string_view kCellFileSuffix = ".tbl";

// "<table>_<row>_<field>.tbl", the cell file's name within the data folder.
std::string CellFileBaseName(int table, int row, int field);
// The path of `name` within the data folder.
std::string InDataDirectory(std::string_view name);
// The path of the cell's file.
std::string CellFileName(int table, int row, int field);

// The content of a file of the store now, or none without one. `flags` are added to the
// opening's (O_NOFOLLOW where a link is not to be read through).
platform::Result<std::optional<std::string>> CurrentContent(const std::string& path, int flags = 0);

// The shared temporary-file steps of platform/file.h over the store's file system.
platform::PathResult<platform::TempFile> WriteCellTemp(const std::string& target,
                                                       std::string_view content, bool sync);
platform::Status MoveCellOver(const platform::TempFile& tmp, const std::string& target);
// Flushes the data folder: its entries, or with `wholeFileSystem` its whole file system.
platform::Status SyncDataDirectory(bool wholeFileSystem = false);
// Removes `path`, whatever comes of it (a temporary file no longer wanted).
void Discard(const std::string& path);

// Logs message 75 with the error's path and sets ModeFatal with DetailDB.
void ReportStoreFailure(const platform::PathError& err);

// The cell from its file: type 0 without one. A failure is reported (ReportStoreFailure with
// the cell file's path) and returned.
platform::Result<TableValue> SelectTableFile(int table, int row, int field);

}  // namespace db::detail
