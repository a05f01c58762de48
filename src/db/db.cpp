#include "db/db.h"

#include <fmt/format.h>

#include <optional>
#include <string_view>
#include <utility>

#include "db/cell_store.h"
#include "db/detail.h"
#include "db/last_turn.h"
#include "msg/msg.h"
#include "platform/log.h"
#include "platform/make_dir_all.h"

namespace db {
namespace {

using kxtypes::state::DetailDB;
using kxtypes::state::DetailNone;
using kxtypes::state::ModeFatal;
using kxtypes::state::ModeTurnOpen;

std::optional<Connection> docDB;
std::optional<Connection> tableDB;
StateAccessor state;
bool noRegisters = false;

constexpr std::string_view kDocPragmas =
    "PRAGMA page_size = 4096; PRAGMA journal_mode = WAL; PRAGMA cache_size = -1000; "
    "PRAGMA wal_autocheckpoint = 1000; PRAGMA synchronous = FULL;";
constexpr std::string_view kTablePragmas =
    "PRAGMA page_size = 4096; PRAGMA journal_mode = WAL; PRAGMA wal_autocheckpoint = 1000; "
    "PRAGMA synchronous = FULL;";

constexpr std::string_view kCreateTurn = R"(CREATE TABLE IF NOT EXISTS turn (
  id_turn VARCHAR(36) PRIMARY KEY,
  dt_create TIMESTAMP DEFAULT CURRENT_TIMESTAMP,
  dt_close TIMESTAMP,
  state INTEGER DEFAULT 0,
  fn_turn_number INTEGER
))";

constexpr std::string_view kCreateTurnIndex =
    "CREATE INDEX IF NOT EXISTS IX_turn_1 ON turn (dt_create DESC)";

constexpr std::string_view kCreateTurnReport = R"(CREATE TABLE IF NOT EXISTS turn_report (
  id_turn VARCHAR(36),
  dt_create TIMESTAMP DEFAULT CURRENT_TIMESTAMP,
  id_doc_type INTEGER,
  count INTEGER,
  grand_total INTEGER,
  cach INTEGER,
  pay2 INTEGER,
  pay3 INTEGER,
  pay4 INTEGER,
  change_sum INTEGER,
  tax1 INTEGER, tax2 INTEGER, tax3 INTEGER, tax4 INTEGER, tax5 INTEGER, tax6 INTEGER,
  tax1base INTEGER, tax2base INTEGER, tax3base INTEGER, tax4base INTEGER, tax5base INTEGER,
  tax6base INTEGER
))";

constexpr std::string_view kAddReportType =
    "ALTER TABLE turn_report ADD COLUMN report_type INTEGER";
constexpr std::string_view kReportTypeExists = "duplicate column name: report_type";
constexpr std::string_view kFillReportType =
    "UPDATE turn_report SET report_type = 1 WHERE report_type IS NULL";

constexpr std::string_view kCreateDoc = R"(CREATE TABLE IF NOT EXISTS doc (
  id_doc VARCHAR(36) PRIMARY KEY,
  dt_create TIMESTAMP DEFAULT CURRENT_TIMESTAMP,
  dt_close TIMESTAMP,
  state INTEGER DEFAULT 0,
  id_doc_type INTEGER,
  id_turn VARCHAR(36),
  total INTEGER,
  discount_markup INTEGER,
  pay_cash INTEGER,
  pay2 INTEGER, pay3 INTEGER, pay4 INTEGER, pay5 INTEGER, pay6 INTEGER, pay7 INTEGER,
  pay8 INTEGER, pay9 INTEGER, pay10 INTEGER, pay11 INTEGER, pay12 INTEGER, pay13 INTEGER,
  pay14 INTEGER, pay15 INTEGER, pay16 INTEGER,
  tax1 INTEGER, tax2 INTEGER, tax3 INTEGER, tax4 INTEGER, tax5 INTEGER, tax6 INTEGER,
  tax1base INTEGER, tax2base INTEGER, tax3base INTEGER, tax4base INTEGER, tax5base INTEGER,
  tax6base INTEGER,
  grand_total INTEGER,
  change INTEGER,
  cashier INTEGER,
  description TEXT
))";

constexpr std::string_view kCreateDocIndex =
    "CREATE INDEX IF NOT EXISTS IX_doc_1 ON doc (dt_create DESC)";

constexpr std::string_view kCreateDocLine = R"(CREATE TABLE IF NOT EXISTS doc_line (
  id_doc_line VARCHAR(36) PRIMARY KEY,
  id_doc VARCHAR(36),
  dt_create TIMESTAMP DEFAULT CURRENT_TIMESTAMP,
  qty INTEGER,
  price INTEGER,
  total INTEGER,
  id_dept INTEGER,
  id_tax1 INTEGER, id_tax2 INTEGER, id_tax3 INTEGER, id_tax4 INTEGER,
  tax1 INTEGER, tax2 INTEGER, tax3 INTEGER, tax4 INTEGER,
  tax1rate INTEGER, tax2rate INTEGER, tax3rate INTEGER, tax4rate INTEGER,
  description TEXT,
  storno INTEGER DEFAULT 0,
  discount_markup INTEGER DEFAULT 0
))";

