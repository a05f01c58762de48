// Every registration of the drive through the real binary: the simulated drive holds the
// first registration and two re-registrations (another user, address and tax mode each time).
// -list and -export read them all and save nothing, -report picks one for the restore, and
// every save leaves a copy of what it replaced that -undo writes back.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/harness.h"
#include "support/build_paths.h"

namespace {

namespace fs = std::filesystem;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;
using testing::StartsWith;

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string registrationsScenario() {
  return readFile(testsupport::FromExecutable(KX_REGISTRATIONS_SCENARIO));
}

// The scenario with `faults` added.
std::string withFaults(const nlohmann::json& faults) {
  auto j = nlohmann::json::parse(registrationsScenario());
  j["faults"] = faults;
  return j.dump();
}

// Report 1 is read with 34 values and the end: the 38th read request is report 2's third value.
const nlohmann::json kReportTwoCutShort = {
    {{"kind", "code"}, {"command", "0x47"}, {"at", 38}, {"code", 3}}};

std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// The cell files and the copies in a data directory, by relative path, with their content
// (the databases and the lock file, which every run touches, left out).
std::map<std::string, std::string> snapshot(const fs::path& dir) {
  std::map<std::string, std::string> out;
  std::error_code ec;
  for (const auto& e : fs::recursive_directory_iterator(dir, ec)) {
    const std::string name = fs::relative(e.path(), dir).string();
    if (e.is_regular_file() && (name.ends_with(".tbl") || name.starts_with("backup/"))) {
      out[name] = readFile(e.path());
    }
  }
  return out;
}

// The cell files only.
std::map<std::string, std::string> cells(const fs::path& dataDir) {
  std::map<std::string, std::string> out;
  for (const auto& [name, content] : snapshot(dataDir)) {
    if (!name.starts_with("backup/")) out[name] = content;
  }
  return out;
}

std::vector<std::string> backups(const fs::path& dataDir) {
  std::vector<std::string> out;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dataDir / "backup", ec)) {
    out.push_back(e.path().filename().string());
  }
  std::sort(out.begin(), out.end());
  return out;
}

class RegistrationsTest : public testing::Test {
 protected:
  void SetUp() override {
    if (e2e::UtilityPath().empty()) GTEST_SKIP() << "utility not built";
  }

  // A run in its own working directory; with `data` the cell directory is that one (shared
  // between runs).
  static e2e::RunResult run(std::vector<std::string> args, std::string stdinText = "",
                            std::string scenario = registrationsScenario(),
                            const fs::path& data = {},
                            std::map<std::string, std::string> files = {}) {
    e2e::RunOptions o{.scenarioJson = std::move(scenario),
                      .args = std::move(args),
                      .stdinText = std::move(stdinText),
                      .files = std::move(files),
                      .timeout = std::chrono::seconds(60)};
    if (!data.empty()) o.links = {{"data", data}};
    return e2e::RunUtility(o);
  }

  // The line in `out` that starts with `prefix`.
  static std::string lineStartingWith(const std::string& out, const std::string& prefix) {
    for (const auto& l : splitLines(out)) {
      if (l.starts_with(prefix)) return l;
    }
    return {};
  }
};

