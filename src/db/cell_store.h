#pragma once
// The store of single settings cells. Every written cell is a small JSON file of its own,
// "<data>/<table>_<row>_<field>.tbl" in the data folder given to Init (see file_data.h for the
// content), replaced atomically on each write. A read takes that file first and, when there is
// none, the cell's row in the SQL table "table" of the tables database, which holds cells
// written before the file store existed and is only ever read.
//
// A failure of the file store is a database failure of the register: it logs message 75 and
// sets ModeFatal with DetailDB through the accessor given to Init.
//
// Nothing here is locked: callers serialise writes of the same cell. The rename lets a reader
// see either the complete old file or the complete new one.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"

namespace db {

// The data folder of the register, relative to the working directory: the folder the run
// names to Init, which the cell files, the lock and the copies live in. It is not created by
// the store: it exists because the default database files live in it.
inline constexpr std::string_view kCellDirectory = "data";

// A stored cell: its value-type code (0 when nothing is stored) and its byte form.
struct TableValue {
  int ValueType = 0;
  std::vector<std::uint8_t> Value;

  friend bool operator==(const TableValue&, const TableValue&) = default;
};

// Writes the cell into its file: the record goes to a new temporary file beside it,
// "<file>.tmp-<pid>-<n>" (created exclusively, links not followed, mode 0666 less the umask),
// is flushed to stable storage, renamed over the cell file, and the directory is flushed so
// that the rename itself survives a power cut. Only then is the write reported done. On any
// failure the previous cell file stays as it was, the temporary file is removed, message 75 is
// logged with the temporary file's path and the error, the mode becomes ModeFatal with
// DetailDB and the error is returned. Errors name the failing call: "open <tmp>: <reason>",
// "write <tmp>: ...", "sync <tmp>: ...", "rename <tmp> <file>: ...", "sync data: ...", or
// those of NewFileData. Counted in Counters.
platform::Status UpsertTable(int table, int row, int field, int valueType,
                             std::span<const std::uint8_t> value);

// One cell of a save of several. With `Remove` the cell's file is removed instead (the cell
// reads its legacy row, or nothing, again); ValueType and Value are then not used.
struct CellWrite {
  int Table = 0, Row = 0, Field = 0;
  int ValueType = 0;
  std::vector<std::uint8_t> Value;
  bool Remove = false;
};

// A file that a save of several cells writes beside them as part of the same unit (a copy
// of the values the save replaces, say): `Name` within the cell directory is a side file name,
// "backup/<name>.json" (letters, digits, "-", "_", "."; see db::detail::IsSideFileName), and
// `Content` its bytes. The folder is made when missing.
struct SideFile {
  std::string Name;
  std::string Content;
};

// Writes every cell of `cells` as one unit: after a failure, a kill or a power cut at any
// point, the store holds every cell as it was before or every cell as written, never a mix.
// The new contents are staged in temporary files, a journal (data/cells.journal) with every
// cell's content before and after is flushed and put in place, the staged files are renamed
// over their cells, the file system is flushed once and the journal removed: four flushes
// whatever the number of cells. A failure before the journal is in place changes nothing; a
// rename that fails after it (a cell file that is a directory) puts the cells already renamed
// back. Every failure logs message 75 with the path concerned, sets ModeFatal with DetailDB
// and is returned; the text ends with "ни одна ячейка не изменена" when every cell is as
// before, otherwise it says what the next start will finish. A cell listed twice gets its
// last value. Counted in Counters as one operation.
//
// The side files of `files` belong to the same unit: each exists, whole, exactly when the
// cells are new; a save that is taken back or never happened leaves none (nor a part of one).
// A name that is not a side file name is refused before anything is written.
platform::Status UpsertTables(std::span<const CellWrite> cells,
                              std::span<const SideFile> files = {});

// The content of the cell's file as it is now, byte for byte; none when it has no file.
// Errors: "open <file>: <reason>", "read <file>: <reason>". A file that is a link is not
// followed (the error of open). Not counted; logs nothing.
platform::Result<std::optional<std::string>> CellFileContent(int table, int row, int field);

// Run when the store is opened (Init does): finishes a save of several cells that was cut
// off, so every cell of it is new (or, when that fails, every cell old again), and removes
// the temporary files of writes whose process has ended ("<file>.tmp-<pid>-<n>" of a pid that
// no longer runs; the firmware's "<cell>.tbl.1" and any other name are left alone). A journal
// that cannot be trusted is moved aside to "cells.journal.damaged" unapplied: one that cannot
// be read or decoded, names anything but cell files and the side files' folder, holds content
// that is no cell file, is a link or not a plain file, or is larger than any save writes (not
// read at all). A journal whose side files' folder is a link is not applied and stays. Nothing
// is written through a link. Problems log message 75 and set ModeFatal with DetailDB.
//
// Gives why it left the store unsure: the journal could be neither finished nor taken back,
// could not be read or was damaged (and put aside): "<journal>: [<file>: ]<reason>". None when
// the store is whole. A program that saves must stop on it; the register's firmware reads the
// device mode instead.
std::optional<platform::Error> RecoverCellStore();

// Reads the cell: from its file when there is one (a link is not read through: it is an
// unreadable file, as a save refuses it too; an unreadable file, one that is not JSON or
// holds a bad value type logs message 75 with the file's path, sets ModeFatal with DetailDB
// and returns the error); otherwise from the legacy SQL row (a failing query logs message 16,
// a row that cannot be read, or whose byte form is narrower than its type, message 17; the
// mode is not changed); with neither, type 0 and no bytes. Counted in Counters.
platform::Result<TableValue> SelectTable(int table, int row, int field);

// The cell store read at once, for a reader that asks for many cells in a row (the settings
// tables ask for every defined cell at start-up): the cell directory is listed once when the
// snapshot is taken, and the legacy SQL table is read in one query when the first cell
// without a file is asked for. Select then answers as SelectTable does, with the same
// results, log messages and mode changes, but opens only the cell files the listing holds.
// When the directory cannot be listed (other than not existing) every Select probes its file
// as SelectTable does. Writes made after the snapshot was taken may not be seen: use it for
// one pass, then drop it. Not thread-safe.
class CellSnapshot {
 public:
  CellSnapshot();
  ~CellSnapshot();
  CellSnapshot(CellSnapshot&&) noexcept;
  CellSnapshot& operator=(CellSnapshot&&) noexcept;

  platform::Result<TableValue> Select(int table, int row, int field);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace db
