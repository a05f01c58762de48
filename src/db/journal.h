#pragma once
// Package-internal: the journal of a save of several cells (see UpsertTables in
// cell_store.h), as it is written to and read from data/cells.journal. Pure functions.
//
// One JSON object and a line feed: {"cells":[{"file":"100_1_6.tbl","after":"<hex>",
// "before":"<hex>"|null},...]}; the contents are the cell files' bytes in lower-case hex, so
// that any content, valid UTF-8 or not, comes back byte for byte.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"

namespace db::detail {

// One cell of a save: its file, its content after and before the save (none: no file).
struct JournalEntry {
  std::string file;  // the name within the cell directory, "100_1_6.tbl"
  std::string after;
  std::optional<std::string> before;

  friend bool operator==(const JournalEntry&, const JournalEntry&) = default;
};

std::string EncodeJournal(const std::vector<JournalEntry>& entries);

// The entries of a journal's text. A journal is written whole or not at all, so anything
// that does not read is damage: "damaged journal: <what>". Every file name is a cell file
// name ("<table>_<row>_<field>.tbl" in plain decimal), never a path.
platform::Result<std::vector<JournalEntry>> DecodeJournal(std::string_view text);

// Whether `name` is the name of a cell file, "<table>_<row>_<field>.tbl" in plain decimal.
bool IsCellFileName(std::string_view name);

}  // namespace db::detail
