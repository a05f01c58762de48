// A restore is whole or nothing, as a service engineer meets it on a bad day: a report cut
// short, empty, holding a value that cannot be decoded or whose length lies, or giving a
// parameter twice, a drive with no report, a save that fails half way, two runs
// on one data directory, a database that cannot be opened. Each stops with status 2 and a text
// that says why, and no cell file changes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>

#include "e2e/demo_scenario.h"
#include "e2e/harness.h"

namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;
using testing::Not;
using Bytes = std::vector<std::uint8_t>;
using e2e::DemoScenario;
using e2e::Lines;

// The demo scenario with its report's values replaced by `values` (when given) and `faults`
// added.
std::string scenario(const nlohmann::json& values, const nlohmann::json& faults = nullptr) {
  auto j = nlohmann::json::parse(DemoScenario());
  if (!values.is_null()) j["archive"]["reports"]["1"] = values;
  if (!faults.is_null()) j["faults"] = faults;
  return j.dump();
}

// The demo report with value number `at` (from 1) replaced.
nlohmann::json demoValuesWith(std::size_t at, nlohmann::json value) {
  auto values = nlohmann::json::parse(DemoScenario())["archive"]["reports"]["1"];
  values[at - 1] = std::move(value);
  return values;
}

// The demo report with `value` added after its last value.
nlohmann::json demoWith(nlohmann::json value) {
  auto values = nlohmann::json::parse(DemoScenario())["archive"]["reports"]["1"];
  values.push_back(std::move(value));
  return values;
}

// A cell of table 100 as an earlier run saved it.
const std::string kOldName = "{\"value_type\":4,\"string\":\"Старое имя\"}\n";

class WholeOrNothingTest : public testing::Test {
 protected:
  void SetUp() override {
    if (e2e::UtilityPath().empty()) GTEST_SKIP() << "utility not built";
  }

  static e2e::RunResult run(e2e::RunOptions o) {
    o.timeout = std::chrono::seconds(60);
    return e2e::RunUtility(o);
  }

  // The names of the cell files (and anything a save could leave) in the run's data
  // directory.
  static std::set<std::string> storeFiles(const e2e::RunResult& r) {
    std::set<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(r.workDir / "data", ec)) {
      const std::string name = e.path().filename().string();
      if (name.find(".tbl") != std::string::npos || name.starts_with("cells.journal")) {
        names.insert(name);
      }
    }
    return names;
  }
};

TEST_F(WholeOrNothingTest, AReportThatIsNotWholeStopsTheRunAndSavesNothing) {
  struct Case {
    const char* name;
    std::string scenario;
    std::vector<std::string> args;
    std::string error;
  };
  const std::string kStep = "fatal чтение отчёта о регистрации 1 из архива ФН: ";
  const Case cases[] = {
      {"a flag sent two bytes long",
       scenario(demoValuesWith(13, {{"tag", 1056}, {"bytes", "01 00"}})),
       {},
       kStep + "значение 13: тег 1056 не декодируется: Tag: 1056, error: Tag 1056 (byte) length "
               "error. Expect 1, got 2"},
      // The user's INN, 12 bytes, under a length field that says otherwise.
      {"a length field shorter than the value",
       scenario(demoValuesWith(7, {{"tag", 1018}, {"string", "7701234560  "}, {"len", 5}})),
       {"-keep"},
       kStep + "значение 7: тег 1018: длина в заголовке 5, а в ответе ФН 12 байт"},
      {"a length field longer than the value",
       scenario(demoValuesWith(7, {{"tag", 1018}, {"string", "7701234560  "}, {"len", 40}})),
       {},
       kStep + "значение 7: тег 1018: длина в заголовке 40, а в ответе ФН 12 байт"},
      {"the user's INN twice with different values",
       scenario(demoWith({{"tag", 1018}, {"string", "7812345675  "}})),
       {"-keep"},
       kStep + "тег 1018 (ИНН пользователя) дважды с разными значениями: [7701234560  ] и "
               "[7812345675  ]"},
      {"a flag twice with different values",
       scenario(demoWith({{"tag", 1056}, {"byte", 0}})),
       {},
       kStep + "тег 1056 (Шифрование) дважды с разными значениями: [1] и [0]"},
      {"code 03 in place of the sixth value",
       scenario(nullptr, {{{"kind", "code"}, {"command", "0x47"}, {"at", 6}, {"code", 3}}}),
       {},
       kStep + "отчёт прочитан не полностью: ФН ответил FNError на запрос значения 6 (прочитано "
               "значений: 5)"},
      {"code 03 in place of the sixth value, without questions",
       scenario(nullptr, {{{"kind", "code"}, {"command", "0x47"}, {"at", 6}, {"code", 3}}}),
       {"-keep"},
       kStep + "отчёт прочитан не полностью: ФН ответил FNError на запрос значения 6"},
      {"an empty report",
       scenario(nlohmann::json::array()),
       {"-keep"},
       kStep + "отчёт пуст: ФН ответил NoData на запрос первого значения"},
      {"a broken check value at the third value",
       scenario(nullptr, {{{"kind", "bad_crc"}, {"command", "0x47"}, {"at", 3}}}),
       {},
       kStep + "GetFromArchiveError: значение 3: CRC error"},
      {"a short answer at the fourth value",
       scenario(nullptr, {{{"kind", "short"}, {"command", "0x47"}, {"at", 4}, {"bytes", 2}}}),
       {},
       kStep + "GetFromArchiveError: значение 4: короткий ответ ["},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = run({.scenarioJson = c.scenario,
                  .args = c.args,
                  .stdinText = Lines(22) + "y\n",
                  .files = {{"data/100_1_6.tbl", kOldName}}});
    EXPECT_EQ(r.exitStatus, 2);
    EXPECT_THAT(r.err, HasSubstr(c.error));
    EXPECT_THAT(r.out, Not(HasSubstr("Сохранить в БД?")));
    EXPECT_EQ(storeFiles(r), std::set<std::string>{"100_1_6.tbl"});
    EXPECT_EQ(r.ReadFile("data/100_1_6.tbl"), kOldName);
  }
}