TEST_F(RegistrationsTest, ListShowsEveryReportInOrderAndSavesNothing) {
  auto r = run({"-list"});
  ASSERT_EQ(r.exitStatus, 0) << r.err;
  EXPECT_THAT(
      splitLines(r.out),
      ElementsAre("1: 2024-03-12 10:15, ФД 1, РН 0001234567002579, ИНН 7701234560, ИНН ОФД "
                  "7704123450, ЗН ККТ 12345678901234567890, ФФД 1.05, регистрация",
                  "2: 2024-09-02 12:00, ФД 15, РН 0001234568035038, ИНН 7812345675, ИНН ОФД "
                  "7704123450, ЗН ККТ 12345678901234567890, ФФД 1.05, перерегистрация: изменение "
                  "реквизитов пользователя (3)",
                  "3 (последний): 2025-02-01 09:00, ФД 58, РН 0001234569000228, ИНН "
                  "165512345632, ИНН ОФД 7704123450, ЗН ККТ 12345678901234567890, ФФД 1.05, "
                  "перерегистрация: изменение реквизитов пользователя (3)"));
  EXPECT_TRUE(cells(r.workDir / "data").empty());
  EXPECT_TRUE(backups(r.workDir / "data").empty());
  // The checks of the drive first, then each report opened in turn.
  const auto hex = r.RequestsHex();
  ASSERT_GE(hex.size(), 3u);
  EXPECT_THAT(std::vector(hex.begin(), hex.begin() + 3), ElementsAre("31", "30", "32"));
  std::vector<std::string> opened;
  for (const auto& h : hex) {
    if (h.starts_with("44")) opened.push_back(h);
  }
  EXPECT_THAT(opened, ElementsAre("44 01 FF FF", "44 02 FF FF", "44 03 FF FF"));
  // A progress line per report on standard error.
  for (const char* p : {"info Чтение отчёта о регистрации 1 (1 из 3)",
                        "info Чтение отчёта о регистрации 3 (3 из 3)"}) {
    EXPECT_THAT(r.err, HasSubstr(p));
  }

  // -report limits the list to that report.
  r = run({"-list", "-report", "2"});
  ASSERT_EQ(r.exitStatus, 0) << r.err;
  ASSERT_EQ(splitLines(r.out).size(), 1u);
  EXPECT_THAT(r.out, StartsWith("2: 2024-09-02 12:00, ФД 15, "));
  EXPECT_THAT(r.RequestsHex(), Not(testing::Contains("44 01 FF FF")));
}

TEST_F(RegistrationsTest, AReportThatCannotBeReadGetsItsLineAndTheListFails) {
  auto r = run({"-list"}, "", withFaults(kReportTwoCutShort));
  EXPECT_EQ(r.exitStatus, 2);
  const auto lines = splitLines(r.out);
  ASSERT_EQ(lines.size(), 3u) << r.out;
  EXPECT_THAT(lines[0], StartsWith("1: 2024-03-12 10:15"));
  EXPECT_EQ(lines[1],
            "2: ошибка: отчёт прочитан не полностью: ФН ответил FNError на запрос значения 3 "
            "(прочитано значений: 2)");
  EXPECT_THAT(lines[2], StartsWith("3 (последний): 2025-02-01 09:00"));
  EXPECT_THAT(r.err, HasSubstr("fatal чтение отчётов о регистрации: не прочитано отчётов: 1 из 3"));
}

TEST_F(RegistrationsTest, ReportPicksTheReportToRestore) {
  auto r = run({"-report", "2", "-keep"});
  ASSERT_EQ(r.exitStatus, 0) << r.err;
  const auto c = cells(r.workDir / "data");
  for (const char* table : {"100", "200"}) {
    SCOPED_TRACE(table);
    const std::string p = std::string(table) + "_1_";
    EXPECT_EQ(c.at(p + "1.tbl"), "{\"value_type\":4,\"string\":\"7812345675  \"}\n");
    // As the drive wrote it: 16 digits and 4 blanks.
    EXPECT_EQ(c.at(p + "3.tbl"), "{\"value_type\":4,\"string\":\"0001234568035038    \"}\n");
    EXPECT_EQ(c.at(p + "4.tbl"), "{\"value_type\":1,\"uint8\":1}\n");
    EXPECT_EQ(c.at(p + "6.tbl"), "{\"value_type\":4,\"string\":\"ООО \\\"Лютик\\\"\"}\n");
    EXPECT_EQ(c.at(p + "7.tbl"),
              "{\"value_type\":4,\"string\":\"г. Санкт-Петербург, Невский пр., д. 10\"}\n");
  }
  EXPECT_THAT(r.RequestsHex(), testing::Contains("44 02 FF FF"));
  EXPECT_THAT(r.RequestsHex(), Not(testing::Contains("44 03 FF FF")));

  // The dialog too works on the report named.
  r = run({"-report", "1"}, std::string(22, '\n') + "n\n");
  ASSERT_EQ(r.exitStatus, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr("Отредактировать значение [1018, ИНН пользователя] [7701234560  ]"));
}