constexpr std::string_view kDocLineIndexes[] = {
    "CREATE INDEX IF NOT EXISTS IX_doc_line_1 ON doc_line (id_dept)",
    "CREATE INDEX IF NOT EXISTS IX_doc_line_2 ON doc_line (id_tax1)",
    "CREATE INDEX IF NOT EXISTS IX_doc_line_3 ON doc_line (id_tax2)",
    "CREATE INDEX IF NOT EXISTS IX_doc_line_4 ON doc_line (id_tax3)",
    "CREATE INDEX IF NOT EXISTS IX_doc_line_5 ON doc_line (id_tax4)",
    "CREATE INDEX IF NOT EXISTS IX_doc_line_6 ON doc_line (id_doc)",
    "CREATE INDEX IF NOT EXISTS IX_doc_line_7 ON doc_line (storno)",
    "CREATE INDEX IF NOT EXISTS IX_doc_line_8 ON doc_line (dt_create)",
    "CREATE INDEX IF NOT EXISTS IX_doc_line_9 ON doc_line (discount_markup)",
};

constexpr std::string_view kCreateRegister =
    "CREATE TABLE IF NOT EXISTS register (reg INTEGER, reg_type INTEGER, value INTEGER)";
constexpr std::string_view kCreateRegisterIndex =
    "CREATE UNIQUE INDEX IF NOT EXISTS IX_register_1 ON register (reg, reg_type)";
constexpr std::string_view kCreateCellTable =
    "CREATE TABLE IF NOT EXISTS \"table\" (\"table\" INTEGER, row INTEGER, field INTEGER, "
    "value_type INTEGER, value BLOB)";
constexpr std::string_view kCreateCellTableIndex =
    "CREATE UNIQUE INDEX IF NOT EXISTS IX_table_1 ON \"table\" (\"table\", row, field)";

platform::Status execAll(const Connection& c, std::initializer_list<std::string_view> statements) {
  for (auto sql : statements) {
    if (auto r = c.Exec(sql); !r) return std::unexpected(r.error().ToError());
  }
  return {};
}

// The value of a PRAGMA that answers one integer.
platform::Result<std::int64_t> pragmaValue(const Connection& c, std::string_view pragma) {
  auto stmt = c.Prepare(fmt::format("PRAGMA {}", pragma));
  if (!stmt) return std::unexpected(stmt.error().ToError());
  auto row = stmt->Step();
  if (!row) return std::unexpected(row.error().ToError());
  if (!*row) return platform::Fail(fmt::format("PRAGMA {} gave no value", pragma));
  return stmt->ColumnInt64(0);
}

// Compacts the file when it pays: when its free pages are more than a quarter of it. Rewriting
// a year of documents at every start cost seconds and as many megabytes of flash each time;
// a file with few free pages gains nothing from it.
platform::Status vacuumIfWorth(const Connection& c, const std::string& name) {
  auto pages = pragmaValue(c, "page_count");
  if (!pages) return std::unexpected(pages.error());
  auto free = pragmaValue(c, "freelist_count");
  if (!free) return std::unexpected(free.error());
  if (*free * 4 <= *pages) return {};
  platform::log::Debugf("Compacting {}: {} free pages of {}", name, *free, *pages);
  return execAll(c, {"VACUUM"});
}

// Opens one database file, compacting it when that is worth it and tuning it.
platform::Result<Connection> openOne(const std::string& name, std::string_view pragmas) {
  auto c = Connection::Open(name);
  if (!c) return std::unexpected(c.error().ToError());
  if (auto st = vacuumIfWorth(*c, name); !st) return std::unexpected(st.error());
  if (auto st = execAll(*c, {pragmas}); !st) return std::unexpected(st.error());
  return std::move(*c);
}

platform::Status createTurnTables() {
  if (auto st = execAll(*docDB, {kCreateTurn, kCreateTurnIndex, kCreateTurnReport}); !st) {
    return st;
  }
  if (auto r = docDB->Exec(kAddReportType); !r) {
    const SQLiteError& e = r.error();
    platform::log::Debugf("SQL Error: {}/{}/{}", e.Code, e.ExtendedCode, e.Message);
    // Every start after the first finds the column in place.
    if (e.Message != kReportTypeExists) return std::unexpected(e.ToError());
  }
  return execAll(*docDB, {kFillReportType});
}

platform::Status createDocTables() {
  if (auto st = execAll(*docDB, {kCreateDoc, kCreateDocIndex, kCreateDocLine}); !st) return st;
  for (auto sql : kDocLineIndexes) {
    if (auto st = execAll(*docDB, {sql}); !st) return st;
  }
  return {};
}

platform::Status createRegistersTables() {
  return execAll(*tableDB, {kCreateRegister, kCreateRegisterIndex});
}

platform::Status createTablesTables() {
  return execAll(*tableDB, {kCreateCellTable, kCreateCellTableIndex});
}

