// What Init defines and which value each cell starts with, on an empty store and over stored
// cells.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/log.h"
#include "tables_fixture.h"

namespace tables {
namespace {

using kxtypes::tables::TableData;
using kxtypes::tables::Value;
using testing::Bytes;
using testing::cp1251;

using TablesInit = testing::TablesTest;

// Reads `ta` with the getter of the expected value's type.
Value readAs(const tableGetter& g, TableAddr ta, const Value& like) {
  // The expected value picks the getter, so the cell's type is checked along with its content: a
  // uint16 cell expected as uint8 gives an error, not a converted number.
  switch (kxtypes::tables::TypeOf(like)) {
    case ValueType::Uint8:
      if (auto v = g.GetUint8(ta)) return *v;
      break;
    case ValueType::Uint16:
      if (auto v = g.GetUint16(ta)) return *v;
      break;
    case ValueType::Uint32:
      if (auto v = g.GetUint32(ta)) return *v;
      break;
    case ValueType::String:
      if (auto v = g.GetString(ta)) return *v;
      break;
    default:
      break;
  }
  // Any failed read ends here as the empty value, which show() prints as <error>. The comparison
  // then fails with a readable text and the loop goes on to the next cell.
  return Value{};
}

// Turns a value into text for comparing and for the failure message.
std::string show(const Value& v) {
  return std::visit(
      [](const auto& x) -> std::string {
        using T = std::decay_t<decltype(x)>;
        // The empty alternative, which readAs gives for a failed read.
        if constexpr (std::is_same_v<T, std::monostate>) {
          return "<error>";
        } else if constexpr (std::is_same_v<T, std::string>) {
          // The quotes keep a text apart from a number: the string "0" and the number 0 would look
          // alike without them.
          return "\"" + x + "\"";
        } else {
          // to_string takes a uint8 as an int, so 25 prints as 25 and not as a control character.
          return std::to_string(x);
        }
      },
      v);
}

// Covers the starting value of cells from each table and then checks both places where a value
// could have been stored.
TEST_F(TablesInit, InitialValuesOnAnEmptyStoreStayInMemory) {
  Init();
  struct Case {
    TableAddr ta;
    Value want;
  };
  // The integer types are spelled out because they choose the getter. Neighbours can differ in
  // type: row 3 of table 8 holds the text "0", row 4 the number 1.
  const Case cases[] = {
      {{4, 14, 1}, std::string("Добро пожаловать!")},
      {{4, 13, 1}, std::string("Торговый объект №1")},
      {{4, 1, 1}, std::string("")},
      {{18, 1, 1}, std::uint32_t{32000}},
      {{18, 2, 1}, std::uint32_t{86000}},
      {{6, 1, 1}, std::uint16_t{1800}},
      {{6, 0, 1}, std::uint16_t{0}},
      {{6, 6, 3}, std::string("СУММА НДС 10/110")},
      {{3, 1, 1}, std::uint8_t{1}},
      {{3, 15, 1}, std::uint8_t{25}},
      {{3, 21, 2}, std::string("---")},
      {{3, 24, 2}, std::string("Тип штрих-кода (см. док. \"Протокол взаимодействия...\")")},
      {{3, 37, 1}, std::uint8_t{2}},
      {{2, 5, 2}, std::string("КАССИР 5")},
      {{2, 28, 2}, std::string("КАССИР 28")},
      {{2, 28, 3}, std::string("")},
      {{2, 29, 2}, std::string("АДМИНИСТРАТОР")},
      {{2, 30, 2}, std::string("СИСТ.АДМИНИСТРАТОР")},
      {{2, 31, 2}, std::string("СУПЕР-АДМИНИСТРАТОР")},
      {{5, 4, 1}, std::string("ИНЫМ ЭЛ.СРВ-ВОМ.ПЛАТ.")},
      {{5, 7, 1}, std::string("Встречным предоставлением")},
      {{5, 16, 1}, std::string("")},
      {{7, 16, 1}, std::string("ОТДЕЛ 16")},
      {{8, 3, 1}, std::string("0")},
      {{8, 4, 1}, std::uint8_t{1}},
      {{9, 7, 1}, std::string("8.8.4.4")},
      {{10, 1, 1}, std::uint8_t{1}},
      {{11, 2, 2}, std::string("Свободное местов, %")},
      {{15, 3, 2}, std::string("Ставка НДС (0 -- 18, 1 -- 20")},
      {{16, 2, 1}, std::uint8_t{23}},
      {{16, 3, 1}, std::uint8_t{59}},
      {{17, 1, 1}, std::uint8_t{0}},
      {{100, 1, 4}, std::uint8_t{1}},
      {{100, 1, 5}, std::uint8_t{4}},
      {{100, 1, 11}, std::string("987654321")},
      {{100, 1, 12}, std::string("Подземный переход")},
      {{100, 1, 14}, std::uint8_t{15}},
      {{100, 1, 15}, std::string("720760")},
      {{100, 1, 10}, std::string("")},
      {{200, 1, 4}, std::uint8_t{0}},
      {{200, 1, 6}, std::string("")},
      {{200, 1, 14}, std::uint8_t{0}},
      {{101, 1, 1}, std::uint8_t{1}},
      {{101, 2, 1}, std::uint8_t{0}},
      {{250, 1, 1}, std::string("GROUP0")},
      {{250, 1, 8}, std::uint16_t{60}},
      {{255, 1, 3}, std::uint8_t{170}},
      {{255, 2, 1}, std::uint16_t{57005}},
      {{255, 3, 1}, std::uint32_t{3735928559u}},
      {{255, 4, 1}, std::string("РУССКИЕ буквы")},
      // Table 1 describes the tables with its own figures.
      {{1, 1, 2}, std::string("Описание таблиц")},
      {{1, 3, 1}, std::uint32_t{4}},
      {{1, 7, 4}, std::uint32_t{17}},
      {{1, 7, 21}, std::uint8_t{4}},
      {{1, 9, 7}, std::uint8_t{4}},
      {{1, 16, 2}, std::string("Tollium")},
      {{1, 14, 1}, std::uint32_t{14}},
      {{1, 14, 3}, std::uint32_t{457}},
      {{1, 14, 5}, std::uint8_t{2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.ta.TableNo << "," << c.ta.RowNo << "," << c.ta.FieldNo);
    // Comparing texts loses the width of a number, but readAs has already checked that.
    EXPECT_EQ(show(readAs(tables_, c.ta, c.want)), show(c.want));
  }
  // Nothing was written to the store.
  EXPECT_TRUE(CellFiles().empty());
  // Cells can also come from rows in this database, so an empty list of cell files is not enough:
  // the table must have no rows either.
  auto table = db::testing::OpenFile(kTable);
  EXPECT_EQ(db::testing::Query(table, "SELECT count(*) FROM \"table\""),
            (db::testing::Rows{{"0"}}));
}

TEST_F(TablesInit, EveryTableHasItsCells) {
  Init();
  // Cells per table, counted from the tables' layouts: table 1 has 16 rows of 4 fields and
  // their field types (113 cells) plus the 7 of row 14; table 14 has 456 rows of 3 fields.
  const std::map<int, std::size_t> want = {
      {1, 120}, {2, 93}, {3, 74},   {4, 14},  {5, 16},   {6, 21},    {7, 16},  {8, 8},
      {9, 14},  {10, 2}, {11, 4},   {12, 4},  {13, 4},   {14, 1368}, {15, 16}, {16, 12},
      {17, 1},  {18, 6}, {100, 18}, {101, 3}, {200, 18}, {250, 6},   {255, 6},
  };
  // Counted from the definitions and not from the cache, where reads of unknown addresses can add
  // entries.
  std::map<int, std::size_t> got;
  for (const auto& [ta, c] : detail::structure) ++got[ta.TableNo];
  // Comparing whole maps also catches a table that is missing or one too many. Table 14, for
  // example, needs 456 * 3 = 1368 cells.
  EXPECT_EQ(got, want);
  EXPECT_EQ(tables_.GetCellType({100, 1, 18}), ValueType::Uint8);
  EXPECT_EQ(tables_.GetCellType({100, 1, 19}).error().Message(), "Unknown cell address");
  EXPECT_EQ(tables_.GetCellType({6, 0, 1}), ValueType::Uint16);
  // Row 457 is one past the last row of table 14. Table 250 has gaps in its field numbers: 1, 4
  // and 8 exist, 2 does not.
  EXPECT_EQ(tables_.GetCellType({14, 457, 1}).error().Message(), "Unknown cell address");
  EXPECT_EQ(tables_.GetCellType({250, 1, 2}).error().Message(), "Unknown cell address");
}

TEST_F(TablesInit, ReadOnlyFlags) {
  Init();
  struct Case {
    TableAddr ta;
    bool readOnly;
  };
  const Case cases[] = {
      {{100, 1, 2}, true},  {{200, 1, 2}, false}, {{100, 1, 16}, true}, {{200, 1, 16}, false},
      {{100, 1, 10}, true}, {{200, 1, 10}, true}, {{100, 1, 1}, false}, {{2, 29, 1}, false},
      {{2, 30, 1}, false},  {{2, 31, 1}, true},   {{2, 31, 2}, false},  {{2, 1, 1}, false},
      {{3, 11, 1}, true},   {{3, 10, 1}, false},  {{3, 1, 2}, true},    {{15, 3, 1}, true},
      {{15, 5, 1}, false},  {{5, 1, 1}, true},    {{5, 2, 1}, false},   {{5, 5, 1}, true},
      {{5, 8, 1}, true},    {{6, 1, 1}, true},    {{14, 1, 1}, false},  {{14, 456, 3}, false},
      {{1, 14, 1}, true},   {{1, 1, 1}, true},    {{255, 1, 2}, true},  {{255, 1, 1}, false},
      {{17, 1, 1}, false},  {{13, 1, 4}, true},   {{11, 1, 1}, true},   {{12, 1, 1}, true},
      {{101, 3, 1}, true},  {{250, 1, 4}, false}, {{8, 1, 1}, false},   {{8, 1, 2}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.ta.TableNo << "," << c.ta.RowNo << "," << c.ta.FieldNo);
    // Writes the cell's own value back.
    auto current = tables_.GetTableData(c.ta, ValueType::Any);
    ASSERT_TRUE(current.has_value());
    auto st = tables_.SetTableData(c.ta, current->binaryData, current->valueType);
    if (c.readOnly) {
      ASSERT_FALSE(st.has_value());
      EXPECT_EQ(Local(st.error().Message()), "Cell readonly");
    } else {
      EXPECT_TRUE(st.has_value()) << Local(st.error().Message());
    }
    EXPECT_TRUE(tables_.SetROTableData(c.ta, current->binaryData, current->valueType).has_value());
  }
}

// Samples rows from the start, middle and end of table 14 and then walks all of it for rules that
// a sample cannot show.
TEST_F(TablesInit, UnitsOfMeasure) {
  Init();
  struct Row {
    int row;
    std::uint16_t code;
    std::string name;
    std::string shortName;
  };
  // The row is a position and the code is a value of its own: row 286 holds code 796. An insertion
  // in the middle of the list would shift the rows after it and show up here.
  const Row rows[] = {
      {1, 3, "Миллиметр", "ММ"},
      {4, 6, "Метр", "М"},
      {20, 55, "Квадратный метр", "М2"},
      {45, 112, "Литр; кубический дециметр", "Л; ДМ3"},
      {46, 113, "Кубический метр", "М3"},
      {70, 163, "Грамм", "Г"},
      {72, 166, "Килограмм", "КГ"},
      {74, 168, "Тонна; метрическая тонна (1000 кг)", "Т"},
      {176, 356, "Час", "Ч"},
      {248, 642, "Единица", "ЕД"},
      {257, 704, "Набор", "НАБОР"},
      {259, 715, "Пара (2 шт.)", "ПАР"},
      {278, 778, "Упаковка", "УПАК"},
      {286, 796, "Штука", "ШТ"},
      {303, 839, "Комплект", "КОМПЛ"},
      {420, 2551, "Байт в секунд", "БАЙТ/С"},
      {456, 9805, "Доллар за тонну", "ДОЛЛАР ЗА ТОННУ"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.row);
    // The code needs a uint16, as the largest sample, 9805, is beyond a uint8.
    EXPECT_EQ(tables_.GetUint16({14, r.row, 1}), r.code);
    EXPECT_EQ(tables_.GetString({14, r.row, 2}), r.name);
    EXPECT_EQ(tables_.GetString({14, r.row, 3}), r.shortName);
  }
  // Codes ascend, each once; 415 of them below 1000.
  int below1000 = 0;
  // Starting from 0 makes the check below also demand that the first code is above zero.
  std::uint16_t last = 0;
  for (int row = 1; row <= 456; ++row) {
    auto code = tables_.GetUint16({14, row, 1});
    ASSERT_TRUE(code.has_value()) << row;
    // Strictly greater than the one before proves the order and the absence of duplicates in one
    // step.
    EXPECT_GT(*code, last) << "row " << row;
    last = *code;
    // With 456 rows in all, 415 codes below 1000 leave 41 at 1000 or above.
    if (*code < 1000) ++below1000;
    EXPECT_FALSE(tables_.GetString({14, row, 2})->empty()) << row;
  }
  EXPECT_EQ(below1000, 415);
  EXPECT_EQ(tables_.GetUint16({14, 457, 1}).error().Message(), "Unknown cell address");
  // Table 1 keeps a figure of its own here, one more than the last row of table 14, so it cannot
  // serve as the last valid row number.
  EXPECT_EQ(tables_.GetUint32({1, 14, 3}), 457u);
}

// Init copies the configuration into the cells, so settings must be in place before it runs, and
// later changes do not reach the tables.
TEST_F(TablesInit, ConfigurationIsTakenWhenInitRuns) {
  config::Hardware.Printer.Model = "VKP80";
  config::Hardware.Printer.Transport = "rs232";
  config::Hardware.Printer.RS232Port = "/dev/ttyS3";
  config::Hardware.Printer.RS232Speed = 115200;
  config::SerialNumber.Serial = "00000000000000001234";
  config::SerialNumber.INN = "7700000000";
  config::SerialNumber.RegistrationNumber = "0000000001000001";
  config::SuperAdmin.Password = 4242;
  Init();
  // Changed after Init: a cell that referred to the configuration instead of copying it would show
  // this text.
  config::Hardware.Printer.Model = "changed later";
  config::SerialNumber.Serial = "changed later";

  EXPECT_EQ(tables_.GetString({13, 1, 1}), "VKP80");
  EXPECT_EQ(tables_.GetString({13, 1, 2}), "rs232");
  EXPECT_EQ(tables_.GetString({13, 1, 3}), "/dev/ttyS3");
  // 115200 is more than a uint16 can hold, so the speed is a uint32 cell.
  EXPECT_EQ(tables_.GetUint32({13, 1, 4}), 115200u);
  // The password from the configuration becomes field 1 of row 31, the row named for the
  // super-administrator.
  EXPECT_EQ(tables_.GetUint32({2, 31, 1}), 4242u);
  // Both tables take these three fields from the configuration, although other fields of theirs
  // start with different values.
  for (int table : {100, 200}) {
    SCOPED_TRACE(table);
    EXPECT_EQ(tables_.GetString({table, 1, 1}), "7700000000");
    EXPECT_EQ(tables_.GetString({table, 1, 2}), "00000000000000001234");
    EXPECT_EQ(tables_.GetString({table, 1, 3}), "0000000001000001");
  }
}

// Puts stored cells of both kinds, files and database rows, in place before Init: three of a
// matching type, which must win over the initial values, and two of another type, which must not.
TEST_F(TablesInit, StoredValuesOfTheRightTypeWin) {
  // A cell file written before, with another user name; a legacy row for the address.
  WriteText("data/100_1_6.tbl", "{\"value_type\":4,\"string\":\"ООО \\\"Ромашка\\\"\"}\n");
  InsertLegacy("(100, 1, 7, 4, x'e3202ecce8f0ede0ff2c2031')");  // "г .Мирная, 1" in Windows-1251
  // The number is left out of the file, and a missing one reads as 0. The cell's initial value is
  // 1, so the two can be told apart.
  WriteText("data/3_1_1.tbl", "{\"value_type\":1}\n");          // a stored 0
  WriteText("data/3_2_1.tbl", "{\"value_type\":4,\"string\":\"да\"}\n");  // a text in a uint8 cell
  // Little-endian 0x2710, that is 10000. It would fit a uint32, but the type code 2 does not match
  // the cell's and nothing is converted.
  InsertLegacy("(18, 1, 1, 2, x'1027')");  // a uint16 in a uint32 cell
  Init();

  EXPECT_EQ(tables_.GetString({100, 1, 6}), "ООО \"Ромашка\"");
  EXPECT_EQ(tables_.GetString({100, 1, 7}), "г .Мирная, 1");
  // A stored zero counts as a value: it is not mistaken for an absent one and replaced by the
  // initial 1.
  EXPECT_EQ(tables_.GetUint8({3, 1, 1}), 0);
  // Shadowed: the initial value serves, the store keeps what it holds until the next write.
  EXPECT_EQ(tables_.GetUint8({3, 2, 1}), 1);
  // The initial 32000, not the 10000 stored in the row.
  EXPECT_EQ(tables_.GetUint32({18, 1, 1}), 32000u);
  // Init leaves the unsuitable value in the file as it was, without overwriting or deleting it.
  EXPECT_EQ(ReadText("data/3_2_1.tbl"), "{\"value_type\":4,\"string\":\"да\"}\n");
  auto table = db::testing::OpenFile(kTable);
  EXPECT_EQ(db::testing::Query(table, "SELECT hex(value) FROM \"table\" WHERE \"table\" = 18"),
            (db::testing::Rows{{"1027"}}));
  // A value of the wrong type is no fault of the store, so the mode stays as it was. A file that
  // cannot be parsed is another matter, as the next test shows.
  EXPECT_TRUE(state_->ModeChanges().empty());
}

TEST_F(TablesInit, AnUnreadableCellFileGivesTheFatalModeAndTheInitialValue) {
  WriteText("data/100_1_12.tbl", "not json");
  platform::log::Capture log;
  Init();
  EXPECT_TRUE(Logged(log, "info Инициализация таблиц")) << log.Text();
  EXPECT_TRUE(Logged(log, "MSGCODE: 75, Ошибка файловой таблицы [data/100_1_12.tbl]: json: "))
      << log.Text();
  EXPECT_EQ(state_->GetMode(), kxtypes::state::ModeFatal);
  EXPECT_EQ(tables_.GetString({100, 1, 12}), "Подземный переход");
  EXPECT_EQ(ReadText("data/100_1_12.tbl"), "not json");
}

TEST_F(TablesInit, ASecondInitKeepsValuesAndGetDelegatesButDropsSetDelegates) {
  Init();
  ASSERT_TRUE(tables_.SetTableData({4, 1, 1}, cp1251("Скидки!"), ValueType::String).has_value());
  int told = 0;
  tables_.RegisterSetDelegate({4, 1, 1}, [&told](const Value&) { ++told; });
  tables_.RegisterGetDelegate({11, 1, 1}, []() -> platform::Result<TableData> {
    return TableData{ValueType::Uint8, Value(std::uint8_t{55}), {55}};
  });
  std::filesystem::remove(Path("data/4_1_1.tbl"));  // the cache, not the store, keeps the value

  Init();
  EXPECT_EQ(tables_.GetString({4, 1, 1}), "Скидки!");
  EXPECT_EQ(tables_.GetUint8({11, 1, 1}), 55);
  ASSERT_TRUE(tables_.SetTableData({4, 1, 1}, cp1251("Новинки"), ValueType::String).has_value());
  EXPECT_EQ(told, 0);
}

}  // namespace
}  // namespace tables
