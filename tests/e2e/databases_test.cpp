// Every run of the utility leaves both database files with their schema, upgrades an old
// document database and restores an open turn, whatever the drive does afterwards.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <set>

#include "e2e/harness.h"

namespace {

using testing::HasSubstr;

// A drive in phase 1 stops the run right after the status: enough for start-up to have run.
const char* const kPhase1Drive = R"({"number": "9960440300654321", "status": {"phase": 1}})";
// Repeats the number and the phase of kPhase1Drive, so the two constants must be changed together.
const char* const kPhaseMessage = "ФН 9960440300654321 не в фискальном режиме: 1";

// A small SQLite connection of the test's own, independent of the utility's database code. Errors
// are reported as test failures and do not stop the test.
class Db {
 public:
  // A missing file is created, which databaseBytes relies on. Tests that inspect a run's files
  // therefore check that they exist first, or look for content that a new empty file could not
  // have.
  explicit Db(const std::filesystem::path& p) {
    if (sqlite3_open_v2(p.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK) {
      ADD_FAILURE() << "cannot open " << p;
    }
  }
  ~Db() { sqlite3_close(db_); }
  // The destructor closes the handle, so a copy would close it a second time.
  Db(const Db&) = delete;
  Db& operator=(const Db&) = delete;

  // sqlite3_exec runs all the statements of a text separated by semicolons, so a whole schema with
  // its rows can be passed at once.
  void Exec(const std::string& sql) {
    char* err = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
      ADD_FAILURE() << sql << ": " << (err ? err : "?");
    }
    // The message is allocated by SQLite and must be released by it; a null pointer is accepted,
    // so the successful path needs no branch.
    sqlite3_free(err);
  }
  // The first column of every row.
  std::vector<std::string> Column(const std::string& sql) {
    std::vector<std::string> out;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
      ADD_FAILURE() << sql << ": " << sqlite3_errmsg(db_);
      return out;
    }
    while (sqlite3_step(st) == SQLITE_ROW) {
      auto* text = sqlite3_column_text(st, 0);
      // The text belongs to the statement and is valid only until the next step, so it is copied
      // at once. A null pointer stands for SQL NULL and is written as "NULL".
      out.emplace_back(text ? reinterpret_cast<const char*>(text) : "NULL");
    }
    sqlite3_finalize(st);
    return out;
  }
  std::set<std::string> Columns(const std::string& table) {
    auto c = ColumnAt("SELECT * FROM pragma_table_info('" + table + "')", 1);
    return {c.begin(), c.end()};
  }
  std::vector<std::string> ColumnAt(const std::string& sql, int col) {
    std::vector<std::string> out;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) return out;
    while (sqlite3_step(st) == SQLITE_ROW) {
      auto* text = sqlite3_column_text(st, col);
      out.emplace_back(text ? reinterpret_cast<const char*>(text) : "NULL");
    }
    sqlite3_finalize(st);
    return out;
  }

 private:
  sqlite3* db_ = nullptr;
};

// The bytes of a database file made by `sql`, to be placed in a working directory.
std::string databaseBytes(const std::string& sql) {
  // The process number in the name keeps test processes running at the same time from sharing the
  // file.
  auto path =
      std::filesystem::temp_directory_path() / ("kx-e2e-db-" + std::to_string(::getpid()) + ".db");
  // A file left by an earlier process with the same number would be opened with its old tables,
  // and CREATE TABLE would then fail.
  std::filesystem::remove(path);
  {
    // The block closes the connection before the file is read, so the bytes are those of a
    // finished database.
    Db db(path);
    db.Exec(sql);
  }
  std::ifstream in(path, std::ios::binary);
  // The extra parentheses keep this from being parsed as the declaration of a function.
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::filesystem::remove(path);
  return bytes;
}

std::set<std::string> names(std::initializer_list<const char*> list) {
  return {list.begin(), list.end()};
}

// Both ends are included: numbered("tax", 1, 6, "base") gives tax1base to tax6base.
std::set<std::string> numbered(const std::string& prefix, int from, int to,
                               const std::string& suffix = "") {
  std::set<std::string> out;
  for (int i = from; i <= to; ++i) out.insert(prefix + std::to_string(i) + suffix);
  return out;
}