// Runs `body` as one transaction: the schema of a new file costs one commit (one flush of the
// log with synchronous=FULL) instead of one per statement, and a failure leaves no half-made
// schema behind. On a file that has its schema the statements change nothing and the commit
// writes nothing.
template <typename Body>
platform::Status inTransaction(const Connection& c, Body body) {
  if (auto st = execAll(c, {"BEGIN IMMEDIATE"}); !st) return st;
  if (auto st = body(); !st) {
    if (auto r = c.Exec("ROLLBACK"); !r) {
      platform::log::Debugf("Rollback of the schema failed: {}", r.error().Message);
    }
    return st;
  }
  return execAll(c, {"COMMIT"});
}

// One database made and opened with its schema (`schema` runs in one transaction), kept in
// `slot` only when whole.
template <typename Schema>
platform::Status createOne(const std::string& name, std::string_view pragmas,
                           std::optional<Connection>& slot, Schema schema) {
  if (auto st = platform::MakeDirAll(name); !st) return st;
  auto c = openOne(name, pragmas);
  if (!c) return std::unexpected(c.error());
  slot = std::move(*c);
  auto st = inTransaction(*slot, schema);
  if (!st) slot.reset();
  return st;
}

platform::Status createDocDB(const std::string& name) {
  return createOne(name, kDocPragmas, docDB, [] {
    if (auto st = createTurnTables(); !st) return st;
    return createDocTables();
  });
}

platform::Status createTableDB(const std::string& name) {
  return createOne(name, kTablePragmas, tableDB, [] {
    if (auto st = createRegistersTables(); !st) return st;
    return createTablesTables();
  });
}

}  // namespace

namespace detail {

namespace {
void appendStatement(std::string& out, std::string_view sql) {
  out.append(sql);
  out.append(sql.ends_with(';') ? "\n" : ";\n");
}
}  // namespace

std::string DocStatements() {
  std::string out;
  for (auto sql : {std::string_view("VACUUM"), kDocPragmas, std::string_view("BEGIN IMMEDIATE"),
                   kCreateTurn, kCreateTurnIndex, kCreateTurnReport, kAddReportType,
                   kFillReportType, kCreateDoc, kCreateDocIndex, kCreateDocLine}) {
    appendStatement(out, sql);
  }
  for (auto sql : kDocLineIndexes) appendStatement(out, sql);
  appendStatement(out, "COMMIT");
  appendStatement(out, OpenTurnQuery());
  return out;
}

std::string TableStatements() {
  std::string out;
  for (auto sql : {std::string_view("VACUUM"), kTablePragmas, std::string_view("BEGIN IMMEDIATE"),
                   kCreateRegister, kCreateRegisterIndex, kCreateCellTable, kCreateCellTableIndex,
                   std::string_view("COMMIT")}) {
    appendStatement(out, sql);
  }
  return out;
}

const Connection* DocDB() { return docDB ? &*docDB : nullptr; }
const Connection* TableDB() { return tableDB ? &*tableDB : nullptr; }

void SetFatalDB() {
  if (state) state->SetMode(ModeFatal, DetailDB);
}

}  // namespace detail

InitStatus Init(const std::string& dataDir, const std::string& docDBName,
                const std::string& tableDBName, StateAccessor aState, bool aNoRegisters) {
  state = std::move(aState);
  noRegisters = aNoRegisters;
  // A repeated Init starts from closed handles, so a failure leaves none of the old files open.
  docDB.reset();
  tableDB.reset();
  detail::SetDataDirectory(dataDir);
  InitStatus status;

  platform::log::Info("Инициализация СУБД");
  // Each database on its own: one that cannot be opened does not keep the other closed.
  const auto create = [](const std::string& name, auto make,
                         std::optional<platform::Error>& error) {
    if (auto st = make(name); !st) {
      platform::log::Error(msg::MakeMsg(11, st.error()));
      error = platform::Error(fmt::format("{}: {}", name, st.error().Message()));
      detail::SetFatalDB();
    }
  };
  create(docDBName, createDocDB, status.documents);
  create(tableDBName, createTableDB, status.tables);
  // The cell store opens with the databases: a save cut off by a kill or a power cut is
  // finished (or taken back) before anybody reads a cell.
  status.cells = RecoverCellStore();
  if (status.documents || status.tables) return status;
  if (state && state->GetMode() == ModeFatal) return status;

  auto turn = GetLastTurn();
  if (!turn) {
    platform::log::Error(msg::MakeMsg(12, turn.error()));
    return status;
  }
  if (turn->Start.has_value()) {
    platform::log::Debugf("Get last turn info: {:+}", *turn);
    if (state) {
      state->SetTurn(std::make_shared<kxtypes::Turn>(std::move(*turn)));
      state->SetMode(ModeTurnOpen, DetailNone);
    }
  }
  return status;
}

bool NoRegisters() { return noRegisters; }

const std::string& DataFolder() { return detail::DataDirectory(); }

}  // namespace db
