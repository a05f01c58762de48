// Reads, writes and delegates over the tables as Init leaves them on an empty store.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "db/cell_store.h"
#include "db/detail.h"
#include "platform/log.h"
#include "tables_fixture.h"

namespace tables {
namespace {

using kxtypes::tables::GetFunc;
using kxtypes::tables::TableData;
using kxtypes::tables::Value;
using testing::Bytes;
using testing::cp1251;

// Every test here starts from freshly defined cells: the fixture runs Init for them, so a test
// body can go straight to reads, writes and delegates on tables_. A test that needs the state
// before Init has to undo it by hand, as the last one does.
class TablesAccess : public testing::TablesTest {
 protected:
  void SetUp() override {
    // The base set-up has to run first, because Init works on the store that it prepares.
    testing::TablesTest::SetUp();
    Init();
  }
};

TEST_F(TablesAccess, TypedReadsCheckTheCellAndItsType) {
  struct Case {
    const char* name;
    TableAddr ta;
    ValueType type;
    std::string error;  // empty: succeeds
  };
  const Case cases[] = {
      {"string cell as string", {100, 1, 6}, ValueType::String, ""},
      {"uint8 cell as uint8", {100, 1, 4}, ValueType::Uint8, ""},
      {"string cell as uint8", {100, 1, 6}, ValueType::Uint8, "Bad table cell type"},
      {"uint8 cell as uint16", {3, 1, 1}, ValueType::Uint16, "Bad table cell type"},
      {"uint16 cell as uint32", {6, 1, 1}, ValueType::Uint32, "Bad table cell type"},
      {"no such field", {100, 1, 99}, ValueType::Uint8, "Unknown cell address"},
      {"no such field, any type", {100, 1, 19}, ValueType::String, "Unknown cell address"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = tables_.GetTableData(c.ta, c.type);
    if (c.error.empty()) {
      ASSERT_TRUE(got.has_value()) << Local(got.error().Message());
      EXPECT_EQ(got->valueType, c.type);
    } else {
      ASSERT_FALSE(got.has_value());
      EXPECT_EQ(Local(got.error().Message()), c.error);
    }
  }
  // The typed getters give the zero value with the error; GetBool hides it.
  auto u8 = tables_.GetUint8({100, 1, 6});
  ASSERT_FALSE(u8.has_value());
  EXPECT_EQ(Local(u8.error().Message()), "Bad table cell type");
  EXPECT_EQ(tables_.GetUint8({100, 1, 99}).error().Message(), "Unknown cell address");
  EXPECT_FALSE(tables_.GetBool({100, 1, 99}));
  EXPECT_FALSE(tables_.GetBool({100, 1, 6}));
  EXPECT_TRUE(tables_.GetBool({3, 1, 1}));   // 1
  EXPECT_FALSE(tables_.GetBool({3, 9, 1}));  // 0

  EXPECT_EQ(tables_.GetCellType({100, 1, 18}), ValueType::Uint8);
  EXPECT_EQ(tables_.GetCellType({100, 1, 6}), ValueType::String);
  EXPECT_EQ(tables_.GetCellType({100, 1, 19}).error().Message(), "Unknown cell address");
}

TEST_F(TablesAccess, ReadOnlyCellsRefusePlainWritesOnly) {
  const Bytes serial = cp1251("00000000001234567890");
  auto st = tables_.SetTableData({100, 1, 2}, serial, ValueType::String);
  ASSERT_FALSE(st.has_value());
  EXPECT_EQ(Local(st.error().Message()), "Cell readonly");
  EXPECT_EQ(tables_.GetString({100, 1, 2}), "12345678901234567890");  // the configured default
  EXPECT_TRUE(CellFiles().empty());

  ASSERT_TRUE(tables_.SetROTableData({100, 1, 2}, serial, ValueType::String).has_value());
  EXPECT_EQ(tables_.GetString({100, 1, 2}), "00000000001234567890");
  EXPECT_EQ(ReadText("data/100_1_2.tbl"),
            "{\"value_type\":4,\"string\":\"00000000001234567890\"}\n");

  // Table 200 has the same layout with the serial number writable.
  ASSERT_TRUE(tables_.SetTableData({200, 1, 2}, serial, ValueType::String).has_value());

  auto bad = tables_.SetROTableData({100, 1, 6}, Bytes{1}, ValueType::Uint8);
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(Local(bad.error().Message()), "Bad table cell type");
  auto unknown = tables_.SetTableData({100, 1, 99}, Bytes{1}, ValueType::Uint8);
  ASSERT_FALSE(unknown.has_value());
  EXPECT_EQ(Local(unknown.error().Message()), "Unknown cell address");
  EXPECT_FALSE(std::filesystem::exists(Path("data/100_1_6.tbl")));
}

// Each case writes a value in its byte form and then looks at it in three places: the decoded
// value, the bytes kept beside it and the JSON file.
TEST_F(TablesAccess, ByteFormsOfEachType) {
  struct Case {
    const char* name;
    TableAddr ta;
    ValueType type;
    Bytes bytes;
    Value want;
    std::string file;
  };
  // Numbers are little-endian: {0x08, 0x07} is 0x07 * 256 + 0x08 = 1800, and {0xEF, 0xBE, 0xAD,
  // 0xDE} is 0xDEADBEEF = 3735928559. Texts come in as Windows-1251 and are held and saved as
  // UTF-8.
  const Case cases[] = {
      {"uint8",
       {255, 1, 3},
       ValueType::Uint8,
       {0xAB},
       Value(std::uint8_t{0xAB}),
       "{\"value_type\":1,\"uint8\":171}\n"},
      {"uint16 1800",
       {250, 1, 8},
       ValueType::Uint16,
       {0x08, 0x07},
       Value(std::uint16_t{1800}),
       "{\"value_type\":2,\"uint16\":1800}\n"},
      {"uint32 3735928559",
       {255, 3, 1},
       ValueType::Uint32,
       {0xEF, 0xBE, 0xAD, 0xDE},
       Value(std::uint32_t{3735928559u}),
       "{\"value_type\":3,\"uint32\":3735928559}\n"},
      {"Windows-1251 text",
       {4, 14, 1},
       ValueType::String,
       cp1251("Добро пожаловать!"),
       Value(std::string("Добро пожаловать!")),
       "{\"value_type\":4,\"string\":\"Добро пожаловать!\"}\n"},
      {"bytes beyond the width are ignored",
       {255, 1, 1},
       ValueType::Uint8,
       {0x05, 0x06, 0x07},
       Value(std::uint8_t{5}),
       "{\"value_type\":1,\"uint8\":5}\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(tables_.SetTableData(c.ta, c.bytes, c.type).has_value());
    auto got = tables_.GetTableData(c.ta, c.type);
    ASSERT_TRUE(got.has_value());
    // The bytes are compared as they were given. In the last case the value is 5, from the first
    // byte, yet the byte form still holds all three bytes; the file has just the value.
    EXPECT_EQ(*got, (TableData{c.type, c.want, c.bytes}));
    const std::string file =
        fmt::format("data/{}_{}_{}.tbl", c.ta.TableNo, c.ta.RowNo, c.ta.FieldNo);
    EXPECT_EQ(ReadText(file), c.file);
  }
  // One byte for each character: 15 letters, a blank and an exclamation mark make 17, where UTF-8
  // would take 32.
  EXPECT_EQ(cp1251("Добро пожаловать!").size(), 17u);
  // Init's initial text has the one-byte-per-character form too.
  auto russian = tables_.GetTableData({255, 4, 1}, ValueType::String);
  ASSERT_TRUE(russian.has_value());
  // 12 letters and a blank make 13 bytes, against 25 in UTF-8. A length taken from the string
  // value would therefore be wrong for the byte form.
  EXPECT_EQ(russian->binaryData.size(), 13u);
  EXPECT_EQ(russian->binaryData, cp1251("РУССКИЕ буквы"));
}

TEST_F(TablesAccess, AByteFormShorterThanItsTypeChangesNothing) {
  int calls = 0;
  struct Case {
    TableAddr ta;
    ValueType type;
    Bytes bytes;
    std::string error;
  };
  const Case cases[] = {
      {{255, 1, 3}, ValueType::Uint8, {}, "short table value: type 1 needs 1 bytes, got 0"},
      {{255, 2, 1}, ValueType::Uint16, {0x01}, "short table value: type 2 needs 2 bytes, got 1"},
      {{255, 3, 1}, ValueType::Uint32, {1, 2, 3}, "short table value: type 3 needs 4 bytes, got 3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    tables_.RegisterSetDelegate(c.ta, [&calls](const Value&) { ++calls; });
    const auto before = tables_.GetTableData(c.ta, c.type);
    auto st = tables_.SetTableData(c.ta, c.bytes, c.type);
    ASSERT_FALSE(st.has_value());
    EXPECT_EQ(Local(st.error().Message()), c.error);
    EXPECT_EQ(tables_.GetTableData(c.ta, c.type), before);
  }
  EXPECT_EQ(calls, 0);
  EXPECT_TRUE(CellFiles().empty());
}

// Set delegates add up: a second registration for a cell joins the first, and they run in the
// order they were registered.
TEST_F(TablesAccess, SetDelegatesAreCalledInOrderOnEveryAcceptedWrite) {
  std::vector<std::string> calls;
  const TableAddr ta{100, 1, 6};
  tables_.RegisterSetDelegate(
      ta, [&calls](const Value& v) { calls.push_back("first " + std::get<std::string>(v)); });
  tables_.RegisterSetDelegate(
      ta, [&calls](const Value& v) { calls.push_back("second " + std::get<std::string>(v)); });
  ASSERT_TRUE(tables_.SetTableData(ta, cp1251("ООО Ромашка"), ValueType::String).has_value());
  // SetROTableData tells the delegates just as a plain write does, with the value already decoded
  // to UTF-8.
  ASSERT_TRUE(tables_.SetROTableData(ta, cp1251("ИП Иванов"), ValueType::String).has_value());
  EXPECT_EQ(calls, (std::vector<std::string>{"first ООО Ромашка", "second ООО Ромашка",
                                             "first ИП Иванов", "second ИП Иванов"}));

  // Refused writes call none.
  calls.clear();
  // Two different refusals are tried, a wrong type for this cell and the read-only flag of the
  // next one. Neither may reach a delegate.
  EXPECT_FALSE(tables_.SetTableData(ta, Bytes{1}, ValueType::Uint8).has_value());
  const TableAddr ro{100, 1, 2};
  tables_.RegisterSetDelegate(ro, [&calls](const Value&) { calls.push_back("read-only"); });
  EXPECT_FALSE(tables_.SetTableData(ro, cp1251("1"), ValueType::String).has_value());
  EXPECT_TRUE(calls.empty());

  // A delegate may register another one while it runs: it counts from the next write.
  const TableAddr grow{7, 1, 1};
  int runs = 0;
  // Registering from inside a delegate changes the list of the cell being written, so the call in
  // progress must not depend on that list staying as it was.
  tables_.RegisterSetDelegate(grow, [&](const Value&) {
    ++runs;
    tables_.RegisterSetDelegate(grow, [&runs](const Value&) { ++runs; });
  });
  ASSERT_TRUE(tables_.SetTableData(grow, cp1251("А"), ValueType::String).has_value());
  // The outer delegate accounts for this one run. Had the new delegate joined the write in
  // progress, the count would be 2.
  EXPECT_EQ(runs, 1);
}

TEST_F(TablesAccess, AFailedPersistKeepsTheOldFileButUpdatesTheCacheAndTellsTheDelegates) {
  const TableAddr ta{100, 1, 7};
  ASSERT_TRUE(tables_.SetTableData(ta, cp1251("Старый адрес"), ValueType::String).has_value());
  const std::string oldFile = ReadText("data/100_1_7.tbl");
  std::vector<std::string> told;
  tables_.RegisterSetDelegate(
      ta, [&told](const Value& v) { told.push_back(std::get<std::string>(v)); });

  db::testing::FaultyFileSystem ops;
  ops.Fails = [](std::string_view call, std::string_view) {
    if (call != "rename") return false;
    errno = EROFS;
    return true;
  };
  db::detail::SetCellFileSystem(&ops);
  platform::log::Capture log;
  auto st = tables_.SetTableData(ta, cp1251("Новый адрес"), ValueType::String);
  ASSERT_FALSE(st.has_value());
  EXPECT_THAT(Local(st.error().Message()),
              ::testing::MatchesRegex("rename data/100_1_7\\.tbl\\.tmp-[0-9]+-[0-9]+ "
                                      "data/100_1_7\\.tbl: read-only file system"));
  EXPECT_TRUE(Logged(log, "MSGCODE: 75")) << log.Text();
  EXPECT_EQ(ReadText("data/100_1_7.tbl"), oldFile);
  EXPECT_EQ(tables_.GetString(ta), "Новый адрес");
  EXPECT_EQ(told, std::vector<std::string>{"Новый адрес"});
  EXPECT_EQ(state_->GetMode(), kxtypes::state::ModeFatal);
}

// A write of several cells is all or nothing for the cache and the delegates too: a refused
// cell or a failed save changes no cell and tells no delegate.
TEST_F(TablesAccess, AWriteOfSeveralCellsChangesAllOrNone) {
  const TableAddr name{100, 1, 6}, mode{100, 1, 5};
  ASSERT_TRUE(tables_.SetROTableData(name, cp1251("Старое"), ValueType::String).has_value());
  ASSERT_TRUE(tables_.SetROTableData(mode, Bytes{1}, ValueType::Uint8).has_value());
  std::vector<std::string> told;
  tables_.RegisterSetDelegate(
      name, [&told](const Value& v) { told.push_back(std::get<std::string>(v)); });
  const std::string oldName = ReadText("data/100_1_6.tbl");

  struct Case {
    const char* name;
    std::vector<CellWrite> writes;
    bool failPersist;
    std::string error;
  };
  const Case failures[] = {
      {"a cell of another type",
       {{name, cp1251("Новое"), ValueType::String}, {mode, Bytes{1, 2}, ValueType::Uint16}},
       false,
       "100/1/5: Bad table cell type; ни одна ячейка не изменена"},
      {"a cell that is not defined",
       {{name, cp1251("Новое"), ValueType::String}, {{100, 1, 99}, Bytes{1}, ValueType::Uint8}},
       false,
       "100/1/99: Unknown cell address; ни одна ячейка не изменена"},
      {"a save that fails",
       {{name, cp1251("Новое"), ValueType::String}, {mode, Bytes{7}, ValueType::Uint8}},
       true,
       "input/output error; ни одна ячейка не изменена"},
  };
  for (const auto& c : failures) {
    SCOPED_TRACE(c.name);
    db::testing::FaultyFileSystem ops;
    ops.Fails = [&c](std::string_view call, std::string_view) {
      return c.failPersist && call == "rename";
    };
    db::detail::SetCellFileSystem(&ops);
    auto st = tables_.SetROTablesData(c.writes);
    db::detail::SetCellFileSystem(nullptr);
    ASSERT_FALSE(st.has_value());
    EXPECT_THAT(Local(st.error().Message()), ::testing::EndsWith(c.error));
    EXPECT_EQ(tables_.GetString(name), "Старое");
    EXPECT_EQ(tables_.GetUint8(mode), 1);
    EXPECT_EQ(ReadText("data/100_1_6.tbl"), oldName);
    EXPECT_TRUE(told.empty());
  }

  const std::vector<CellWrite> writes = {{name, cp1251("Новое"), ValueType::String},
                                         {mode, Bytes{7}, ValueType::Uint8}};
  ASSERT_TRUE(tables_.SetROTablesData(writes).has_value());
  EXPECT_EQ(tables_.GetString(name), "Новое");
  EXPECT_EQ(tables_.GetUint8(mode), 7);
  EXPECT_EQ(ReadText("data/100_1_6.tbl"), "{\"value_type\":4,\"string\":\"Новое\"}\n");
  EXPECT_EQ(told, std::vector<std::string>{"Новое"});
}

TEST_F(TablesAccess, AGetDelegateAnswersInsteadOfTheCellUntilReplaced) {
  const TableAddr ta{11, 1, 1};  // the processor temperature, a uint8 cell
  tables_.RegisterGetDelegate(ta, []() -> platform::Result<TableData> {
    return TableData{ValueType::Uint8, Value(std::uint8_t{42}), {42}};
  });
  EXPECT_EQ(tables_.GetUint8(ta), 42);
  EXPECT_EQ(tables_.GetTableData(ta, ValueType::Any)->binaryData, Bytes{42});
  // The cache keeps what Init put there.
  EXPECT_EQ(detail::tableCache.at(ta).value, Value(std::uint8_t{0}));

  tables_.RegisterGetDelegate(ta, []() -> platform::Result<TableData> {
    return TableData{ValueType::Uint8, Value(std::uint8_t{43}), {43}};
  });
  EXPECT_EQ(tables_.GetUint8(ta), 43);

  // A delegate that answers with another type than the cell's is refused, not trusted.
  tables_.RegisterGetDelegate(ta, []() -> platform::Result<TableData> {
    return TableData{ValueType::String, Value(std::string("жарко")), cp1251("жарко")};
  });
  auto wrong = tables_.GetUint8(ta);
  ASSERT_FALSE(wrong.has_value());
  EXPECT_EQ(Local(wrong.error().Message()), "Bad table cell type");
  EXPECT_FALSE(tables_.GetBool(ta));
  // One whose type code and value disagree is refused the same way.
  tables_.RegisterGetDelegate(ta, []() -> platform::Result<TableData> {
    return TableData{ValueType::Uint8, Value(std::uint32_t{7}), {7, 0, 0, 0}};
  });
  EXPECT_EQ(tables_.GetUint8(ta).error().Message(), "Bad table cell type");
  // Its error is the read's error.
  tables_.RegisterGetDelegate(
      ta, []() -> platform::Result<TableData> { return platform::Fail("sensor not ready"); });
  EXPECT_EQ(tables_.GetUint8(ta).error().Message(), "sensor not ready");
  // A typed read of another type is refused before the delegate is asked.
  EXPECT_EQ(tables_.GetString(ta).error().Message(), "Bad table cell type");
}

TEST_F(TablesAccess, PointsInTimeAreRFC3339Texts) {
  using namespace std::chrono;
  const TableAddr ta{4, 1, 1};
  ASSERT_TRUE(tables_.SetTableData(ta, cp1251("2024-03-07T12:05:30.5+03:00"), ValueType::String)
                  .has_value());
  auto t = tables_.GetTime(ta);
  ASSERT_TRUE(t.has_value()) << Local(t.error().Message());
  EXPECT_EQ(t->Time, sys_days{year{2024} / 3 / 7} + 9h + 5min + 30s + 500ms);
  EXPECT_EQ(t->Offset, 3h);

  ASSERT_TRUE(
      tables_.SetTableData(ta, cp1251("2024-03-07T12:05:30"), ValueType::String).has_value());
  auto noZone = tables_.GetTime(ta);
  ASSERT_FALSE(noZone.has_value());
  EXPECT_EQ(Local(noZone.error().Message()),
            "parsing time \"2024-03-07T12:05:30\" as RFC 3339: bad date-time");
  EXPECT_EQ(tables_.GetTime({3, 1, 1}).error().Message(), "Bad table cell type");
}

TEST_F(TablesAccess, AddressesOfATableOrRowComeFromTheCache) {
  // Zero in the row and field means any. The order of the result is not promised, so it is sorted
  // before comparing.
  auto table100 = tables_.GetTableAddresses({100, 0, 0});
  std::sort(table100.begin(), table100.end());
  kxtypes::tables::TableAddresses want;
  for (int field = 1; field <= 18; ++field) want.push_back({100, 1, field});
  EXPECT_EQ(table100, want);

  // With table and row both zero the whole cache is listed, and the field number 7 does not narrow
  // it. After Init the cache holds one entry for each defined cell.
  EXPECT_EQ(tables_.GetTableAddresses({0, 0, 7}).size(), detail::structure.size());
  // 7 rows of 3 fields make 21. Row 0 exists in this table, but a request cannot select it alone
  // because zero stands for any row.
  EXPECT_EQ(tables_.GetTableAddresses({6, 0, 0}).size(), 21u);  // rows 0 to 6
  // Row 29 of tables 2 (three fields), 3 (two) and 14 (three).
  EXPECT_EQ(tables_.GetTableAddresses({0, 29, 0}).size(), 8u);

  // An untyped read of an address that is no cell and not stored is cached as "no type".
  auto none = tables_.GetTableData({77, 1, 1}, ValueType::Any);
  ASSERT_TRUE(none.has_value());
  // A default TableData is an answer without error, so an untyped read cannot be used to test
  // whether a cell exists.
  EXPECT_EQ(*none, TableData{});
  // The read itself added this entry. It has to come after the comparison of sizes above, which
  // would otherwise be off by one.
  EXPECT_EQ(tables_.GetTableAddresses({77, 0, 0}).size(), 1u);
}

TEST_F(TablesAccess, BeforeInitNoCellExists) {
  // SetUp has already run Init, so both maps are emptied to get back to the state before it: the
  // definitions and the cached values.
  detail::structure.clear();
  detail::tableCache.clear();
  // A cell exists by its definition, so even the write that passes over the read-only flag finds
  // nothing to write to.
  EXPECT_EQ(tables_.GetUint8({3, 1, 1}).error().Message(), "Unknown cell address");
  EXPECT_EQ(tables_.SetROTableData({100, 1, 2}, cp1251("1"), ValueType::String).error().Message(),
            "Unknown cell address");
}

}  // namespace
}  // namespace tables
