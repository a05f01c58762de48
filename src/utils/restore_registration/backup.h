#pragma once
// Copies of the registration cells a save replaces, and taking a save back from one.
//
// Every save of the registration (the dialog's, -keep's, -undo's) first records the content
// that the cell files of the cells it writes hold then, in
// "data/backup/registration-<UTC time>.json", and writes that file within the same unit as the
// cells (db::UpsertTables): the copy exists, whole, exactly when the save has happened. The
// newest 20 copies are kept.
//
// A copy is one JSON object:
//   {"backup":"restore_registration","version":1,"created":"2026-12-15T18:30:00Z",
//    "cells":[{"table":100,"row":1,"field":6,"file":{"value_type":4,"string":"ООО \"А\""}},
//             {"table":100,"row":1,"field":17,"file":null}, ...],
//    "crc32":"1c291ca3"}
// "file" is the cell file's JSON object as the store writes it, or null when the cell had no
// file (it read its legacy or initial value). "crc32" is the CRC-32 (zlib's) of the object
// without it, written compactly, in eight lower-case hex digits: a copy changed by hand or
// damaged on the disk does not pass.

#include <chrono>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "db/file_data.h"
#include "platform/error.h"
#include "tables/tables.h"

namespace utils::restore_registration {

// The text of the file at `path` that the run reads from outside (a copy, an export): a plain
// file, not a device or a pipe that never ends, of at most `maxSize` bytes. Errors: the
// failing call's ("open <path>: <reason>"), or "<notWhat>: не файл", "<notWhat>: файл больше
// <n> МБ".
platform::Result<std::string> ReadPlainFile(const std::string& path, std::size_t maxSize,
                                            std::string_view notWhat);

// The folder of the copies: "backup" in the data folder given to db::Init ("data/backup").
std::string BackupFolder();
// How many copies a save leaves, the newest.
inline constexpr std::size_t kBackupsKept = 20;

// One cell of a copy: row 1 of table 100 or 200, a field from 1 to 18, and what its file
// held; none when there was no file.
struct BackupCell {
  int table = 0;
  int field = 0;
  std::optional<db::FileData> file;

  friend bool operator==(const BackupCell&, const BackupCell&) = default;
};

struct Backup {
  std::string created;  // the time of the save, UTC, "2026-12-15T18:30:00Z"
  std::vector<BackupCell> cells;

  friend bool operator==(const Backup&, const Backup&) = default;
};

// The file's text: the object above, compact, and a line feed.
std::string EncodeBackup(const Backup& backup);

// The copy a text holds, or why it is refused: "не резервная копия restore_registration" (not
// JSON, another object, another version, keys that are not a copy's), "копия повреждена:
// <what>" (the check value does not match, or a part is not what a copy holds), "ячейка
// <t>/<r>/<f> вне строки 1 таблиц 100 и 200 (поля 1–18)", "ячейка <t>/1/<f> указана дважды".
platform::Result<Backup> DecodeBackup(std::string_view text);

// The name of the copy of a save made at `now`: "registration-20261215T183000Z.json"; with a
// `sequence` above 1 (a second save within the same second) "registration-20261215T183000Z-2.json".
std::string BackupFileName(std::chrono::system_clock::time_point now, int sequence = 1);

// The copy of what `writes` will replace (their cell files as they are now), made at `now`.
// Each value is copied as the cell reads it, in the form the store writes it (a file written
// by hand in another form is copied in the store's). Errors: the store's text for a cell file
// that cannot be read. A cell file that holds no cell the store can read is copied as no file
// (its cell reads its initial value already).
platform::Result<Backup> BackupOf(std::span<const tables::CellWrite> writes,
                                  std::chrono::system_clock::time_point now);

// Writes `writes` as one save (tables::tableSetter::SetROTablesData) together with the copy of
// what they replace, then removes the oldest copies beyond kBackupsKept. Gives the copy's path
// ("data/backup/registration-....json"), or the error of the save (nothing changed, no copy
// left) or of reading the cells ("копия прежних значений: <error>; ни одна ячейка не
// изменена").
platform::Result<std::string> SaveWithBackup(std::span<const tables::CellWrite> writes);

// Removes the copies in kBackupFolder beyond the newest `keep`, by the time and sequence in
// their names; files whose names are not a copy's are left alone. `spare` (the name of the copy
// a save has just written) is never removed and counts as one of those kept: a clock that once
// ran ahead leaves names later than it, which must not push it out. Failures are logged.
void PruneBackups(std::size_t keep, std::string_view spare = {});

}  // namespace utils::restore_registration