// The first set is taken by value and extended, so calls can be nested without changing the sets
// passed in.
std::set<std::string> join(std::set<std::string> a, const std::set<std::string>& b) {
  a.insert(b.begin(), b.end());
  return a;
}

class DatabasesTest : public testing::Test {
 protected:
  void SetUp() override {
    if (std::string(KX_UTILITY_PATH).empty()) GTEST_SKIP() << "utility not built";
  }
  // Sets the scenario and the timeout itself, overwriting whatever the caller put there; callers
  // choose only the options and files. It also checks that the run got as far as the drive's
  // phase, so a start-up that broke off earlier fails in each test that uses it.
  e2e::RunResult run(e2e::RunOptions o) {
    o.scenarioJson = kPhase1Drive;
    o.timeout = std::chrono::seconds(60);
    auto r = e2e::RunUtility(o);
    EXPECT_EQ(r.exitStatus, 2);
    EXPECT_THAT(r.err, HasSubstr(kPhaseMessage));
    return r;
  }
};

TEST_F(DatabasesTest, FirstRunCreatesBothFilesWithTheirSchema) {
  auto r = run({});
  const auto data = r.workDir / "data";
  struct stat st{};
  ASSERT_EQ(::stat(data.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0755u);
  ASSERT_TRUE(std::filesystem::exists(data / "KXdoc.db"));
  ASSERT_TRUE(std::filesystem::exists(data / "KXtable.db"));

  Db doc(data / "KXdoc.db");
  EXPECT_EQ(doc.Column("PRAGMA journal_mode"), std::vector<std::string>{"wal"});
  EXPECT_EQ(doc.Column("PRAGMA page_size"), std::vector<std::string>{"4096"});
  EXPECT_EQ(doc.Columns("turn"),
            names({"id_turn", "dt_create", "dt_close", "state", "fn_turn_number"}));
  EXPECT_EQ(doc.Columns("turn_report"),
            join(join(names({"id_turn", "dt_create", "id_doc_type", "count", "grand_total", "cach",
                             "pay2", "pay3", "pay4", "change_sum", "report_type"}),
                      numbered("tax", 1, 6)),
                 numbered("tax", 1, 6, "base")));
  EXPECT_EQ(doc.Columns("doc"),
            join(join(join(names({"id_doc", "dt_create", "dt_close", "state", "id_doc_type",
                                  "id_turn", "total", "discount_markup", "pay_cash", "grand_total",
                                  "change", "cashier", "description"}),
                           numbered("pay", 2, 16)),
                      numbered("tax", 1, 6)),
                 numbered("tax", 1, 6, "base")));
  EXPECT_EQ(doc.Columns("doc_line"),
            join(join(join(names({"id_doc_line", "id_doc", "dt_create", "qty", "price", "total",
                                  "id_dept", "description", "storno", "discount_markup"}),
                           numbered("id_tax", 1, 4)),
                      numbered("tax", 1, 4)),
                 numbered("tax", 1, 4, "rate")));
  auto docIndexes =
      doc.Column("SELECT name FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL");
  EXPECT_EQ(std::set<std::string>(docIndexes.begin(), docIndexes.end()),
            join(names({"IX_turn_1", "IX_doc_1"}), numbered("IX_doc_line_", 1, 9)));
  EXPECT_THAT(doc.Column("SELECT sql FROM sqlite_master WHERE name = 'IX_turn_1'"),
              testing::ElementsAre(HasSubstr("dt_create DESC")));

  Db table(data / "KXtable.db");
  EXPECT_EQ(table.Column("PRAGMA journal_mode"), std::vector<std::string>{"wal"});
  EXPECT_EQ(table.Columns("register"), names({"reg", "reg_type", "value"}));
  EXPECT_EQ(table.Columns("table"), names({"table", "row", "field", "value_type", "value"}));
  auto tableIndexes = table.Column(
      "SELECT name FROM sqlite_master WHERE type = 'index' AND sql LIKE 'CREATE UNIQUE INDEX%'");
  EXPECT_EQ(std::set<std::string>(tableIndexes.begin(), tableIndexes.end()),
            names({"IX_register_1", "IX_table_1"}));
}

TEST_F(DatabasesTest, OptionsChooseTheFiles) {
  // Covers both ways of writing an option: one dash with "=", and two dashes with the value as the
  // next argument. The directories named here are not supplied by the test, so the utility has to
  // make them.
  auto r = run({.args = {"-doc-db=docs/d.db", "--table-db", "tables/deep/t.db"}});
  EXPECT_TRUE(std::filesystem::exists(r.workDir / "docs/d.db"));
  EXPECT_TRUE(std::filesystem::exists(r.workDir / "tables/deep/t.db"));
  EXPECT_FALSE(std::filesystem::exists(r.workDir / "data/KXdoc.db"));
}

TEST_F(DatabasesTest, SecondStartToleratesTheExistingColumn) {
  auto first = run({});
  EXPECT_THAT(first.err, testing::Not(HasSubstr("duplicate column name")));
  // Start again on the files the first run left.
  auto docBytes = first.ReadFile("data/KXdoc.db");
  auto r = run({.files = {{"data/KXdoc.db", docBytes}}});
  // Adding report_type to a table that already has it fails with SQLite's error 1, which is logged
  // and passed over: run() has already checked that start-up went on to the drive. MSGCODE 11, the
  // message for a database that could not be created, must not appear.
  EXPECT_THAT(r.err, HasSubstr("SQL Error: 1/1/duplicate column name: report_type"));
  EXPECT_THAT(r.err, testing::Not(HasSubstr("MSGCODE: 11")));
}

TEST_F(DatabasesTest, OldDocumentDatabaseIsUpgraded) {
  // The table has only five columns and lacks report_type, the one the upgrade has to add.
  auto old = databaseBytes(
      "CREATE TABLE turn_report (id_turn VARCHAR(36), dt_create TIMESTAMP, id_doc_type INTEGER,"
      " count INTEGER, grand_total INTEGER);"
      "INSERT INTO turn_report (id_turn, id_doc_type, count) VALUES ('00001', 1, 3), ('00002', 2, "
      "5);");
  auto r = run({.files = {{"data/KXdoc.db", old}}});
  Db doc(r.workDir / "data/KXdoc.db");
  // Rows that existed before the upgrade get report_type 1, and their counts 3 and 5 must come
  // through unchanged.
  EXPECT_EQ(doc.Column("SELECT report_type FROM turn_report ORDER BY id_turn"),
            (std::vector<std::string>{"1", "1"}));
  EXPECT_EQ(doc.Column("SELECT count FROM turn_report ORDER BY id_turn"),
            (std::vector<std::string>{"3", "5"}));
}

// Turn 00011 is the newest but closed, and of the two open ones 00009 began later than 00007, so
// 00009 is restored. This fails both for a choice by date alone and for one that takes the first
// open row.
TEST_F(DatabasesTest, OpenTurnIsRestoredLatestFirst) {
  auto docs = databaseBytes(
      "CREATE TABLE turn (id_turn VARCHAR(36) PRIMARY KEY, dt_create TIMESTAMP DEFAULT "
      "CURRENT_TIMESTAMP, dt_close TIMESTAMP, state INTEGER DEFAULT 0, fn_turn_number INTEGER);"
      "INSERT INTO turn VALUES ('00007', '2024-05-17 09:00:00', NULL, 0, 7);"
      "INSERT INTO turn VALUES ('00009', '2024-05-18 08:30:00', NULL, 0, 9);"
      "INSERT INTO turn VALUES ('00011', '2024-05-19 10:00:00', '2024-05-19 20:00:00', 1, 11);");
  auto r = run({.files = {{"data/KXdoc.db", docs}}});
  // The stored time carries no zone and is read as UTC.
  EXPECT_THAT(r.err, HasSubstr("Get last turn info: {Open:true Id:00009 Start:2024-05-18 08:30:00 "
                               "+0000 UTC"));
  EXPECT_THAT(r.err, HasSubstr("OpenFNData:{DocumentNumber:9 "));
  EXPECT_THAT(r.err, HasSubstr("Changing state from ПОСЛЕ СТАРТА to СМЕНА ОТКРЫТА"));
}

// With no open turn in the table there must be neither a restored turn nor a change of state.
TEST_F(DatabasesTest, OnlyClosedTurnsRestoreNothing) {
  auto docs = databaseBytes(
      "CREATE TABLE turn (id_turn VARCHAR(36) PRIMARY KEY, dt_create TIMESTAMP DEFAULT "
      "CURRENT_TIMESTAMP, dt_close TIMESTAMP, state INTEGER DEFAULT 0, fn_turn_number INTEGER);"
      "INSERT INTO turn VALUES ('00011', '2024-05-19 10:00:00', '2024-05-19 20:00:00', 1, 11);");
  auto r = run({.files = {{"data/KXdoc.db", docs}}});
  EXPECT_THAT(r.err, testing::Not(HasSubstr("Get last turn info")));
  EXPECT_THAT(r.err, testing::Not(HasSubstr("Changing state")));
}

// The tables' database: the restore cannot go on without it.
TEST_F(DatabasesTest, UncreatableDirectoryStopsTheRunBeforeTheDrive) {
  // Not through run(): this run never gets as far as the drive's phase.
  auto r = e2e::RunUtility({.scenarioJson = kPhase1Drive,
                            .args = {"-table-db", "/proc/kx-no-such-dir/t.db"},
                            .timeout = std::chrono::seconds(60)});
  // A directory cannot be made under /proc even by root, so the failure does not depend on the
  // user who runs the test.
  EXPECT_EQ(r.exitStatus, 2);
  // The register's own record of the failure, then the run's stop naming the file.
  EXPECT_THAT(r.err, HasSubstr("MSGCODE: 11, Ошибка создания БД: "));
  EXPECT_THAT(r.err, HasSubstr("Changing state from ПОСЛЕ СТАРТА to ФАТАЛЬНАЯ ОШИБКА УСТРОЙСТВА"));
  EXPECT_THAT(r.err, HasSubstr("fatal открытие базы данных: /proc/kx-no-such-dir/t.db: mkdir "
                               "/proc/kx-no-such-dir"));
  // No request and no power record: the run stopped before it turned to the drive.
  EXPECT_TRUE(r.requests.empty());
  EXPECT_TRUE(r.power.empty());
}

// The settings tables are defined at start-up from stored cells and initial values; a run that
// stops before the dialog writes no cell, and a stored cell's problem shows in the log.
TEST_F(DatabasesTest, StartUpDefinesTheTablesWithoutWritingACell) {
  // One cell holds a proper value and the other is not JSON, so both ways of reading a stored cell
  // are taken in one start.
  auto r = run({.files = {{"data/100_1_6.tbl", "{\"value_type\":4,\"string\":\"ООО Ромашка\"}\n"},
                          {"data/3_1_1.tbl", "not json"}}});
  EXPECT_THAT(r.err, HasSubstr("Инициализация таблиц"));
  EXPECT_THAT(r.err, HasSubstr("MSGCODE: 75, Ошибка файловой таблицы [data/3_1_1.tbl]"));
  std::set<std::string> cells;
  for (const auto& e : std::filesystem::directory_iterator(r.workDir / "data")) {
    // path::extension gives only the last part, so "x.tbl.1" has the extension ".1" and needs a
    // condition of its own.
    if (e.path().extension() == ".tbl" || e.path().extension() == ".1") {
      cells.insert(e.path().filename().string());
    }
  }
  EXPECT_EQ(cells, names({"100_1_6.tbl", "3_1_1.tbl"}));
  // Both files must keep their exact bytes: the unreadable cell is reported in the log but neither
  // repaired nor replaced.
  EXPECT_EQ(r.ReadFile("data/100_1_6.tbl"), "{\"value_type\":4,\"string\":\"ООО Ромашка\"}\n");
  EXPECT_EQ(r.ReadFile("data/3_1_1.tbl"), "not json");
}

}  // namespace
