#include <date/date.h>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <future>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "db/db.h"
#include "db/detail.h"
#include "db/last_turn.h"
#include "db/perf_counters.h"
#include "fake_state.h"
#include "platform/log.h"
#include "sql_helpers.h"
#include "work_dir.h"

namespace db {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using kxtypes::state::DetailDB;
using kxtypes::state::DetailNone;
using kxtypes::state::ModeAfterStart;
using kxtypes::state::ModeFatal;
using kxtypes::state::ModeTurnOpen;
using testing::FakeState;
using testing::Query;
using testing::Rows;

// Builds part of an expected column list, with both ends of the range included: ("tax", 1, 2,
// "base") gives "tax1base INTEGER,tax2base INTEGER". There is no comma at either end, so callers
// put their own between the parts.
std::string numbered(const std::string& prefix, int from, int to, const std::string& suffix,
                     const std::string& type = "INTEGER") {
  std::string out;
  for (int i = from; i <= to; ++i) {
    if (!out.empty()) out += ',';
    out += fmt::format("{}{}{} {}", prefix, i, suffix, type);
  }
  return out;
}

// "name TYPE[ DEFAULT x][ PK]" for every column of `table`, joined by commas.
std::string columnsOf(const Connection& c, const std::string& table) {
  std::string out;
  // Ordering by cid keeps the columns in the order of the table, so a column that has moved fails
  // the comparison too.
  for (const auto& r : Query(c, "SELECT name, type, dflt_value, pk FROM pragma_table_info('" +
                                    table + "') ORDER BY cid")) {
    if (!out.empty()) out += ',';
    out += r[0] + " " + r[1];
    // Query gives an SQL NULL as the text "NULL", which here means that the column has no default.
    if (r[2] != "NULL") out += " DEFAULT " + r[2];
    // pk is 0 outside the primary key and otherwise the column's position in it, hence the test
    // against "0" and not for "1".
    if (r[3] != "0") out += " PK";
  }
  return out;
}

// "name unique (col[ DESC], ...)" for every index created by a statement on `table`.
std::vector<std::string> indexesOf(const Connection& c, const std::string& table) {
  std::vector<std::string> out;
  // Origin 'c' means CREATE INDEX. Without this filter the automatic index that SQLite makes for a
  // VARCHAR primary key would be listed as well.
  for (const auto& ix : Query(c, "SELECT name, \"unique\" FROM pragma_index_list('" + table +
                                     "') WHERE origin = 'c' ORDER BY name")) {
    std::string cols;
    // index_xinfo is used because index_info does not tell the sort direction. It also lists the
    // rowid that SQLite appends to the index, which key = 1 leaves out.
    for (const auto& col : Query(c, "SELECT name, desc FROM pragma_index_xinfo('" + ix[0] +
                                        "') WHERE key = 1 ORDER BY seqno")) {
      if (!cols.empty()) cols += ", ";
      cols += col[0] + (col[1] == "1" ? " DESC" : "");
    }
    out.push_back(fmt::format("{} {} ({})", ix[0], ix[1] == "1" ? "unique" : "plain", cols));
  }
  return out;
}

class DbInitTest : public testing::WorkDirTest {
 protected:
  // Used where a test calls Init itself; Start() makes a new state each time, so changes recorded
  // in one start cannot be taken for those of the next.
  std::shared_ptr<FakeState> state_ = std::make_shared<FakeState>();