TEST_F(RegistrationsTest, AReportTheDriveDoesNotHoldIsRefusedBeforeAnything) {
  for (const auto& args : std::vector<std::vector<std::string>>{{"-report", "4"},
                                                                {"-report", "4", "-keep"},
                                                                {"-report", "4", "-list"},
                                                                {"-report", "4", "-export", "-"}}) {
    SCOPED_TRACE(testing::PrintToString(args));
    auto r = run(args, std::string(22, '\n') + "y\n");
    EXPECT_EQ(r.exitStatus, 2);
    EXPECT_THAT(r.err, HasSubstr("fatal выбор отчёта о регистрации: отчёта 4 нет: в ФН отчётов "
                                 "о регистрации 3"));
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(cells(r.workDir / "data").empty());
    for (const auto& h : r.RequestsHex()) EXPECT_FALSE(h.starts_with("44")) << h;
  }
}

TEST_F(RegistrationsTest, ExportWritesOneJSONDocumentToAFileOrStandardOutput) {
  // The log's "Result" tree of the latest report, for comparison.
  auto dialog = run({}, std::string(22, '\n') + "n\n");
  ASSERT_EQ(dialog.exitStatus, 0) << dialog.err;
  const std::string resultMark = " debug Result: ";
  const auto at = dialog.err.find(resultMark);
  ASSERT_NE(at, std::string::npos);
  const auto from = at + resultMark.size();
  const auto latest =
      nlohmann::json::parse(dialog.err.substr(from, dialog.err.find('\n', from) - from));

  auto toFile = run({"-export", "registrations.json"});
  ASSERT_EQ(toFile.exitStatus, 0) << toFile.err;
  EXPECT_EQ(toFile.out, "");
  auto toStdout = run({"-export", "-"});
  ASSERT_EQ(toStdout.exitStatus, 0) << toStdout.err;
  EXPECT_EQ(toFile.ReadFile("registrations.json"), toStdout.out);

  for (const std::string& text : {toFile.ReadFile("registrations.json"), toStdout.out}) {
    const auto doc = nlohmann::json::parse(text);  // standard output holds the JSON only
    EXPECT_EQ(doc["fn"], "9960440300123456");
    EXPECT_EQ(doc["serial"], "12345678901234567890");
    EXPECT_EQ(doc["expiry"],
              (nlohmann::json{{"date", "2026-08-17"}, {"max_reports", 30}, {"reports", 3}}));
    ASSERT_EQ(doc["reports"].size(), 3u);
    const char* users[] = {"7701234560  ", "7812345675  ", "165512345632"};
    for (int i = 0; i < 3; ++i) {
      SCOPED_TRACE(i + 1);
      const auto& report = doc["reports"][i];
      EXPECT_EQ(report["number"], i + 1);
      EXPECT_EQ(report["document"]["TagID"], 1);
      EXPECT_EQ(report["document"]["Value"].size(), 34u);
      const auto& values = report["document"]["Value"];
      auto user = std::find_if(values.begin(), values.end(),
                               [](const auto& v) { return v["TagID"] == 1018; });
      ASSERT_NE(user, values.end());
      EXPECT_EQ((*user)["Value"], users[i]);
      EXPECT_EQ(report.contains("reasons"), i > 0);
      if (i > 0) {
        EXPECT_EQ(report["reasons"], nlohmann::json::array({3}));
      }
    }
    EXPECT_EQ(doc["reports"][2]["document"], latest);
  }
  EXPECT_TRUE(cells(toFile.workDir / "data").empty());
  // Nothing but the export itself is left beside it.
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(toFile.workDir)) {
    names.insert(e.path().filename().string());
  }
  EXPECT_EQ(names.count("registrations.json"), 1u);
  for (const auto& n : names) EXPECT_THAT(n, Not(StartsWith("registrations.json."))) << n;

  // -report limits the export to that report.
  auto one = run({"-export", "-", "-report", "2"});
  ASSERT_EQ(one.exitStatus, 0) << one.err;
  const auto doc = nlohmann::json::parse(one.out);
  ASSERT_EQ(doc["reports"].size(), 1u);
  EXPECT_EQ(doc["reports"][0]["number"], 2);
}

