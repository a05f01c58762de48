#pragma once
// Package-internal: the journal of a save of several cells (see UpsertTables in
// cell_store.h), as it is written to and read from data/cells.journal. Pure functions.
//
// One JSON object and a line feed: {"cells":[{"file":"100_1_6.tbl","after":"<hex>"|null,
// "before":"<hex>"|null},...]}; the contents are the files' bytes in lower-case hex, so that any
// content, valid UTF-8 or not, comes back byte for byte, and null is no file. Besides cell
// files a save may hold side files of its own, "backup/<name>.json" (see IsSideFileName).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"

namespace db::detail {

// One file of a save: its name, its content after and before the save (none: no file).
struct JournalEntry {
  std::string file;  // the name within the cell directory, "100_1_6.tbl" or "backup/x.json"
  std::optional<std::string> after;
  std::optional<std::string> before;

  friend bool operator==(const JournalEntry&, const JournalEntry&) = default;
};

std::string EncodeJournal(const std::vector<JournalEntry>& entries);

// The entries of a journal's text. A journal is written whole or not at all, so anything
// that does not read is damage: "damaged journal: <what>". Every file name is a cell file
// name ("<table>_<row>_<field>.tbl" in plain decimal) or a side file name, never another path.
platform::Result<std::vector<JournalEntry>> DecodeJournal(std::string_view text);

// Whether `name` is the name of a cell file, "<table>_<row>_<field>.tbl" in plain decimal.
bool IsCellFileName(std::string_view name);

// The folder of a save's side files within the cell directory.
inline constexpr std::string_view kSideFileFolder = "backup";

// Whether `name` is the name of a side file: "backup/" and a plain name of letters, digits,
// "-", "_" and "." that does not start with "." and ends in ".json" (no further "/", no "..").
bool IsSideFileName(std::string_view name);

}  // namespace db::detail
