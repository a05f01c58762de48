#include "db/cell_store.h"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "cell_store_fixture.h"
#include "db/detail.h"
#include "db/perf_counters.h"
#include "faulty_file_system.h"
#include "platform/codepage.h"
#include "platform/log.h"
#include "sql_helpers.h"

namespace db {
namespace {

namespace fs = std::filesystem;
using kxtypes::state::DetailDB;
using kxtypes::state::ModeFatal;
using Bytes = std::vector<std::uint8_t>;

using testing::cp1251;

class DbCellStore : public testing::CellStoreTest {
 protected:
  // Puts rows into the legacy table through a connection of its own, since the store offers no way
  // to write there. `values` is raw SQL, one or more tuples in the order table, row, field,
  // value_type, value; the table name is quoted because TABLE is an SQL keyword.
  void InsertLegacy(const std::string& values) {
    auto table = testing::OpenFile(kTable);
    testing::Exec(table, "INSERT INTO \"table\" VALUES " + values);
  }
  // Holds only after exactly one failure on state_: each fatal SetMode adds another DetailDB, so a
  // test with two failures has to compare the list itself.
  void ExpectFatal() {
    EXPECT_EQ(state_->GetMode(), ModeFatal);
    EXPECT_EQ(state_->GetFatalDetails(), std::vector{DetailDB});
  }
};

TEST_F(DbCellStore, WritesTheDocumentedFileAndReadsTheCellBack) {
  struct Case {
    const char* name;
    int table, row, field, type;
    Bytes value;
    std::string path, content;
    Bytes readBack;
  };
  const Case cases[] = {
      {"text", 7, 1, 1, 4, cp1251("ОТДЕЛ 1"), Path("data/7_1_1.tbl"),
       "{\"value_type\":4,\"string\":\"ОТДЕЛ 1\"}\n", cp1251("ОТДЕЛ 1")},
      {"uint32",
       100,
       1,
       6,
       3,
       {0xEF, 0xBE, 0xAD, 0xDE},
       Path("data/100_1_6.tbl"),
       "{\"value_type\":3,\"uint32\":3735928559}\n",
       {0xEF, 0xBE, 0xAD, 0xDE}},
      {"uint8 zero", 6, 0, 2, 1, {0}, Path("data/6_0_2.tbl"), "{\"value_type\":1}\n", {0}},
      {"uint16",
       200,
       1,
       17,
       2,
       {0x02, 0x01},
       Path("data/200_1_17.tbl"),
       "{\"value_type\":2,\"uint16\":258}\n",
       {0x02, 0x01}},
      {"text with <", 1, 1, 3, 4, cp1251("a<b"), Path("data/1_1_3.tbl"),
       "{\"value_type\":4,\"string\":\"a\\u003cb\"}\n", cp1251("a<b")},
      {"text with 0x1A",
       1,
       1,
       4,
       4,
       {'a', 0x1A, 'b'},
       Path("data/1_1_4.tbl"),
       "{\"value_type\":4,\"string\":\"a\\u001ab\"}\n",
       {'a', ' ', 'b'}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto st = UpsertTable(c.table, c.row, c.field, c.type, c.value);
    ASSERT_TRUE(st.has_value()) << Local(st.error().Message());
    EXPECT_EQ(ReadText(c.path), c.content);
    EXPECT_FALSE(fs::exists(c.path + ".1"));
    struct stat info{};
    ASSERT_EQ(::stat(c.path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644u);  // 0666 less the umask

    auto got = SelectTable(c.table, c.row, c.field);
    ASSERT_TRUE(got.has_value()) << Local(got.error().Message());
    EXPECT_EQ(got->ValueType, c.type);
    EXPECT_EQ(got->Value, c.readBack);
  }
  EXPECT_TRUE(state_->ModeChanges().empty());
}

// Only the temporary files of a process that has ended are removed: one that still runs may be
// writing them, and the firmware's own "<cell>.tbl.1" is not the store's to remove.
TEST_F(DbCellStore, TemporaryFilesLeftByCutOffWritesAreRemovedWhenTheStoreOpens) {
  ASSERT_TRUE(UpsertTable(7, 1, 1, 4, cp1251("СТАРОЕ ЗНАЧЕНИЕ")).has_value());
  const std::string cell = ReadText("data/7_1_1.tbl");
  // A process id above the kernel's largest one names no process; the parent of this test
  // runs.
  std::ifstream maxFile("/proc/sys/kernel/pid_max");
  long long pidMax = 0;
  ASSERT_TRUE(maxFile >> pidMax);
  const std::string dead = std::to_string(pidMax + 1);
  const std::string alive = std::to_string(::getppid());
  const std::vector<std::string> leftovers = {
      Path("data/7_1_1.tbl.tmp-") + dead + "-7", Path("data/cells.journal.tmp-") + dead + "-8",
      Path("data/backup/registration-x.json.tmp-") + dead + "-9"};
  const std::vector<std::string> kept = {Path("data/7_1_1.tbl.1"),
                                         Path("data/7_1_1.tbl.tmp-") + alive + "-7",
                                         Path("data/cells.journal.tmp-") + alive + "-8",
                                         Path("data/7_1_1.tbl.tmp-x-1"), Path("data/notes.txt")};
  fs::create_directories(Path("data/backup"));
  for (const auto& name : leftovers) WriteText(name, "left by a write that was cut off");
  for (const auto& name : kept) WriteText(name, "not to be removed");

  Init(kData, kDoc, kTable, state_, false);
  for (const auto& name : leftovers) EXPECT_FALSE(fs::exists(name)) << name;
  for (const auto& name : kept) {
    EXPECT_EQ(ReadText(name), "not to be removed") << name;
    fs::remove(name);
  }
  EXPECT_EQ(ReadText("data/7_1_1.tbl"), cell);
  ASSERT_TRUE(UpsertTable(7, 1, 1, 4, cp1251("НОВОЕ")).has_value());
  EXPECT_EQ(ReadText("data/7_1_1.tbl"), "{\"value_type\":4,\"string\":\"НОВОЕ\"}\n");
  EXPECT_TRUE(StoreLeftovers().empty());
}

// One rule for a cell file that is a link, reading and writing alike: it is not read through
// (the cell is unreadable, as any broken cell file), and what it points to is left alone.
TEST_F(DbCellStore, ACellFileThatIsALinkIsNotReadThrough) {
  WriteText("outside.tbl", "{\"value_type\":4,\"string\":\"planted\"}\n");
  fs::create_symlink(Path("outside.tbl"), Path("data/7_1_3.tbl"));
  auto got = SelectTable(7, 1, 3);
  ASSERT_FALSE(got.has_value());
  EXPECT_THAT(Local(got.error().Message()), ::testing::HasSubstr("open data/7_1_3.tbl: "));
  EXPECT_EQ(state_->GetMode(), ModeFatal);
  EXPECT_EQ(ReadText("outside.tbl"), "{\"value_type\":4,\"string\":\"planted\"}\n");
}

// A file or a link planted at the name a write chose for its temporary file (here: just
// before it opens it) is never opened, let alone written through; the write takes another.
TEST_F(DbCellStore, AWriteNeverWritesThroughWhatIsPlantedAtItsTemporaryName) {
  WriteText("outside", "not to be touched");
  std::vector<std::string> opened;
  testing::FaultyFileSystem ops;
  ops.Fails = [&](std::string_view call, std::string_view path) {
    const std::string name(path);
    if (call == "open" && name.find(".tmp-") != std::string::npos) {
      if (opened.empty()) fs::create_symlink(Path("outside"), name);
      if (opened.size() == 1) WriteText(name, "planted");
      opened.push_back(name);
    }
    return false;
  };
  detail::SetCellFileSystem(&ops);
  auto st = UpsertTable(7, 1, 2, 1, Bytes{5});
  detail::SetCellFileSystem(nullptr);
  ASSERT_TRUE(st.has_value()) << Local(st.error().Message());
  ASSERT_EQ(opened.size(), 3u);
  EXPECT_EQ(ReadText("outside"), "not to be touched");
  EXPECT_EQ(ReadText(opened[1]), "planted");
  EXPECT_EQ(ReadText("data/7_1_2.tbl"), "{\"value_type\":1,\"uint8\":5}\n");
  EXPECT_TRUE(state_->ModeChanges().empty());
}

TEST_F(DbCellStore, ReadsTheFileFirstThenTheLegacyRow) {
  InsertLegacy("(5, 1, 1, 3, x'01020304'), (5, 1, 2, 4, x'cef2e4e5eb'), (5, 1, 3, 1, x'07')");
  ASSERT_TRUE(UpsertTable(5, 1, 3, 1, Bytes{9}).has_value());
  struct Case {
    const char* name;
    int field;
    TableValue want;
  };
  const Case cases[] = {
      {"neither file nor row", 9, TableValue{}},
      {"legacy number", 1, TableValue{3, {1, 2, 3, 4}}},
      {"legacy text", 2, TableValue{4, cp1251("Отдел")}},
      {"the file wins over the row", 3, TableValue{1, {9}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = SelectTable(5, 1, c.field);
    ASSERT_TRUE(got.has_value()) << Local(got.error().Message());
    EXPECT_EQ(*got, c.want);
  }
  // The legacy table is only read.
  auto table = testing::OpenFile(kTable);
  EXPECT_EQ(testing::Query(table, "SELECT value_type, hex(value) FROM \"table\" WHERE field = 3"),
            (testing::Rows{{"1", "07"}}));
  EXPECT_TRUE(state_->ModeChanges().empty());
}

TEST_F(DbCellStore, UnreadableLegacyRowsGiveMessage17WithoutAModeChange) {
  InsertLegacy(
      "(6, 1, 1, 3, x'0102'), (6, 1, 2, 1, NULL), (6, 1, 3, 2, x'01'), (6, 1, 4, NULL, x'01'), "
      "(6, 1, 5, 'three', x'01020304')");
  struct Case {
    int field;
    std::string error;
  };
  const Case cases[] = {
      {1, "short table value: type 3 needs 4 bytes, got 2"},
      {2, "short table value: type 1 needs 1 bytes, got 0"},
      {3, "short table value: type 2 needs 2 bytes, got 1"},
      {4, "value_type is NULL"},
      {5, "value_type three is not an integer"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.field);
    platform::log::Capture log;
    auto got = SelectTable(6, 1, c.field);
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(Local(got.error().Message()), c.error);
    EXPECT_TRUE(
        Logged(log, "MSGCODE: 17, Ошибка при получении данных из талицы 'table': " + c.error))
        << log.Text();
  }
  EXPECT_TRUE(state_->ModeChanges().empty());
}

TEST_F(DbCellStore, AFailingLegacyQueryGivesMessage16WithoutAModeChange) {
  {
    auto table = testing::OpenFile(kTable);
    testing::Exec(table, "DROP TABLE \"table\"");
  }
  platform::log::Capture log;
  auto got = SelectTable(1, 1, 1);
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(Local(got.error().Message()), "no such table: table");
  EXPECT_TRUE(
      Logged(log, "MSGCODE: 16, Ошибка при SELECT из таблицы 'table': no such table: table"))
      << log.Text();
  EXPECT_TRUE(state_->ModeChanges().empty());
}

TEST_F(DbCellStore, WithoutATablesDatabaseFilesAreStillRead) {
  WriteText("blocker", "");
  auto st = std::make_shared<testing::FakeState>();
  Init(kData, kDoc, Path("blocker/KXtable.db"), st, false);  // the tables database cannot be opened
  ASSERT_EQ(st->GetMode(), ModeFatal);
  ASSERT_TRUE(UpsertTable(1, 1, 1, 1, Bytes{3}).has_value());

  auto got = SelectTable(1, 1, 1);
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(*got, (TableValue{1, {3}}));

  platform::log::Capture log;
  auto missing = SelectTable(1, 1, 2);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(Local(missing.error().Message()), "tables database is not open");
  EXPECT_TRUE(Logged(
      log, "MSGCODE: 16, Ошибка при SELECT из таблицы 'table': tables database is not open"));
}

TEST_F(DbCellStore, BadCellFilesGiveMessage75AndTheFatalMode) {
  struct Case {
    const char* name;
    std::string content;
    std::string errorStart;
  };
  const Case cases[] = {
      {"empty object", "{}", "bad table value type 0"},
      {"unknown value type", "{\"value_type\":7}", "bad table value type 7"},
      {"not JSON", "<cell>", "json: parse error at line 1, column 1: syntax error"},
      {"empty file", "", "json: parse error at line 1, column 1: syntax error"},
      {"value out of range", "{\"value_type\":1,\"uint8\":300}",
       "json: cannot unmarshal number into field uint8 of type uint8"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto st = std::make_shared<testing::FakeState>();
    Init(kData, kDoc, kTable, st, false);
    InsertLegacy("(8, 1, 1, 1, x'05')");  // a legacy row is not used when the file is bad
    WriteText("data/8_1_1.tbl", c.content);

    platform::log::Capture log;
    auto got = SelectTable(8, 1, 1);
    ASSERT_FALSE(got.has_value());
    EXPECT_TRUE(Local(got.error().Message()).starts_with(c.errorStart))
        << Local(got.error().Message());
    EXPECT_TRUE(Logged(log, "MSGCODE: 75, Ошибка файловой таблицы [data/8_1_1.tbl]: " +
                                Local(got.error().Message())))
        << log.Text();
    EXPECT_EQ(st->GetMode(), ModeFatal);
    EXPECT_EQ(st->GetFatalDetails(), std::vector{DetailDB});
    auto table = testing::OpenFile(kTable);
    testing::Exec(table, "DELETE FROM \"table\"");
  }
}

TEST_F(DbCellStore, ACellFileThatCannotBeReadGivesMessage75) {
  fs::create_directory(Path("data/8_1_2.tbl"));
  platform::log::Capture log;
  auto got = SelectTable(8, 1, 2);
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(Local(got.error().Message()), "read data/8_1_2.tbl: is a directory");
  EXPECT_TRUE(
      Logged(log,
             "MSGCODE: 75, Ошибка файловой таблицы [data/8_1_2.tbl]: read data/8_1_2.tbl: is a "
             "directory"))
      << log.Text();
  ExpectFatal();
}

TEST_F(DbCellStore, AWriteThatCannotBeMadeKeepsTheOldFileAndGivesMessage75) {
  ASSERT_TRUE(UpsertTable(9, 1, 1, 2, Bytes{1, 0}).has_value());
  const std::string old = ReadText("data/9_1_1.tbl");
  struct Case {
    const char* name;
    int type;
    Bytes value;
    std::string error;
  };
  const Case cases[] = {
      {"bad value type", 6, {1}, "bad table value type 6"},
      {"short byte form", 2, {1}, "short table value: type 2 needs 2 bytes, got 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    platform::log::Capture log;
    auto st = UpsertTable(9, 1, 1, c.type, c.value);
    ASSERT_FALSE(st.has_value());
    EXPECT_EQ(Local(st.error().Message()), c.error);
    EXPECT_TRUE(Logged(log, "MSGCODE: 75, Ошибка файловой таблицы [data/9_1_1.tbl]: " + c.error))
        << log.Text();
    EXPECT_EQ(ReadText("data/9_1_1.tbl"), old);
    EXPECT_TRUE(StoreLeftovers().empty());
  }
  EXPECT_EQ(state_->GetMode(), ModeFatal);
  EXPECT_EQ(state_->GetFatalDetails(), (std::vector{DetailDB, DetailDB}));
}

TEST_F(DbCellStore, AWriteWithoutTheCellDirectoryFails) {
  fs::remove_all(Path("data"));
  platform::log::Capture log;
  auto st = UpsertTable(1, 1, 1, 1, Bytes{1});
  ASSERT_FALSE(st.has_value());
  EXPECT_THAT(Local(st.error().Message()),
              ::testing::MatchesRegex("open data/1_1_1\\.tbl\\.tmp-[0-9]+-[0-9]+: no such file or "
                                      "directory"));
  EXPECT_TRUE(Logged(
      log, "MSGCODE: 75, Ошибка файловой таблицы [" +
               Local(st.error().Message()).substr(5, Local(st.error().Message()).find(':') - 5) +
               "]: " + Local(st.error().Message())))
      << log.Text();
  ExpectFatal();
}

// The counter is shared by the whole process and earlier tests have moved it, so only its growth
// across one write and one read is checked, not a value.
TEST_F(DbCellStore, StoreOperationsAreCounted) {
  auto total = Counters.Total.load();
  ASSERT_TRUE(UpsertTable(2, 1, 1, 1, Bytes{1}).has_value());
  auto afterWrite = Counters.Total.load();
  EXPECT_GT(afterWrite, total);
  ASSERT_TRUE(SelectTable(2, 1, 1).has_value());
  EXPECT_GT(Counters.Total.load(), afterWrite);
}

// What one read gives: the value or the error text, with what it logged and the modes it set.
struct ReadOutcome {
  // Either "type:" followed by each byte and a comma, as in "3:1,2,3,4,", or "error " and the
  // message; one string lets successes and failures be compared alike.
  std::string result;
  std::string log;
  // The number of SetMode calls made during this read, not the total held by the state.
  std::size_t modeChanges = 0;
  friend bool operator==(const ReadOutcome&, const ReadOutcome&) = default;
};

// Lets a failed EXPECT_EQ print both outcomes in readable form.
std::ostream& operator<<(std::ostream& out, const ReadOutcome& o) {
  return out << o.result << " | " << o.log << " | modes " << o.modeChanges;
}

class DbCellSnapshot : public DbCellStore {
 protected:
  template <class Read>
  ReadOutcome Outcome(Read read) {
    const std::size_t before = state_->ModeChanges().size();
    platform::log::Capture log;
    platform::Result<TableValue> got = read();
    ReadOutcome o;
    if (got) {
      o.result = std::to_string(got->ValueType) + ":";
      for (auto b : got->Value) o.result += std::to_string(b) + ",";
    } else {
      o.result = "error " + Local(got.error().Message());
    }
    o.log = log.Text();
    o.modeChanges = state_->ModeChanges().size() - before;
    return o;
  }

  // Every address of `cells` read through a snapshot answers as SelectTable does.
  void ExpectSameAsSelectTable(const std::vector<std::array<int, 3>>& cells) {
    // Taken once, before any capture begins, so whatever building it may log or set is not counted
    // in an outcome; only the Select calls are compared.
    CellSnapshot snapshot;
    for (auto [t, r, f] : cells) {
      SCOPED_TRACE(::testing::Message() << t << "_" << r << "_" << f);
      ReadOutcome direct = Outcome([&] { return SelectTable(t, r, f); });
      ReadOutcome viaSnapshot = Outcome([&] { return snapshot.Select(t, r, f); });
      EXPECT_EQ(viaSnapshot, direct);
    }
  }
};

TEST_F(DbCellSnapshot, AnswersEveryCellAsSelectTableDoes) {
  InsertLegacy(
      "(5, 1, 1, 3, x'01020304'), (5, 1, 2, 4, x'cef2e4e5eb'), (5, 1, 3, 1, x'07'), "
      "(6, 1, 1, 3, x'0102'), (6, 1, 4, NULL, x'01'), (6, 1, 5, 'three', x'01020304'), "
      "(-7, 0, 2147483647, 2, x'3412')");
  ASSERT_TRUE(UpsertTable(5, 1, 3, 1, Bytes{9}).has_value());
  ASSERT_TRUE(UpsertTable(5, 1, 4, 4, cp1251("Касса")).has_value());
  WriteText("data/8_1_1.tbl", "<cell>");
  WriteText("data/8_1_3.tbl", "{\"value_type\":7}");
  fs::create_directory(Path("data/8_1_2.tbl"));
  WriteText("data/9_1_1.tbl.1", "{\"value_type\":1,\"uint8\":5}");  // a left temporary file
  WriteText("data/09_1_1.tbl", "{\"value_type\":1,\"uint8\":5}");   // not the name of 9_1_1

  ExpectSameAsSelectTable({{5, 1, 1},
                           {5, 1, 2},
                           {5, 1, 3},
                           {5, 1, 4},
                           {5, 1, 9},
                           {6, 1, 1},
                           {6, 1, 4},
                           {6, 1, 5},
                           {-7, 0, 2147483647},
                           {8, 1, 1},
                           {8, 1, 2},
                           {8, 1, 3},
                           {9, 1, 1},
                           {100, 1, 6}});
}

TEST_F(DbCellSnapshot, AnswersAsSelectTableWithoutTheCellDirectoryOrTheLegacyTable) {
  InsertLegacy("(5, 1, 1, 3, x'01020304')");
  {
    SCOPED_TRACE("no cell directory");
    fs::rename(Path("data"), Path("elsewhere"));
    // The databases stay open on the moved files: the legacy row is still read.
    ExpectSameAsSelectTable({{5, 1, 1}, {5, 1, 2}});
    fs::rename(Path("elsewhere"), Path("data"));
  }
  {
    SCOPED_TRACE("the legacy query fails");
    auto table = testing::OpenFile(kTable);
    testing::Exec(table, "DROP TABLE \"table\"");
    ASSERT_TRUE(UpsertTable(5, 1, 3, 1, Bytes{9}).has_value());
    ExpectSameAsSelectTable({{5, 1, 1}, {5, 1, 2}, {5, 1, 3}});
  }
}

TEST_F(DbCellSnapshot, SeesTheStoreAsItWasWhenTaken) {
  InsertLegacy("(5, 1, 1, 3, x'01020304')");
  // Has to come before the write below: the test is about a file that appears after the snapshot
  // was taken.
  CellSnapshot snapshot;
  ASSERT_TRUE(UpsertTable(5, 1, 2, 1, Bytes{9}).has_value());
  auto got = snapshot.Select(5, 1, 2);
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(*got, TableValue{}) << "a cell file made after the listing is not looked for";
  // The legacy row existed when the snapshot was taken, so it is still found after the unrelated
  // write.
  got = snapshot.Select(5, 1, 1);
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(*got, (TableValue{3, {1, 2, 3, 4}}));
}

}  // namespace
}  // namespace db