// An export replaces a regular file or makes a new one; a FIFO (a device alike), reached by
// its name or through a link, and a directory are refused and stay what they were.
TEST_F(RegistrationsTest, AnExportReplacesNothingButARegularFile) {
  e2e::TempDir outside;
  ASSERT_EQ(::mkfifo((outside.Path() / "fifo").c_str(), 0600), 0);
  const std::pair<std::string, fs::file_type> cases[] = {
      {"through-link", fs::file_type::fifo},
      {"folder", fs::file_type::directory},
  };
  for (const auto& [name, type] : cases) {
    SCOPED_TRACE(name);
    e2e::RunOptions o{.scenarioJson = registrationsScenario(),
                      .args = {"-export", name},
                      .files = {{"folder/keep", ""}},
                      .links = {{"through-link", outside.Path() / "fifo"}},
                      .timeout = std::chrono::seconds(60)};
    auto r = e2e::RunUtility(o);
    EXPECT_EQ(r.exitStatus, 2);
    EXPECT_THAT(r.err, HasSubstr("fatal запись выгрузки в " + name + ": replace "));
    EXPECT_THAT(r.err, HasSubstr(": not a regular file"));
    EXPECT_EQ(fs::symlink_status(r.workDir / name).type(),
              name == "through-link" ? fs::file_type::symlink : type);
    EXPECT_EQ(fs::status(r.workDir / name).type(), type);
  }
  EXPECT_EQ(fs::status(outside.Path() / "fifo").type(), fs::file_type::fifo);
}

TEST_F(RegistrationsTest, AnExportWithAReportThatFailsWritesNothing) {
  const std::string old = "{\"an\": \"earlier export\"}\n";
  auto toFile = run({"-export", "registrations.json"}, "", withFaults(kReportTwoCutShort), {},
                    {{"registrations.json", old}});
  EXPECT_EQ(toFile.exitStatus, 2);
  EXPECT_THAT(toFile.err,
              HasSubstr("fatal выгрузка отчётов о регистрации: отчёт о регистрации 2: отчёт "
                        "прочитан не полностью"));
  EXPECT_EQ(toFile.ReadFile("registrations.json"), old);
  // Report 3 is not read once report 2 has failed.
  EXPECT_THAT(toFile.RequestsHex(), Not(testing::Contains("44 03 FF FF")));

  auto toStdout = run({"-export", "-"}, "", withFaults(kReportTwoCutShort));
  EXPECT_EQ(toStdout.exitStatus, 2);
  EXPECT_EQ(toStdout.out, "");
}