// The same value twice is no contradiction: the report restores.
TEST_F(WholeOrNothingTest, AValueRepeatedAsItWasIsNoContradiction) {
  auto r = run({.scenarioJson = scenario(demoWith({{"tag", 1018}, {"string", "7701234560  "}})),
                .args = {"-keep"}});
  ASSERT_EQ(r.exitStatus, 0) << r.err;
  EXPECT_EQ(r.ReadFile("data/100_1_1.tbl"), "{\"value_type\":4,\"string\":\"7701234560  \"}\n");
}

// A drive that holds no registration report has nothing to restore, list or export: every
// mode stops before it asks the drive for a report, and nothing is written.
TEST_F(WholeOrNothingTest, ADriveWithNoReportStopsEveryMode) {
  auto j = nlohmann::json::parse(DemoScenario());
  j["expiry"]["reports"] = 0;
  const std::vector<std::vector<std::string>> modes{
      {}, {"-keep"}, {"-list"}, {"-export", "-"}, {"-export", "out.json"}, {"-report", "1"}};
  for (const auto& args : modes) {
    SCOPED_TRACE(testing::PrintToString(args));
    auto r = run({.scenarioJson = j.dump(),
                  .args = args,
                  .stdinText = Lines(22) + "y\n",
                  .files = {{"data/100_1_6.tbl", kOldName}}});
    EXPECT_EQ(r.exitStatus, 2);
    EXPECT_THAT(r.err, HasSubstr("fatal выбор отчёта о регистрации: в ФН 9960440300123456 нет "
                                 "отчётов о регистрации"));
    EXPECT_EQ(r.out, "");
    for (const auto& request : r.RequestsHex()) EXPECT_THAT(request, Not(HasSubstr("44 ")));
    EXPECT_FALSE(fs::exists(r.workDir / "out.json"));
    EXPECT_EQ(storeFiles(r), std::set<std::string>{"100_1_6.tbl"});
    EXPECT_EQ(r.ReadFile("data/100_1_6.tbl"), kOldName);
  }
}

// A save cut off whose journal can be neither finished nor taken back (a directory holds the
// name of its cell): every mode stops before the drive is powered, naming the journal and
// the cause, and the journal stays for the next start.
TEST_F(WholeOrNothingTest, AStoreThatCannotBeRecoveredStopsEveryModeBeforeTheDrive) {
  const std::string journal =
      R"({"cells":[{"file":"100_1_9.tbl","after":"7b2276616c75655f74797065223a342c22737472696e67223a2278227d0a","before":null}]})"
      "\n";
  const std::vector<std::vector<std::string>> modes{
      {}, {"-keep"}, {"-list"}, {"-export", "-"}, {"-undo", "data/backup/x.json"}};
  for (const auto& args : modes) {
    SCOPED_TRACE(testing::PrintToString(args));
    auto r = run({.scenarioJson = DemoScenario(),
                  .args = args,
                  .stdinText = Lines(22) + "y\n",
                  .files = {{"data/cells.journal", journal},
                            {"data/100_1_9.tbl/in-the-way", ""},
                            {"data/100_1_6.tbl", kOldName}}});
    EXPECT_EQ(r.exitStatus, 2);
    EXPECT_THAT(r.err, HasSubstr("fatal восстановление ячеек после прерванного сохранения: "
                                 "data/cells.journal: data/100_1_9.tbl: "));
    EXPECT_TRUE(r.requests.empty());
    EXPECT_TRUE(r.power.empty());
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.ReadFile("data/cells.journal"), journal);
    EXPECT_EQ(r.ReadFile("data/100_1_6.tbl"), kOldName);
  }
}

