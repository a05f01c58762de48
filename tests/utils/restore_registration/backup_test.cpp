// Copies of the registration cells a save replaces: what a copy holds, which copies -undo
// refuses, how copies are named and thinned out, and that the copy is part of the save.
#include "utils/restore_registration/backup.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "db/cell_store_fixture.h"
#include "platform/codepage.h"
#include "tables/tables.h"

namespace utils::restore_registration {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using testing::HasSubstr;
using testing::StartsWith;

// Type 4 keeps its value in StringValue as UTF-8, unlike cell() below, which hands a save
// Windows-1251 bytes.
db::FileData text(const std::string& s) {
  db::FileData d;
  d.ValueType = 4;
  d.StringValue = s;
  return d;
}
// With a value of 0 the encoded file has value_type alone, as the store leaves a zero out.
db::FileData byte(std::uint8_t v) {
  db::FileData d;
  d.ValueType = 1;
  d.Uint8Value = v;
  return d;
}

// Each cell covers something a round trip could lose: trailing blanks, a zero that is not written,
// quotes with markup characters and ESC, and a cell that had no file. The refusal cases below
// address these cells by index, so their order matters: 0 is 100/1/1, 1 is 100/1/4 and 2 is
// 100/1/5.
const Backup kSample{"2026-12-15T18:30:00Z",
                     {{100, 1, text("7701234560  ")},
                      {100, 4, byte(2)},
                      {100, 5, byte(0)},
                      {200, 6, text("ООО \"Ромашка\" <&> \x1b")},
                      {200, 17, std::nullopt}}};

// The copy's text with its check value made right again after `change`, as a copy written by
// someone who knows the check would be.
std::string resealed(const std::function<void(Json&)>& change) {
  Json doc = Json::parse(EncodeBackup(kSample));
  // The check value covers the document without its own key, so the key has to go before the body
  // is dumped.
  doc.erase("crc32");
  change(doc);
  // The sum is taken over the compact dump with the keys in their written order. ordered_json
  // keeps that order; a plain json object would sort the keys and give another sum.
  const std::string body = doc.dump();
  const auto crc = ::crc32(::crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(body.data()),
                           static_cast<uInt>(body.size()));
  // Eight lower-case hex digits, padded with zeros, added as the last key, which is where
  // EncodeBackup puts it too.
  doc["crc32"] = fmt::format("{:08x}", static_cast<std::uint32_t>(crc));
  return doc.dump() + "\n";
}

TEST(Backup, ACopyReadsBackAsItWasWritten) {
  const std::string written = EncodeBackup(kSample);
  EXPECT_THAT(written, StartsWith(R"({"backup":"restore_registration","version":1,)"
                                  R"("created":"2026-12-15T18:30:00Z","cells":[)"
                                  R"({"table":100,"row":1,"field":1,"file":{"value_type":4,)"
                                  R"("string":"7701234560  "}},)"));
  // The cell holds a byte of 0, and no uint8 key is written for it.
  EXPECT_THAT(written, HasSubstr(R"({"table":100,"row":1,"field":5,"file":{"value_type":1}})"));
  // A null file records that the cell had no file at the time, which is different from a file
  // holding an empty or zero value.
  EXPECT_THAT(written, HasSubstr(R"({"table":200,"row":1,"field":17,"file":null})"));
  EXPECT_TRUE(written.ends_with("\"}\n"));
  auto read = DecodeBackup(written);
  ASSERT_TRUE(read.has_value()) << read.error().Message();
  EXPECT_EQ(*read, kSample);
  // White space does not count; the check covers the content.
  auto pretty = DecodeBackup(Json::parse(written).dump(2));
  ASSERT_TRUE(pretty.has_value()) << pretty.error().Message();
  EXPECT_EQ(*pretty, kSample);
}

TEST(Backup, WhatIsNotACopyOrIsDamagedIsRefused) {
  const std::string good = EncodeBackup(kSample);
  std::string flipped = good;
  flipped[flipped.find("7701234560")] = '8';
  struct Case {
    const char* name;
    std::string text;
    std::string error;
  };
  const Case cases[] = {
      {"empty", "", "не резервная копия restore_registration"},
      {"not JSON", "backup", "не резервная копия restore_registration"},
      {"cut short", good.substr(0, good.size() / 2), "не резервная копия restore_registration"},
      {"another program's JSON", R"({"cells":[]})", "не резервная копия restore_registration"},
      {"a list", "[1,2]", "не резервная копия restore_registration"},
      {"a key written twice",
       R"({"backup":"restore_registration","backup":"restore_registration","version":1})",
       "не резервная копия restore_registration"},
      {"another version", resealed([](Json& d) { d["version"] = 2; }),
       "не резервная копия restore_registration: версия не 1"},
      {"one digit changed", flipped, "копия повреждена: контрольная сумма не сходится"},
      {"no check value",
       [&] {
         Json d = Json::parse(good);
         d.erase("crc32");
         return d.dump();
       }(),
       "копия повреждена: нет crc32"},
      {"a cell of table 300", resealed([](Json& d) { d["cells"][0]["table"] = 300; }),
       "ячейка 300/1/1 вне строки 1 таблиц 100 и 200 (поля 1–18)"},
      {"a cell of row 2", resealed([](Json& d) { d["cells"][1]["row"] = 2; }),
       "ячейка 100/2/4 вне строки 1 таблиц 100 и 200 (поля 1–18)"},
      {"field 19", resealed([](Json& d) { d["cells"][1]["field"] = 19; }),
       "ячейка 100/1/19 вне строки 1"},
      {"field 0", resealed([](Json& d) { d["cells"][1]["field"] = 0; }),
       "ячейка 100/1/0 вне строки 1"},
      {"a negative table", resealed([](Json& d) { d["cells"][1]["table"] = -100; }),
       "ячейка -100/1/4 вне строки 1"},
      {"a table beyond int", resealed([](Json& d) { d["cells"][1]["table"] = 4294967396LL; }),
       "копия повреждена: адрес ячейки не число"},
      {"a table as text", resealed([](Json& d) { d["cells"][1]["table"] = "100"; }),
       "копия повреждена: адрес ячейки не число"},
      {"a cell twice", resealed([](Json& d) { d["cells"].push_back(d["cells"][0]); }),
       "ячейка 100/1/1 указана дважды"},
      {"no cells", resealed([](Json& d) { d["cells"] = Json::array(); }),
       "копия повреждена: нет ячеек"},
      {"a value type the store lacks",
       resealed([](Json& d) { d["cells"][1]["file"]["value_type"] = 7; }),
       "копия повреждена: ячейка 100/1/4: bad table value type 7"},
      {"a byte out of range", resealed([](Json& d) { d["cells"][1]["file"]["uint8"] = 300; }),
       "копия повреждена: ячейка 100/1/4: json: cannot unmarshal"},
      {"a zero written out", resealed([](Json& d) { d["cells"][2]["file"]["uint8"] = 0; }),
       "копия повреждена: ячейка 100/1/5: не в том виде, в каком её пишет хранилище"},
      {"a key of another type", resealed([](Json& d) { d["cells"][1]["file"]["uint16"] = 5; }),
       "копия повреждена: ячейка 100/1/4: не в том виде"},
      {"a file that is a number", resealed([](Json& d) { d["cells"][1]["file"] = 5; }),
       "копия повреждена: ячейка 100/1/4: не объект"},
      {"a cell with a key more", resealed([](Json& d) { d["cells"][1]["note"] = "x"; }),
       "копия повреждена: ячейка не в виде {table, row, field, file}"},
      {"a key more", resealed([](Json& d) { d["note"] = "x"; }),
       "копия повреждена: лишний ключ note"},
      {"no time", resealed([](Json& d) { d["created"] = "вчера"; }),
       "копия повреждена: нет времени создания"},
      // Re-written recursively for the check value, such a file would overflow the stack.
      {"a hundred thousand nested brackets",
       R"({"backup":"restore_registration","version":1,"x":)" + std::string(100000, '[') +
           std::string(100000, ']') + "}",
       "не резервная копия restore_registration: JSON nested deeper than 128 levels"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto read = DecodeBackup(c.text);
    ASSERT_FALSE(read.has_value());
    EXPECT_THAT(read.error().Message(), StartsWith(c.error));
  }
}

TEST(Backup, TheNameCarriesTheUTCTimeOfTheSave) {
  using namespace std::chrono;
  const auto at = [](int y, unsigned m, unsigned d, int h, int mi, int s) {
    return sys_days(year(y) / month(m) / day(d)) + hours(h) + minutes(mi) + seconds(s);
  };
  // The fraction is cut off and not rounded: 18:30:00.999 is still named 183000.
  EXPECT_EQ(BackupFileName(at(2026, 12, 15, 18, 30, 0) + milliseconds(999)),
            "registration-20261215T183000Z.json");
  // A sequence number is added as "-2"; without one the name has no suffix.
  EXPECT_EQ(BackupFileName(at(2026, 12, 15, 18, 30, 0), 2), "registration-20261215T183000Z-2.json");
  // Past the 32-bit time_t of the board.
  EXPECT_EQ(BackupFileName(at(2040, 2, 29, 0, 0, 5)), "registration-20400229T000005Z.json");
}

class BackupStore : public db::testing::CellStoreTest {
 protected:
  // The order matters: the tables outlive a single test, so they are emptied first, and Init comes
  // last because a reset after it would undo its work.
  void SetUp() override {
    db::testing::CellStoreTest::SetUp();
    tables::ResetForTests();
    tables::Init();
  }

  std::set<std::string> copies() const {
    std::set<std::string> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(BackupFolder(), ec)) {
      out.insert(e.path().filename().string());
    }
    return out;
  }

  // The row is fixed at 1, the one row a copy accepts.
  static tables::CellWrite cell(int table, int field, const std::string& s) {
    return {{table, 1, field}, platform::EncodeWindows1251(s), tables::ValueType::String};
  }
};

TEST_F(BackupStore, OnlyTheNewestTwentyAreKept) {
  fs::create_directories(BackupFolder());
  std::vector<std::string> names;
  // 23 copies: eleven saves in one second (sequence 10 is newer than 9), then twelve later.
  names.push_back("registration-20260101T000000Z.json");
  for (int s = 2; s <= 11; ++s) {
    names.push_back(fmt::format("registration-20260101T000000Z-{}.json", s));
  }
  for (int m = 1; m <= 12; ++m)
    names.push_back(fmt::format("registration-20260101T00{:02}00Z.json", m));
  const std::vector<std::string> foreign = {"notes.txt", "registration-latest.json",
                                            "registration-20260101T000000Z-01.json"};
  for (const auto& n : names) WriteText(BackupFolder() + "/" + n, "{}");
  for (const auto& n : foreign) WriteText(BackupFolder() + "/" + n, "{}");

  PruneBackups(kBackupsKept);
  std::set<std::string> expected(names.begin() + 3, names.end());
  expected.insert(foreign.begin(), foreign.end());
  EXPECT_EQ(copies(), expected);

  // The copy a save has just written stays whatever its name says, and counts as one kept.
  PruneBackups(3, names[3]);
  expected = {names[3], names[21], names[22]};
  expected.insert(foreign.begin(), foreign.end());
  EXPECT_EQ(copies(), expected);
}

TEST_F(BackupStore, ASaveWritesTheCopyOfWhatItReplaces) {
  ASSERT_TRUE(SaveWithBackup(std::vector{cell(100, 6, "ООО Старое"), cell(100, 7, "Адрес")}));
  const std::string oldName = ReadText("data/100_1_6.tbl");

  const std::vector writes = {cell(100, 6, "ООО Новое"), cell(100, 8, "Иванов")};
  auto path = SaveWithBackup(writes);
  ASSERT_TRUE(path.has_value()) << path.error().Message();
  EXPECT_THAT(Local(*path), StartsWith("data/backup/registration-"));
  EXPECT_EQ(copies().size(), 2u);
  auto copy = DecodeBackup(ReadText(*path));
  ASSERT_TRUE(copy.has_value()) << copy.error().Message();
  ASSERT_EQ(copy->cells.size(), 2u);
  EXPECT_EQ(copy->cells[0], (BackupCell{100, 6, text("ООО Старое")}));
  EXPECT_EQ(copy->cells[1], (BackupCell{100, 8, std::nullopt}));  // no file before
  EXPECT_EQ(db::EncodeFileData(*copy->cells[0].file), oldName);
  EXPECT_EQ(tables::tableGetter().GetString({100, 1, 6}), "ООО Новое");
}

TEST_F(BackupStore, ASaveThatFailsLeavesNoCopy) {
  ASSERT_TRUE(SaveWithBackup(std::vector{cell(100, 6, "ООО Старое")}));
  const auto before = copies();
  fs::create_directories(Path("data/100_1_7.tbl/x"));
  auto path = SaveWithBackup(std::vector{cell(100, 6, "ООО Новое"), cell(100, 7, "Адрес")});
  ASSERT_FALSE(path.has_value());
  EXPECT_EQ(Local(path.error().Message()),
            "копия прежних значений: read data/100_1_7.tbl: is a directory; ни одна ячейка не "
            "изменена");
  EXPECT_EQ(copies(), before);
  // A failure of the save itself (the copy's folder is a plain file) changes no cell either.
  fs::remove_all(Path("data/100_1_7.tbl"));
  fs::remove_all(BackupFolder());
  WriteText(BackupFolder(), "not a folder");
  path = SaveWithBackup(std::vector{cell(100, 6, "ООО Новое"), cell(100, 7, "Адрес")});
  ASSERT_FALSE(path.has_value());
  EXPECT_THAT(path.error().Message(), HasSubstr("ни одна ячейка не изменена"));
  EXPECT_EQ(ReadText("data/100_1_6.tbl"), "{\"value_type\":4,\"string\":\"ООО Старое\"}\n");
  EXPECT_FALSE(fs::exists(Path("data/100_1_7.tbl")));
  EXPECT_EQ(ReadText(BackupFolder()), "not a folder");
}

TEST_F(BackupStore, ACellWithoutAFileInTheCopyGoesBackToItsInitialValue) {
  tables::tableGetter get;
  const std::string initial = "Пользователь не задан";
  ASSERT_TRUE(SaveWithBackup(std::vector{cell(100, 6, "ООО Новое")}));
  ASSERT_TRUE(fs::exists(Path("data/100_1_6.tbl")));

  const std::vector<tables::CellWrite> back = {
      {{100, 1, 6}, {}, tables::ValueType::String, /*remove=*/true}};
  auto path = SaveWithBackup(back);
  ASSERT_TRUE(path.has_value()) << path.error().Message();
  EXPECT_FALSE(fs::exists(Path("data/100_1_6.tbl")));
  EXPECT_EQ(get.GetString({100, 1, 6}), initial);
  // The copy of that save holds the value it removed.
  auto copy = DecodeBackup(ReadText(*path));
  ASSERT_TRUE(copy.has_value());
  EXPECT_EQ(copy->cells.at(0).file, text("ООО Новое"));
}

}  // namespace
}  // namespace utils::restore_registration