TEST_F(RegistrationsTest, UndoPutsBackWhatTheLastSaveReplaced) {
  e2e::TempDir data;
  auto first = run({"-report", "1", "-keep"}, "", registrationsScenario(), data.Path());
  ASSERT_EQ(first.exitStatus, 0) << first.err;
  const auto reportOne = cells(data.Path());
  ASSERT_EQ(reportOne.size(), 33u);
  ASSERT_EQ(backups(data.Path()).size(), 1u);

  auto second = run({"-report", "2", "-keep"}, "", registrationsScenario(), data.Path());
  ASSERT_EQ(second.exitStatus, 0) << second.err;
  ASSERT_NE(cells(data.Path()), reportOne);
  const std::string said = lineStartingWith(second.out, "Прежние значения сохранены в ");
  ASSERT_FALSE(said.empty()) << second.out;
  const std::string copy = said.substr(std::string("Прежние значения сохранены в ").size());
  EXPECT_THAT(copy, testing::MatchesRegex("data/backup/registration-[0-9]{8}T[0-9]{6}Z(-[0-9]+)?"
                                          "\\.json"));
  ASSERT_EQ(backups(data.Path()).size(), 2u);
  const auto reportTwo = cells(data.Path());

  // Declined: nothing changes, the values were shown beside each other.
  auto declined = run({"-undo", copy}, "n\n", registrationsScenario(), data.Path());
  ASSERT_EQ(declined.exitStatus, 0) << declined.err;
  EXPECT_THAT(declined.out,
              HasSubstr("100/1/6: сейчас [ООО \"Лютик\"], в копии [ООО \"Ромашка\"]\n"));
  EXPECT_THAT(declined.out, HasSubstr("Сохранить в БД? [y/N]\n\nРезультат:\n"));
  EXPECT_EQ(cells(data.Path()), reportTwo);
  EXPECT_EQ(backups(data.Path()).size(), 2u);
  // -undo does not talk to the drive.
  EXPECT_TRUE(declined.requests.empty());
  EXPECT_TRUE(declined.power.empty());

  auto undone = run({"-undo", copy, "-keep"}, "", registrationsScenario(), data.Path());
  ASSERT_EQ(undone.exitStatus, 0) << undone.err;
  EXPECT_EQ(cells(data.Path()), reportOne);
  EXPECT_THAT(undone.out, Not(HasSubstr("[y/N]")));
  EXPECT_THAT(undone.out, HasSubstr("\nТаблица 100\n1. 7701234560  \n"));
  // The undo is a save too: its own copy holds report 2's values.
  ASSERT_EQ(backups(data.Path()).size(), 3u);
  auto redone = run({"-undo", lineStartingWith(undone.out, "Прежние значения сохранены в ")
                                  .substr(std::string("Прежние значения сохранены в ").size())},
                    "y\n", registrationsScenario(), data.Path());
  ASSERT_EQ(redone.exitStatus, 0) << redone.err;
  EXPECT_EQ(cells(data.Path()), reportTwo);
}

TEST_F(RegistrationsTest, ACopyThatIsNotOneIsRefusedAndNothingChanges) {
  e2e::TempDir data;
  ASSERT_EQ(run({"-report", "1", "-keep"}, "", registrationsScenario(), data.Path()).exitStatus, 0);
  auto saved = run({"-report", "2", "-keep"}, "", registrationsScenario(), data.Path());
  ASSERT_EQ(saved.exitStatus, 0) << saved.err;
  // The copy of the second save, which holds report 1's values.
  const std::string said = lineStartingWith(saved.out, "Прежние значения сохранены в ");
  ASSERT_FALSE(said.empty()) << saved.out;
  const fs::path copy(said.substr(std::string("Прежние значения сохранены в ").size()));
  const std::string good = readFile(data.Path() / copy.lexically_relative("data"));
  const auto at = good.find("7701234560");
  ASSERT_NE(at, std::string::npos) << good;
  std::string damaged = good;
  damaged[at] = '8';

  struct Case {
    const char* name;
    std::string content;  // written as data/backup/test.json; empty: no such file
    std::string error;
  };
  const Case cases[] = {
      {"a byte changed", damaged, "копия повреждена: контрольная сумма не сходится"},
      {"cut short", good.substr(0, good.size() - 40), "не резервная копия restore_registration"},
      {"another program's file", "{\"cells\":[]}\n", "не резервная копия restore_registration"},
      {"a cell file", "{\"value_type\":4,\"string\":\"x\"}\n",
       "не резервная копия restore_registration"},
      {"no such file", "", "open data/backup/test.json: no such file or directory"},
      {"a file of 2 MB", std::string(2 << 20, ' '),
       "не резервная копия restore_registration: файл больше 1 МБ"},
  };
  const auto before = snapshot(data.Path());
  {
    SCOPED_TRACE("a folder");
    auto r = run({"-undo", "data/backup"}, "y\n", registrationsScenario(), data.Path());
    EXPECT_EQ(r.exitStatus, 2);
    EXPECT_THAT(r.err, HasSubstr("резервная копия data/backup: не резервная копия "
                                 "restore_registration: не файл"));
    EXPECT_EQ(snapshot(data.Path()), before);
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(data.Path() / "backup" / "test.json");
    if (!c.content.empty()) {
      std::ofstream(data.Path() / "backup" / "test.json", std::ios::binary) << c.content;
    }
    auto r = run({"-undo", "data/backup/test.json"}, "y\n", registrationsScenario(), data.Path());
    EXPECT_EQ(r.exitStatus, 2);
    EXPECT_THAT(r.err, HasSubstr("fatal возврат значений из резервной копии: резервная копия "
                                 "data/backup/test.json: " +
                                 c.error));
    EXPECT_THAT(r.out, Not(HasSubstr("Сохранить в БД?")));
    fs::remove(data.Path() / "backup" / "test.json");
    EXPECT_EQ(snapshot(data.Path()), before);
  }
}