TEST_F(WholeOrNothingTest, ASaveThatFailsHalfWayChangesNoCell) {
  // Field 7 of table 100 cannot be replaced: its cell file is a directory. Fields 1 to 6 come
  // before it and are put back.
  auto r = run({.scenarioJson = DemoScenario(),
                .stdinText = Lines(22) + "y\n",
                .files = {{"data/100_1_6.tbl", kOldName}, {"data/100_1_7.tbl/keep", ""}}});
  EXPECT_EQ(r.exitStatus, 2);
  EXPECT_THAT(r.err, HasSubstr("fatal диалог регистрации: сохранение в таблицах 100 и 200: "));
  EXPECT_THAT(r.err, HasSubstr("data/100_1_7.tbl: is a directory; ни одна ячейка не изменена"));
  EXPECT_EQ(storeFiles(r), (std::set<std::string>{"100_1_6.tbl", "100_1_7.tbl"}));
  EXPECT_EQ(r.ReadFile("data/100_1_6.tbl"), kOldName);
  EXPECT_THAT(r.out, Not(HasSubstr("Результат")));
}

TEST_F(WholeOrNothingTest, ASecondRunOnTheSameDataStopsAtOnce) {
  e2e::TempDir shared;
  ASSERT_FALSE(shared.Path().empty());
  // The first run is slow to read the report, so that it holds the data while the second one
  // starts.
  auto slow = nlohmann::json::parse(DemoScenario());
  slow["answer_delay_ms"] = 150;
  e2e::RunResult first;
  std::thread firstRun([&] {
    first = run({.scenarioJson = slow.dump(),
                 .stdinText = Lines(22) + "y\n",
                 .links = {{"data", shared.Path()}}});
  });
  // The first run has the lock once its process id is in the lock file.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(50);
  while (std::chrono::steady_clock::now() < deadline) {
    std::ifstream lock(shared.Path() / ".lock");
    std::string pid;
    if (lock >> pid && !pid.empty()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  auto second =
      run({.scenarioJson = DemoScenario(), .args = {"-keep"}, .links = {{"data", shared.Path()}}});
  firstRun.join();

  EXPECT_EQ(second.exitStatus, 2);
  EXPECT_THAT(second.err,
              testing::ContainsRegex("fatal блокировка каталога данных: данные в каталоге data "
                                     "заняты другим запуском \\(pid [0-9]+\\)"));
  EXPECT_TRUE(second.requests.empty());
  EXPECT_TRUE(second.power.empty());

  ASSERT_EQ(first.exitStatus, 0) << first.err;
  EXPECT_THAT(first.out, HasSubstr("Изменено полей"));
  std::ifstream cell(shared.Path() / "100_1_6.tbl");
  std::stringstream content;
  content << cell.rdbuf();
  EXPECT_EQ(content.str(), "{\"value_type\":4,\"string\":\"ООО \\\"Ромашка\\\"\"}\n");
}

TEST_F(WholeOrNothingTest, ADatabaseThatCannotBeOpenedStopsTheRunBeforeTheDrive) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string error;
  };
  const Case cases[] = {
      {"a tables database that is no database",
       {"-table-db", "notes.txt"},
       "fatal открытие базы данных: notes.txt: file is not a database"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = run({.scenarioJson = DemoScenario(),
                  .args = c.args,
                  .stdinText = Lines(22) + "y\n",
                  .files = {{"notes.txt", "not a database, and long enough to be read as one\n"},
                            {"data/100_1_6.tbl", kOldName}}});
    EXPECT_EQ(r.exitStatus, 2);
    EXPECT_THAT(r.err, HasSubstr(c.error));
    EXPECT_TRUE(r.requests.empty());
    EXPECT_TRUE(r.power.empty());
    EXPECT_EQ(r.ReadFile("data/100_1_6.tbl"), kOldName);
  }
}

// The restore neither reads nor writes the documents' database: one that cannot be opened is
// named in a warning, and the restore is done all the same.
TEST_F(WholeOrNothingTest, ADocumentsDatabaseThatCannotBeOpenedDoesNotStopARestore) {
  auto r = run({.scenarioJson = DemoScenario(),
                .args = {"-doc-db", "notes.txt", "-keep"},
                .files = {{"notes.txt", "not a database, and long enough to be read as one\n"}}});
  ASSERT_EQ(r.exitStatus, 0) << r.err;
  EXPECT_THAT(r.err, HasSubstr("warning база документов не открыта, восстановление идёт без "
                               "неё: notes.txt: file is not a database"));
  EXPECT_EQ(r.ReadFile("data/100_1_6.tbl"),
            "{\"value_type\":4,\"string\":\"ООО \\\"Ромашка\\\"\"}\n");
  EXPECT_EQ(r.ReadFile("notes.txt"), "not a database, and long enough to be read as one\n");
}

TEST_F(WholeOrNothingTest, AnEmptyDatabaseNameIsAUsageError) {
  for (const char* arg : {"-doc-db=", "--table-db="}) {
    SCOPED_TRACE(arg);
    auto r = run({.scenarioJson = DemoScenario(), .args = {arg}});
    EXPECT_EQ(r.exitStatus, 2);
    EXPECT_THAT(r.err, HasSubstr("empty file name for -"));
    EXPECT_THAT(r.err, HasSubstr("Usage of "));
    EXPECT_TRUE(r.requests.empty());
    EXPECT_FALSE(fs::exists(r.workDir / "data"));
  }
}

}  // namespace
