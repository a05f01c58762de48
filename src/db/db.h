#pragma once
// The register's two SQLite databases: the document database (turns, turn reports, documents
// and their lines) and the tables database (registers and the legacy cell table). Init opens,
// tunes and creates both at start-up and restores an open turn into the device state.
//
// The handles are package-level state kept until the process ends. Init runs once, on the
// start-up thread, before any other user of the package; it may be called again (tests do),
// which replaces both handles and the accessor.

#include <memory>
#include <optional>
#include <string>

#include "kxtypes/state/getter_setter.h"
#include "platform/error.h"

namespace db {

// The device state accessor the package switches to the fatal mode through.
using StateAccessor = std::shared_ptr<const kxtypes::state::GetterSetter>;

// What Init could not open: why each database could not be opened or created ("<file>:
// <reason>", SQLite's text or the failing call's), and why the cell store was left unsure (see
// RecoverCellStore). Each database is opened on its own, so a documents' database that fails
// leaves the tables' one open. For a program that must not go on without them; the
// register's firmware reads the device mode instead.
struct InitStatus {
  std::optional<platform::Error> documents;
  std::optional<platform::Error> tables;
  std::optional<platform::Error> cells;
};

// Makes the directories of both files (mode 0755), opens both files (creating them), each on
// its own so that one that fails does not keep the other closed, compacts
// (VACUUM) a file only when its free pages exceed a quarter of it,
// and tunes them (write-ahead log, full synchronisation), creates the schema and upgrades
// turn_report with report_type. Any failure there logs message 11 at error level and sets
// ModeFatal with DetailDB; then, unless the mode is ModeFatal, looks for an open turn
// (GetLastTurn): a failure logs message 12; a turn with a start time is handed to the state
// (SetTurn) and the mode becomes ModeTurnOpen. The cell store is opened too, in `dataDir`
// (RecoverCellStore), whether or not the databases could be. Never stops the process;
// results show in the log, the device mode and the status. `aState` may be null (nothing is
// then reported to a device state).
InitStatus Init(const std::string& dataDir, const std::string& docDBName,
                const std::string& tableDBName, StateAccessor aState, bool aNoRegisters);

// The data folder given to the last Init ("data" before the first).
const std::string& DataFolder();

// The flag given to Init, kept for the register operations.
bool NoRegisters();

}  // namespace db