// CRC-32 (IEEE, as zlib computes it) of `text`.
std::uint32_t crc32Of(std::string_view text) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char b : text) {
    crc ^= b;
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// The copy `good` with `change` made to it and its check value made right again: what a
// hostile or careless hand can write, and the check value does not catch.
std::string resealed(const std::string& good,
                     const std::function<void(nlohmann::ordered_json&)>& change) {
  auto doc = nlohmann::ordered_json::parse(good);
  change(doc);
  doc.erase("crc32");
  const std::string body =
      doc.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  char hex[9];
  std::snprintf(hex, sizeof hex, "%08x", crc32Of(body));
  doc["crc32"] = hex;
  return doc.dump() + "\n";
}

// A copy whose check value is right is still checked as the dialog checks typed answers: a
// text too long for its tag, a control character, another register's serial number. The
// copy is refused before anything is asked, or (the serial number, asked) warned about; a
// copy nested a hundred thousand deep is no copy, and the run ends with status 2, no crash.
TEST_F(RegistrationsTest, ACopyIsCheckedAsTheDialogChecksAnswers) {
  e2e::TempDir data;
  ASSERT_EQ(run({"-report", "1", "-keep"}, "", registrationsScenario(), data.Path()).exitStatus, 0);
  auto saved = run({"-report", "2", "-keep"}, "", registrationsScenario(), data.Path());
  ASSERT_EQ(saved.exitStatus, 0) << saved.err;
  // The copy of the second save, which holds report 1's values for every cell.
  const std::string said = lineStartingWith(saved.out, "Прежние значения сохранены в ");
  const fs::path copyPath(said.substr(std::string("Прежние значения сохранены в ").size()));
  const std::string good = readFile(data.Path() / copyPath.lexically_relative("data"));
  // Sets the text of cell table/1/field in the copy.
  const auto withText = [&](int table, int field, const std::string& text) {
    return resealed(good, [&](nlohmann::ordered_json& d) {
      for (auto& c : d["cells"]) {
        if (c["table"] == table && c["field"] == field) c["file"]["string"] = text;
      }
    });
  };
  struct Case {
    const char* name;
    std::string content;
    std::vector<std::string> args;
    std::string error;
  };
  const Case cases[] = {
      {"an INN of 300,000 characters",
       withText(100, 1, std::string(300000, '7')),
       {},
       "ячейка 100/1/1 (ИНН пользователя): длина 300000 больше допустимой (12)"},
      {"an escape sequence",
       withText(100, 6, "ООО \x1b[2J\x1b]0;x\x07"),
       {"-keep"},
       "ячейка 100/1/6 (Наименование пользователя): управляющего символа '\\x1b' (U+001B) в "
       "значении быть не может"},
      {"a NUL",
       withText(200, 7, std::string("г. Мос\0ква", 17)),
       {},
       "ячейка 200/1/7 (Адрес расчётов): управляющего символа '\\x00' (U+0000) в значении "
       "быть не может"},
      {"a drive number too long",
       withText(100, 10, "99604403001234567"),
       {},
       "ячейка 100/1/10 (Номер ФН): длина 17 больше допустимой (16)"},
      {"another register's serial number, without questions",
       withText(200, 2, "00000000000000000777"),
       {"-keep"},
       "копия сделана на ККТ с заводским номером [00000000000000000777], у этой ККТ заводской "
       "номер [12345678901234567890]; без вопросов не сохраняю"},
      {"a hundred thousand nested brackets",
       R"({"backup":"restore_registration","version":1,"x":)" + std::string(100000, '[') +
           std::string(100000, ']') + "}\n",
       {},
       "не резервная копия restore_registration: JSON nested deeper than 128 levels"},
  };
  const auto before = snapshot(data.Path());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(data.Path() / "backup" / "test.json", std::ios::binary) << c.content;
    std::vector<std::string> args{"-undo", "data/backup/test.json"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    auto r = run(args, "y\n", registrationsScenario(), data.Path());
    EXPECT_EQ(r.exitStatus, 2);
    EXPECT_THAT(r.err, HasSubstr("fatal возврат значений из резервной копии: резервная копия "
                                 "data/backup/test.json: " +
                                 c.error));
    EXPECT_THAT(r.out, Not(HasSubstr("Сохранить в БД?")));
    fs::remove(data.Path() / "backup" / "test.json");
    EXPECT_EQ(snapshot(data.Path()), before);
  }

  // Asked, another register's copy is warned about before the question; declined, nothing
  // changes.
  std::ofstream(data.Path() / "backup" / "test.json", std::ios::binary) << withText(200, 2, "777");
  auto asked = run({"-undo", "data/backup/test.json"}, "n\n", registrationsScenario(), data.Path());
  EXPECT_EQ(asked.exitStatus, 0) << asked.err;
  EXPECT_THAT(asked.out, HasSubstr("Внимание: копия сделана на ККТ с заводским номером [777], у "
                                   "этой ККТ заводской номер [12345678901234567890]\nСохранить в "
                                   "БД? [y/N]"));
  fs::remove(data.Path() / "backup" / "test.json");
  EXPECT_EQ(snapshot(data.Path()), before);
}

TEST_F(RegistrationsTest, ASaveKeepsTheNewestTwentyCopies) {
  std::map<std::string, std::string> files;
  for (int i = 0; i < 20; ++i) {
    const std::string second = (i < 10 ? "0" : "") + std::to_string(i);
    files["data/backup/registration-20250101T0000" + second + "Z.json"] = "{}";
  }
  auto r = run({"-keep"}, "", registrationsScenario(), {}, files);
  ASSERT_EQ(r.exitStatus, 0) << r.err;
  const auto left = backups(r.workDir / "data");
  ASSERT_EQ(left.size(), 20u);
  EXPECT_EQ(left.front(), "registration-20250101T000001Z.json");  // the oldest one went
  EXPECT_EQ(left[18], "registration-20250101T000019Z.json");
  EXPECT_EQ(left.back().substr(0, 15), "registration-20");
  EXPECT_THAT(r.out, HasSubstr("Прежние значения сохранены в data/backup/" + left.back()));
}

// Twenty copies named ahead of the clock (it once ran ahead and was set right): the copy the
// save writes is older by its name, and still it stays; the oldest of the others goes.
TEST_F(RegistrationsTest, ACopyNamedAheadOfTheClockNeverPushesOutTheNewOne) {
  std::map<std::string, std::string> files;
  for (int i = 0; i < 20; ++i) {
    const std::string second = (i < 10 ? "0" : "") + std::to_string(i);
    files["data/backup/registration-20990101T0000" + second + "Z.json"] = "{}";
  }
  auto r = run({"-keep"}, "", registrationsScenario(), {}, files);
  ASSERT_EQ(r.exitStatus, 0) << r.err;
  const auto left = backups(r.workDir / "data");
  ASSERT_EQ(left.size(), 20u);
  EXPECT_EQ(left.front().substr(0, 15), "registration-20");
  EXPECT_NE(left.front().substr(0, 17), "registration-2099");
  EXPECT_EQ(left[1], "registration-20990101T000001Z.json");  // the oldest of the others went
  EXPECT_EQ(left.back(), "registration-20990101T000019Z.json");
  EXPECT_THAT(r.out, HasSubstr("Прежние значения сохранены в data/backup/" + left.front()));
  EXPECT_TRUE(fs::exists(r.workDir / "data/backup" / left.front()));
}

TEST_F(RegistrationsTest, OptionsThatDoNotGoTogetherOrAreNoOptionsAreUsageErrors) {
  struct Case {
    std::vector<std::string> args;
    std::string problem;
  };
  const Case cases[] = {
      {{"-keep", "-list"}, "-keep does not go with -list or -export"},
      {{"-export", "out.json", "-keep"}, "-keep does not go with -list or -export"},
      {{"-list", "-export", "-"}, "-list and -export do not go together"},
      {{"-undo", "x.json", "-report", "1"},
       "-undo does not go with -list, -export, -report or -from"},
      {{"-undo", "x.json", "-list"}, "-undo does not go with -list, -export, -report or -from"},
      {{"-report", "0"}, "-report takes a report number from 1 to 255: 0"},
      {{"-report", "abc", "-list"}, "-report takes a report number from 1 to 255: abc"},
      {{"-export="}, "empty file name for -export"},
      {{"-undo"}, "flag provided but not defined or missing its value: -undo"},
      // A dash forgotten: the options after the word must not be dropped unsaid.
      {{"-keep", "report", "2"}, "argument that is no option: report"},
      {{"-keep", "--", "-report", "2"}, "argument that is no option: -report"},
      {{"stray", "-undo", "x"}, "argument that is no option: stray"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    auto r = run(c.args);
    EXPECT_EQ(r.exitStatus, 2);
    EXPECT_THAT(r.err, HasSubstr(c.problem));
    EXPECT_THAT(r.err, HasSubstr("Usage of "));
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(r.requests.empty());
    EXPECT_FALSE(fs::exists(r.workDir / "data"));
  }
}

TEST_F(RegistrationsTest, ListAndExportWaitForNoOtherRunOnTheData) {
  // Every mode takes the data directory's lock: the drive is one line for one program.
  e2e::TempDir data;
  auto slow = nlohmann::json::parse(registrationsScenario());
  slow["answer_delay_ms"] = 100;
  e2e::RunResult first;
  std::thread firstRun([&] { first = run({"-list"}, "", slow.dump(), data.Path()); });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(50);
  while (std::chrono::steady_clock::now() < deadline) {
    std::ifstream lock(data.Path() / ".lock");
    std::string pid;
    if (lock >> pid && !pid.empty()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  auto second = run({"-export", "-"}, "", registrationsScenario(), data.Path());
  firstRun.join();
  EXPECT_EQ(second.exitStatus, 2);
  EXPECT_THAT(second.err, HasSubstr("fatal блокировка каталога данных: данные в каталоге data "
                                    "заняты другим запуском"));
  EXPECT_EQ(second.out, "");
  EXPECT_TRUE(second.requests.empty());
  EXPECT_EQ(first.exitStatus, 0) << first.err;
  EXPECT_EQ(splitLines(first.out).size(), 3u);
}

}  // namespace