  // A start of the register on the default files with a fresh device state.
  std::shared_ptr<FakeState> Start() {
    auto st = std::make_shared<FakeState>();
    Init(kData, kDoc, kTable, st, false);
    return st;
  }
};

TEST_F(DbInitTest, FirstStartCreatesDirectoryFilesAndFullSchema) {
  ASSERT_FALSE(fs::exists(Path("data")));
  platform::log::Capture log;
  Init(kData, kDoc, kTable, state_, true);

  EXPECT_TRUE(Logged(log, "Инициализация СУБД"));
  EXPECT_FALSE(Logged(log, "MSGCODE"));
  struct stat st{};
  ASSERT_EQ(::stat(Path("data").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0755u);
  EXPECT_TRUE(NoRegisters());
  // No open turn: the state is left alone.
  EXPECT_EQ(state_->GetMode(), ModeAfterStart);
  EXPECT_TRUE(state_->ModeChanges().empty());
  EXPECT_EQ(state_->SetTurnCalls(), 0);

  auto doc = testing::OpenFile(kDoc);
  EXPECT_EQ(Query(doc, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"),
            (Rows{{"doc"}, {"doc_line"}, {"turn"}, {"turn_report"}}));
  EXPECT_EQ(columnsOf(doc, "turn"),
            "id_turn VARCHAR(36) PK,dt_create TIMESTAMP DEFAULT CURRENT_TIMESTAMP,"
            "dt_close TIMESTAMP,state INTEGER DEFAULT 0,fn_turn_number INTEGER");
  EXPECT_EQ(columnsOf(doc, "turn_report"),
            "id_turn VARCHAR(36),dt_create TIMESTAMP DEFAULT CURRENT_TIMESTAMP,"
            "id_doc_type INTEGER,count INTEGER,grand_total INTEGER,cach INTEGER,pay2 INTEGER,"
            "pay3 INTEGER,pay4 INTEGER,change_sum INTEGER," +
                numbered("tax", 1, 6, "") + "," + numbered("tax", 1, 6, "base") +
                ",report_type INTEGER");
  EXPECT_EQ(columnsOf(doc, "doc"),
            "id_doc VARCHAR(36) PK,dt_create TIMESTAMP DEFAULT CURRENT_TIMESTAMP,"
            "dt_close TIMESTAMP,state INTEGER DEFAULT 0,id_doc_type INTEGER,"
            "id_turn VARCHAR(36),total INTEGER,discount_markup INTEGER,pay_cash INTEGER," +
                numbered("pay", 2, 16, "") + "," + numbered("tax", 1, 6, "") + "," +
                numbered("tax", 1, 6, "base") +
                ",grand_total INTEGER,change INTEGER,cashier INTEGER,description TEXT");
  EXPECT_EQ(columnsOf(doc, "doc_line"),
            "id_doc_line VARCHAR(36) PK,id_doc VARCHAR(36),"
            "dt_create TIMESTAMP DEFAULT CURRENT_TIMESTAMP,qty INTEGER,price INTEGER,"
            "total INTEGER,id_dept INTEGER," +
                numbered("id_tax", 1, 4, "") + "," + numbered("tax", 1, 4, "") + "," +
                numbered("tax", 1, 4, "rate") +
                ",description TEXT,storno INTEGER DEFAULT 0,discount_markup INTEGER DEFAULT 0");
  EXPECT_EQ(indexesOf(doc, "turn"), (std::vector<std::string>{"IX_turn_1 plain (dt_create DESC)"}));
  EXPECT_EQ(indexesOf(doc, "turn_report"), std::vector<std::string>{});
  EXPECT_EQ(indexesOf(doc, "doc"), (std::vector<std::string>{"IX_doc_1 plain (dt_create DESC)"}));
  EXPECT_EQ(
      indexesOf(doc, "doc_line"),
      (std::vector<std::string>{"IX_doc_line_1 plain (id_dept)", "IX_doc_line_2 plain (id_tax1)",
                                "IX_doc_line_3 plain (id_tax2)", "IX_doc_line_4 plain (id_tax3)",
                                "IX_doc_line_5 plain (id_tax4)", "IX_doc_line_6 plain (id_doc)",
                                "IX_doc_line_7 plain (storno)", "IX_doc_line_8 plain (dt_create)",
                                "IX_doc_line_9 plain (discount_markup)"}));
  EXPECT_EQ(Query(doc, "PRAGMA journal_mode"), (Rows{{"wal"}}));
  EXPECT_EQ(Query(doc, "PRAGMA page_size"), (Rows{{"4096"}}));

  auto table = testing::OpenFile(kTable);
  EXPECT_EQ(Query(table, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"),
            (Rows{{"register"}, {"table"}}));
  EXPECT_EQ(columnsOf(table, "register"), "reg INTEGER,reg_type INTEGER,value INTEGER");
  EXPECT_EQ(columnsOf(table, "table"),
            "table INTEGER,row INTEGER,field INTEGER,value_type INTEGER,value BLOB");
  EXPECT_EQ(indexesOf(table, "register"),
            (std::vector<std::string>{"IX_register_1 unique (reg, reg_type)"}));
  EXPECT_EQ(indexesOf(table, "table"),
            (std::vector<std::string>{"IX_table_1 unique (table, row, field)"}));
  EXPECT_EQ(Query(table, "PRAGMA journal_mode"), (Rows{{"wal"}}));
}

TEST_F(DbInitTest, SecondStartToleratesTheExistingReportTypeColumn) {
  Start();
  platform::log::Capture log;
  auto st = Start();
  EXPECT_TRUE(Logged(log, "SQL Error: 1/1/duplicate column name: report_type")) << log.Text();
  EXPECT_FALSE(Logged(log, "MSGCODE")) << log.Text();
  EXPECT_TRUE(st->ModeChanges().empty());
}

TEST_F(DbInitTest, UpgradeGivesOldTurnReportsReportTypeOne) {
  fs::create_directory(Path("data"));
  {
    auto doc = testing::OpenFile(kDoc);
    testing::Exec(doc, "CREATE TABLE turn_report (id_turn VARCHAR(36), id_doc_type INTEGER)");
    testing::Exec(doc, "INSERT INTO turn_report VALUES ('00001', 0), ('00001', 2), ('00002', 0)");
  }
  platform::log::Capture log;
  auto st = Start();
  EXPECT_FALSE(Logged(log, "SQL Error")) << log.Text();
  EXPECT_TRUE(st->ModeChanges().empty());
  auto doc = testing::OpenFile(kDoc);
  EXPECT_EQ(Query(doc, "SELECT id_turn, id_doc_type, report_type FROM turn_report ORDER BY rowid"),
            (Rows{{"00001", "0", "1"}, {"00001", "2", "1"}, {"00002", "0", "1"}}));
  // A report written after the upgrade with its own type keeps it on the next start.
  testing::Exec(doc, "INSERT INTO turn_report (id_turn, report_type) VALUES ('00003', 2)");
  Start();
  EXPECT_EQ(Query(doc, "SELECT report_type FROM turn_report WHERE id_turn = '00003'"),
            (Rows{{"2"}}));
}

TEST_F(DbInitTest, ALockedDatabaseIsWaitedForInsteadOfFailing) {
  Start();
  std::promise<void> locked;
  std::thread holder([&] {
    auto other = testing::OpenFile(kDoc);
    testing::Exec(other, "BEGIN EXCLUSIVE");
    locked.set_value();
    // Long enough for Init to meet the lock, far below the time it waits.
    std::this_thread::sleep_for(300ms);
    testing::Exec(other, "COMMIT");
  });
  locked.get_future().wait();
  platform::log::Capture log;
  auto st = Start();
  holder.join();
  EXPECT_FALSE(Logged(log, "MSGCODE")) << log.Text();
  EXPECT_TRUE(st->ModeChanges().empty());
}

// A start compacts a file only when that pays: a document database with two thirds of its
// lines deleted is compacted, one with a few deleted is left as it is.
TEST_F(DbInitTest, AStartCompactsOnlyAFileWithManyFreePages) {
  struct Case {
    const char* name;
    int deleted;  // the first lines deleted, of 6000
    bool compacted;
  };
  const Case cases[] = {{"two thirds deleted", 4000, true}, {"a tenth deleted", 600, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(Path("data"));
    Start();
    {
      auto doc = testing::OpenFile(kDoc);
      testing::Exec(
          doc,
          "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 6000) "
          "INSERT INTO doc_line (id_doc_line, description) SELECT i, printf('%0300d', i) "
          "FROM n");
      testing::Exec(doc, "DELETE FROM doc_line WHERE rowid <= " + std::to_string(c.deleted));
    }
    auto freePages = [this] {
      auto doc = testing::OpenFile(kDoc);
      return std::stoll(testing::Query(doc, "PRAGMA freelist_count").at(0).at(0));
    };
    const auto before = freePages();
    ASSERT_GT(before, 0);
    platform::log::Capture log;
    auto st = Start();
    EXPECT_FALSE(Logged(log, "MSGCODE")) << log.Text();
    EXPECT_EQ(freePages() == 0, c.compacted) << "free pages before: " << before;
    EXPECT_EQ(Logged(log, "Compacting data/KXdoc.db"), c.compacted) << log.Text();
  }
}

// The schema of a file is made in one transaction: when a statement fails half way (here a
// view named doc_line, which CREATE TABLE IF NOT EXISTS passes over and CREATE INDEX cannot
// index), none of the tables before it is left behind, and the next start on a sound file
// makes the whole schema.
TEST_F(DbInitTest, ASchemaThatFailsHalfWayLeavesNoneOfItsTables) {
  fs::create_directories(Path("data"));
  {
    auto doc = testing::OpenFile(kDoc);
    testing::Exec(doc, "CREATE VIEW doc_line AS SELECT 1 AS id_dept");
  }
  auto st = std::make_shared<FakeState>();
  platform::log::Capture log;
  const InitStatus failed = Init(kData, kDoc, kTable, st, false);
  EXPECT_TRUE(Logged(log, "MSGCODE: 11")) << log.Text();
  ASSERT_TRUE(failed.documents.has_value());
  EXPECT_EQ(st->GetMode(), ModeFatal);
  const auto objects = [](const std::string& file) {
    auto c = testing::OpenFile(file);
    return testing::Query(c, "SELECT name FROM sqlite_master ORDER BY name");
  };
  EXPECT_EQ(objects(kDoc), (testing::Rows{{"doc_line"}}));

  {
    auto doc = testing::OpenFile(kDoc);
    testing::Exec(doc, "DROP VIEW doc_line");
  }
  const InitStatus opened = Init(kData, kDoc, kTable, std::make_shared<FakeState>(), false);
  EXPECT_FALSE(opened.documents || opened.tables);
  const auto made = objects(kDoc);
  for (const char* name : {"turn", "turn_report", "doc", "doc_line", "IX_doc_line_9"}) {
    EXPECT_NE(std::find(made.begin(), made.end(), std::vector<std::string>{name}), made.end())
        << name;
  }
}

TEST_F(DbInitTest, FailuresToCreateTheDatabasesGiveMessage11AndTheFatalMode) {
  WriteText("blocker", "a plain file where a directory is needed\n");
  fs::create_directories(Path("dir.db"));
  fs::create_directories(Path("data"));
  struct Case {
    const char* name;
    std::string docName, tableName;
    std::string error;
  };
  const Case cases[] = {
      {"document directory cannot be made", Path("blocker/sub/KXdoc.db"), kTable,
       "stat blocker/sub: not a directory"},
      {"tables directory cannot be made", kDoc, Path("blocker/sub/KXtable.db"),
       "stat blocker/sub: not a directory"},
      {"tables file inside a plain file", kDoc, Path("blocker/KXtable.db"),
       "unable to open database file"},
      {"document file is a directory", Path("dir.db"), kTable, "unable to open database file"},
      {"tables file is a directory", kDoc, Path("dir.db"), "unable to open database file"},
      {"document file is no database", Path("blocker"), kTable, "file is not a database"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto st = std::make_shared<FakeState>();
    platform::log::Capture log;
    const InitStatus status = Init(kData, c.docName, c.tableName, st, false);
    EXPECT_TRUE(Logged(log, "MSGCODE: 11, Ошибка создания БД: " + c.error)) << log.Text();
    EXPECT_EQ(st->GetMode(), ModeFatal);
    EXPECT_EQ(st->GetFatalDetails(), std::vector{DetailDB});
    EXPECT_EQ(st->SetTurnCalls(), 0);
    // Each database is opened on its own: the other one's failure does not keep it closed.
    const bool docFailed = c.docName != kDoc;
    EXPECT_EQ(status.documents.has_value(), docFailed);
    EXPECT_EQ(status.tables.has_value(), !docFailed);
    const auto& error = docFailed ? status.documents : status.tables;
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(Local(error->Message()),
              Local((docFailed ? c.docName : c.tableName) + ": " + c.error));
    EXPECT_EQ(detail::TableDB() != nullptr, docFailed);
  }
}

// Adds a second connection to the document file, through which the tests write turns before they
// start again or call GetLastTurn.
class DbOpenTurnTest : public DbInitTest {
 protected:
  void SetUp() override {
    DbInitTest::SetUp();
    Start();  // creates the files
    doc_.emplace(testing::OpenFile(kDoc));
  }
  // Takes one or more bracketed rows in the order number, creation time, state, drive document
  // number. State 0 is an open turn.
  void Insert(const std::string& values) {
    testing::Exec(*doc_,
                  "INSERT INTO turn (id_turn, dt_create, state, fn_turn_number) VALUES " + values);
  }
  // Optional because it can be opened only in SetUp, once the start has created the file and its
  // tables.
  std::optional<Connection> doc_;
};

// The time of day is taken in nanoseconds so that sums of hours, minutes and fractions all convert
// without loss. The cast is needed because the system clock may count in a coarser unit.
std::chrono::system_clock::time_point at(date::sys_days day, std::chrono::nanoseconds tod) {
  return std::chrono::system_clock::time_point(day) +
         std::chrono::duration_cast<std::chrono::system_clock::duration>(tod);
}

TEST_F(DbOpenTurnTest, TheLatestOpenTurnIsRestoredAndTheModeIsTurnOpen) {
  Insert(
      "('00011', '2024-03-06 08:00:00', 0, 3), ('00012', '2024-03-07 09:05:30', 0, 7), "
      "('00013', '2024-03-08 10:00:00', 1, 9), ('00010', '2024-03-05 07:00:00', 0, 1)");
  platform::log::Capture log;
  auto st = Start();

  ASSERT_NE(st->GetTurn(), nullptr);
  const kxtypes::Turn& t = *st->GetTurn();
  EXPECT_TRUE(t.Open);
  EXPECT_EQ(t.Id, kxtypes::TurnID(12));
  EXPECT_EQ(t.Start, at(date::year{2024} / 3 / 7, 9h + 5min + 30s));
  EXPECT_EQ(t.OpenFNData.DocumentNumber, 7);
  kxtypes::Turn rest = t;  // every other field keeps its zero value
  rest.Open = false;
  rest.Id = {};
  rest.Start.reset();
  rest.OpenFNData.DocumentNumber = 0;
  EXPECT_EQ(rest, kxtypes::Turn{});
  EXPECT_EQ(st->ModeChanges(), (std::vector<FakeState::ModeChange>{{ModeTurnOpen, DetailNone}}));
  EXPECT_TRUE(
      Logged(log, "Get last turn info: {Open:true Id:00012 Start:2024-03-07 09:05:30 +0000 UTC"))
      << log.Text();
}

TEST_F(DbOpenTurnTest, NothingIsRestoredWithoutAnOpenTurnWithAStartTime) {
  struct Case {
    const char* name;
    std::string rows;
  };
  // States 1 and 2 both count as closed, and an open turn without a creation time is not restored
  // either.
  const Case cases[] = {
      {"empty table", ""},
      {"closed turns only", "('00001', '2024-03-06 08:00:00', 1, 3), ('00002', NULL, 2, 4)"},
      {"open turn without dt_create", "('00003', NULL, 0, 5)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::Exec(*doc_, "DELETE FROM turn");
    // An empty list would leave VALUES with nothing after it, which is a syntax error.
    if (!c.rows.empty()) Insert(c.rows);
    auto st = Start();
    EXPECT_EQ(st->SetTurnCalls(), 0);
    EXPECT_TRUE(st->ModeChanges().empty());
    auto turn = GetLastTurn();
    ASSERT_TRUE(turn.has_value());
    // Open is true even when no turn was found. The missing Start is what tells a caller that
    // there is nothing to restore.
    EXPECT_TRUE(turn->Open);
    EXPECT_FALSE(turn->Start.has_value());
  }
}

TEST_F(DbOpenTurnTest, AFatalModeBeforeTheLookupKeepsTheTurnUnrestored) {
  Insert("('00012', '2024-03-07 09:05:30', 0, 7)");
  auto st = std::make_shared<FakeState>();
  st->SetMode(ModeFatal, DetailDB);
  Init(kData, kDoc, kTable, st, false);
  EXPECT_EQ(st->SetTurnCalls(), 0);
  EXPECT_EQ(st->GetMode(), ModeFatal);
}

TEST_F(DbOpenTurnTest, StartIsReadFromEveryDateTimeForm) {
  using std::chrono::system_clock;
  const auto day = date::sys_days(date::year{2024} / 3 / 7);
  struct Case {
    std::string value;  // SQL literal of dt_create
    std::optional<system_clock::time_point> start;
  };
  const Case cases[] = {
      {"'2024-03-07 09:05:30'", at(day, 9h + 5min + 30s)},
      {"'2024-03-07T09:05:30'", at(day, 9h + 5min + 30s)},
      {"'2024-03-07 09:05:30.250'", at(day, 9h + 5min + 30s + 250ms)},
      {"'2024-03-07T09:05:30.123456789Z'", at(day, 9h + 5min + 30s + 123456789ns)},
      {"'2024-03-07 09:05:30+03:00'", at(day, 6h + 5min + 30s)},
      {"'2024-03-07 09:05'", at(day, 9h + 5min)},
      {"'2024-03-07'", at(day, 0s)},
      {"1709802330", at(day, 9h + 5min + 30s)},
      {"1709802330250", at(day, 9h + 5min + 30s + 250ms)},
      // A text that fits no form still marks the turn as started: the zero time point.
      {"'yesterday'", system_clock::time_point{}},
      {"'2024-02-30 10:00:00'", system_clock::time_point{}},
      {"NULL", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    testing::Exec(*doc_, "DELETE FROM turn");
    Insert("('00004', " + c.value + ", 0, 2)");
    auto turn = GetLastTurn();
    ASSERT_TRUE(turn.has_value()) << Local(turn.error().Message());
    EXPECT_EQ(turn->Start, c.start);
    EXPECT_EQ(turn->Id, kxtypes::TurnID(4));
    EXPECT_EQ(turn->OpenFNData.DocumentNumber, 2);
  }
}

TEST_F(DbOpenTurnTest, IntegerStartsBeyondTheClockGiveTheZeroTime) {
  using std::chrono::milliseconds;
  using std::chrono::seconds;
  using std::chrono::system_clock;
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  // The clock counts nanoseconds in 64 bits: about 292 years either side of 1970.
  constexpr std::int64_t kLastSecond = 9'223'372'036;
  constexpr std::int64_t kLastMilli = 9'223'372'036'854;
  const system_clock::time_point zero{};
  struct Case {
    std::int64_t value;
    system_clock::time_point start;
  };
  const Case cases[] = {
      {kMax, zero},
      {kMin, zero},
      {kMax - 1, zero},
      {kMin + 1, zero},
      {0, zero},
      {-1, system_clock::time_point(seconds(-1))},
      {1, system_clock::time_point(seconds(1))},
      // Up to 10^12 the number counts seconds, which the clock cannot hold that far out.
      {1'000'000'000'000, zero},
      {-1'000'000'000'000, zero},
      {kLastSecond, system_clock::time_point(seconds(kLastSecond))},
      {kLastSecond + 1, zero},
      {-kLastSecond, system_clock::time_point(seconds(-kLastSecond))},
      {-kLastSecond - 1, zero},
      // Beyond 10^12 it counts milliseconds.
      {1'000'000'000'001, system_clock::time_point(milliseconds(1'000'000'000'001))},
      {-1'000'000'000'001, system_clock::time_point(milliseconds(-1'000'000'000'001))},
      {kLastMilli, system_clock::time_point(milliseconds(kLastMilli))},
      {kLastMilli + 1, zero},
      {-kLastMilli, system_clock::time_point(milliseconds(-kLastMilli))},
      {-kLastMilli - 1, zero},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    testing::Exec(*doc_, "DELETE FROM turn");
    // SQLite reads the literal 9223372036854775808 as a real number, so the lowest integer is
    // written as a sum.
    const std::string literal =
        c.value == kMin ? fmt::format("({} - 1)", kMin + 1) : std::to_string(c.value);
    Insert("('00004', " + literal + ", 0, 2)");
    auto turn = GetLastTurn();
    ASSERT_TRUE(turn.has_value()) << Local(turn.error().Message());
    ASSERT_TRUE(turn->Start.has_value());
    EXPECT_EQ(*turn->Start, c.start);
    EXPECT_EQ(turn->OpenFNData.DocumentNumber, 2);
  }
}

TEST_F(DbOpenTurnTest, CurrentTimestampIsReadAsThatInstantInUTC) {
  // Leaves out dt_create and state, so the column defaults make this an open turn created now.
  testing::Exec(*doc_, "INSERT INTO turn (id_turn, fn_turn_number) VALUES ('00005', 1)");
  // SQLite works out the seconds from its own text, so the expected value does not depend on the
  // parsing under test.
  auto seconds = Query(*doc_, "SELECT strftime('%s', dt_create) FROM turn");
  ASSERT_EQ(seconds.size(), 1u);
  auto turn = GetLastTurn();
  ASSERT_TRUE(turn.has_value());
  EXPECT_EQ(turn->Start,
            std::chrono::system_clock::time_point(std::chrono::seconds(std::stoll(seconds[0][0]))));
}

TEST_F(DbOpenTurnTest, AMissingTurnTableGivesMessage16AndTheFatalMode) {
  auto st = Start();
  testing::Exec(*doc_, "DROP TABLE turn");
  platform::log::Capture log;
  auto turn = GetLastTurn();
  ASSERT_FALSE(turn.has_value());
  EXPECT_EQ(Local(turn.error().Message()), "no such table: turn");
  EXPECT_TRUE(Logged(log, "MSGCODE: 16, Ошибка при SELECT из таблицы 'turn': no such table: turn"))
      << log.Text();
  EXPECT_EQ(st->GetMode(), ModeFatal);
  EXPECT_EQ(st->GetFatalDetails(), std::vector{DetailDB});
}

TEST_F(DbOpenTurnTest, AnUnreadableRowGivesMessages17And12AndTheFatalMode) {
  struct Case {
    const char* name;
    std::string row;
    std::string error;
  };
  const Case cases[] = {
      {"turn number that is no number", "('12a', '2024-03-07', NULL, 0, 1)",
       "parsing \"12a\": invalid syntax"},
      {"turn number out of range", "('70000', '2024-03-07', NULL, 0, 1)",
       "parsing \"70000\": value out of range"},
      {"drive document number out of range", "('00001', '2024-03-07', NULL, 0, 70000)",
       "fn_turn_number 70000 out of range for an unsigned 16-bit number"},
      {"dt_create as a blob", "('00001', x'0102', NULL, 0, 1)",
       "unsupported value of kind blob in column dt_create"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::Exec(*doc_, "DELETE FROM turn");
    testing::Exec(*doc_, "INSERT INTO turn VALUES " + c.row);
    auto st = std::make_shared<FakeState>();
    platform::log::Capture log;
    Init(kData, kDoc, kTable, st, false);
    EXPECT_TRUE(
        Logged(log, "MSGCODE: 17, Ошибка при получении данных из талицы 'turn': " + c.error))
        << log.Text();
    EXPECT_TRUE(
        Logged(log, "MSGCODE: 12, Ошибка получения информации об открытой смене: " + c.error))
        << log.Text();
    EXPECT_EQ(st->GetMode(), ModeFatal);
    EXPECT_EQ(st->GetFatalDetails(), std::vector{DetailDB});
    EXPECT_EQ(st->SetTurnCalls(), 0);
  }
}

TEST_F(DbOpenTurnTest, TheLookupIsCounted) {
  // Counters is shared by the whole process and earlier lookups have added to it, so the test
  // compares with the value before and not with zero.
  auto before = Counters.Total.load();
  ASSERT_TRUE(GetLastTurn().has_value());
  EXPECT_GT(Counters.Total.load(), before);
  EXPECT_GE(Counters.Rate.Rate(), 1);
}

}  // namespace
}  // namespace db
