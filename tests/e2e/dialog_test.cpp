// The whole job through the real binary: the demo drive's registration report, the operator's
// answers piped on standard input, the cell files checked on disk.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>

#include "e2e/demo_scenario.h"
#include "e2e/harness.h"

namespace {

using e2e::DemoScenario;
using e2e::Lines;
using testing::HasSubstr;
using testing::Not;

// The demo scenario with the registration report's values changed: a tag mapped to null is
// removed, any other JSON object replaces the value's entry.
std::string scenarioWith(const std::map<int, nlohmann::json>& changes) {
  // The order of the report's values is kept, and a tag in `changes` that the report does not hold
  // has no effect: values are replaced or removed, not added.
  auto j = nlohmann::json::parse(DemoScenario());
  auto& values = j["archive"]["reports"]["1"];
  nlohmann::json out = nlohmann::json::array();
  for (auto& v : values) {
    const int tag = v["tag"].get<int>();
    auto it = changes.find(tag);
    if (it == changes.end()) {
      out.push_back(v);
    } else if (!it->second.is_null()) {
      out.push_back(it->second);
    }
  }
  // `values` is a reference into j, so this assignment puts the new list into the scenario that is
  // dumped next.
  values = out;
  return j.dump();
}

class DialogTest : public testing::Test {
 protected:
  void SetUp() override {
    if (e2e::UtilityPath().empty()) GTEST_SKIP() << "utility not built";
  }

  // Only the typed input is required; by default the run gets the demo drive with no options and
  // no files. The exit status is left to the callers, since some of them expect 2.
  e2e::RunResult run(std::string stdinText, std::string scenario = DemoScenario(),
                     std::vector<std::string> args = {},
                     std::map<std::string, std::string> files = {}) {
    return e2e::RunUtility({.scenarioJson = std::move(scenario),
                            .args = std::move(args),
                            .stdinText = std::move(stdinText),
                            .files = std::move(files),
                            .timeout = std::chrono::seconds(60)});
  }

  // The cell files the run left, by name.
  static std::set<std::string> cellFiles(const e2e::RunResult& r) {
    std::set<std::string> names;
    // Iterating over a directory that does not exist would throw, so its absence counts as no
    // cells.
    if (!std::filesystem::exists(r.workDir / "data")) return names;
    for (const auto& e : std::filesystem::directory_iterator(r.workDir / "data")) {
      const std::string name = e.path().filename().string();
      // Matches ".tbl" anywhere in the name, so a leftover such as "x.tbl.1" is included and
      // breaks the comparison with savedFiles().
      if (name.find(".tbl") != std::string::npos) names.insert(name);
    }
    return names;
  }

  static std::string cell(const e2e::RunResult& r, const std::string& name) {
    return r.ReadFile("data/" + name);
  }
  // The cell file of a text; an empty one is left out, as every zero value of a cell file.
  static std::string text(const std::string& s) {
    // dump() adds the quotes and escapes those inside the text, while Cyrillic letters stay as
    // UTF-8.
    if (s.empty()) return "{\"value_type\":4}\n";
    return "{\"value_type\":4,\"string\":" + nlohmann::json(s).dump() + "}\n";
  }
  // The number's form of the same rule: byte(0) is only the type, byte(37) is
  // {"value_type":1,"uint8":37}.
  static std::string byte(int v) {
    return v == 0 ? "{\"value_type\":1}\n"
                  : "{\"value_type\":1,\"uint8\":" + std::to_string(v) + "}\n";
  }
};

// The files a save of both tables writes: table 100 without fields 2 and 16, table 200
// without field 16.
std::set<std::string> savedFiles() {
  // 16 files for table 100 and 17 for table 200, 33 in all. Tests compare the whole set, so a cell
  // file too many fails as well as one too few.
  std::set<std::string> names;
  for (int f = 1; f <= 18; ++f) {
    if (f == 16) continue;
    if (f != 2) names.insert("100_1_" + std::to_string(f) + ".tbl");
    names.insert("200_1_" + std::to_string(f) + ".tbl");
  }
  return names;
}

TEST_F(DialogTest, EmptyAnswersKeepTheReportAndSaveIt) {
  // One empty line for each of the 22 questions, then the answer to the save question. Most tests
  // here build their input on this count, so a new question in the dialog means changing it in all
  // of them.
  auto r = run(Lines(22) + "y\n");
  ASSERT_EQ(r.exitStatus, 0) << r.err;
  EXPECT_EQ(cellFiles(r), savedFiles());
  for (const char* table : {"100", "200"}) {
    SCOPED_TRACE(table);
    const std::string p = std::string(table) + "_1_";
    EXPECT_EQ(cell(r, p + "1.tbl"), text("7701234560  "));
    EXPECT_EQ(cell(r, p + "3.tbl"), text("0001234567002579    "));  // as the drive pads it
    EXPECT_EQ(cell(r, p + "4.tbl"), byte(2));
    EXPECT_EQ(cell(r, p + "5.tbl"), byte(1));  // only encryption
    EXPECT_EQ(cell(r, p + "6.tbl"), text("ООО \"Ромашка\""));
    EXPECT_EQ(cell(r, p + "10.tbl"), text("9960440300123456"));
    EXPECT_EQ(cell(r, p + "11.tbl"), text("771234567859"));
    EXPECT_EQ(cell(r, p + "17.tbl"), text("cheki@romashka.ru"));
    EXPECT_EQ(cell(r, p + "18.tbl"), byte(0));
  }
  // The serial number is checked in table 200 alone, because field 2 of table 100 is not written.
  EXPECT_EQ(cell(r, "200_1_2.tbl"), text("12345678901234567890"));
  // Written out in full, so that the form text() builds is itself checked against a literal, with
  // the quotes escaped.
  EXPECT_EQ(cell(r, "100_1_6.tbl"), "{\"value_type\":4,\"string\":\"ООО \\\"Ромашка\\\"\"}\n");

  // The questions, the summary, the tables.
  EXPECT_THAT(r.out, HasSubstr("Отредактировать значение [1018, ИНН пользователя] [7701234560  ] "
                               "[y/N]"));
  EXPECT_THAT(r.out, HasSubstr("\n10. Номер ФН: 9960440300123456\n"));
  EXPECT_THAT(r.out, HasSubstr("5. Режим работы: 1\n"));
  EXPECT_THAT(r.out, HasSubstr("Сохранить в БД? [y/N]\nСохранение в таблице 100\nСохранение в "
                               "таблице 200\n"));
  // The demo report passes all the checks, so a warning here would mean that a check refuses sound
  // data.
  EXPECT_THAT(r.out, Not(HasSubstr("Внимание")));
  EXPECT_THAT(r.out, HasSubstr("\nРезультат:\n\nТаблица 100\n1. 7701234560  \n2. "
                               "12345678901234567890\n3. 0001234567002579    \n"));
  // Compared with the end of the output: after table 200 nothing more may be printed.
  EXPECT_TRUE(
      r.out.ends_with("\nТаблица 200\n1. 7701234560  \n2. 12345678901234567890\n3. "
                      "0001234567002579    \n4. 2\n5. 1\n6. ООО \"Ромашка\"\n7. г. Москва, "
                      "ул. Тверская, д. 1\n8. Иванов Иван Иванович\n9. 7704123450  \n10. "
                      "9960440300123456\n11. 771234567859\n12. Магазин \"Ромашка\", "
                      "торговый зал\n13. ООО \"ОФД-Сервис\"\n14. 0\n15. 00000001\n16. \n17. "
                      "cheki@romashka.ru\n18. 0\n"))
      << r.out;
  // What changed is said, and the table's old value was shown before the question.
  EXPECT_THAT(r.out, HasSubstr("  в таблице 100 сейчас: [Пользователь не задан]\n"));
  EXPECT_THAT(r.out, HasSubstr("Изменено полей: в таблице 100 — 15, в таблице 200 — "));
}

TEST_F(DialogTest, AnswersChangeTheModesAndNumbers) {
  // 3: tax mode edited with a bad number first; 4-9 the work modes; 20-22 the extended ones.
  std::string in = Lines(2);
  in += "y\n300\nabc\n-1\n";  // 3
  // The first, third and sixth flags are 1, which gives the work mode 1 + 4 + 32 = 37 expected
  // below.
  for (const char* v : {"1", "0", "1", "0", "0", "1"}) in += std::string("y\n") + v + "\n";
  in += Lines(10);  // 10-19
  // The first two of the three flags are set: 1 + 2 = 3 in field 18.
  for (const char* v : {"1", "1", "0"}) in += std::string("y\n") + v + "\n";
  in += "y\n";
  auto r = run(in);
  ASSERT_EQ(r.exitStatus, 0) << r.err;
  // Each refused number on its own line, the question again on the next; the answers come
  // from a pipe, so the run ends each question's line itself.
  EXPECT_THAT(r.out, HasSubstr("Режим налогообложения: \nОшибка распознавания числа: "
                               "strconv.ParseInt: parsing \"300\": value out of range\n"
                               "Режим налогообложения: \nОшибка распознавания числа: "
                               "strconv.ParseInt: parsing \"abc\": invalid syntax\n"
                               "Режим налогообложения: \n"));
  // 300 is refused as out of range, but -1 is accepted and stored in the byte as 255.
  EXPECT_EQ(cell(r, "100_1_4.tbl"), byte(255));
  EXPECT_EQ(cell(r, "100_1_5.tbl"), byte(37));
  EXPECT_EQ(cell(r, "100_1_18.tbl"), byte(3));
  EXPECT_EQ(cell(r, "200_1_5.tbl"), byte(37));
  EXPECT_THAT(r.out, HasSubstr("5. Режим работы: 37\n"));
  EXPECT_THAT(r.out, HasSubstr("18. Расширенный режим работы: 3\n"));
}

TEST_F(DialogTest, MissingValuesAreAskedForAndYesIsNotAnAnswer) {
  auto scenario = scenarioWith({{1117, nullptr}, {1207, nullptr}});
  // "yes" makes the first question come again after a hint; 1117 and 1207 are answered n.
  auto r = run("yes\n" + Lines(18) + "n\nn\n" + Lines(2) + "y\n", scenario);
  ASSERT_EQ(r.exitStatus, 0) << r.err;
  const std::string first =
      "Отредактировать значение [1018, ИНН пользователя] [7701234560  ] [y/N]";
  EXPECT_THAT(r.out, HasSubstr(first + "\nОтвет не распознан: y — да, n или пустая строка — нет\n" +
                               first + "\n"));
  EXPECT_THAT(r.out, HasSubstr("Параметр регистрации [Адрес эл. почты отправителя чека] не "
                               "найден, ввести значение [y/N]"));
  EXPECT_THAT(r.out, HasSubstr("Параметр регистрации [Акцизы] не найден, ввести значение [y/N]"));
  EXPECT_EQ(cell(r, "100_1_17.tbl"), text(""));
  EXPECT_EQ(cell(r, "100_1_18.tbl"), byte(0));
}

// The tables are still printed after a refusal, but with what they held before: field 6 of table
// 100 shows its initial text and table 200 has only the serial number.
TEST_F(DialogTest, DecliningTheSaveWritesNothingAndShowsTheTables) {
  auto r = run(Lines(22) + "n\n");
  ASSERT_EQ(r.exitStatus, 0) << r.err;
  // The run still makes its data directory for the databases; only cell files are looked for.
  EXPECT_TRUE(cellFiles(r).empty());
  EXPECT_THAT(r.out, Not(HasSubstr("Сохранение в таблице")));
  EXPECT_THAT(r.out, HasSubstr("\nРезультат:\n\nТаблица 100\n"));
  EXPECT_THAT(r.out, HasSubstr("6. Пользователь не задан\n"));
  EXPECT_THAT(r.out, HasSubstr("\nТаблица 200\n1. \n2. 12345678901234567890\n"));
}

TEST_F(DialogTest, TheEndOfInputStopsTheRunAndSavesNothing) {
  struct Case {
    const char* name;
    std::string input;
    std::string question;
  };
  // Four empty lines settle four questions, so the input ends at the fifth. In the second case "y"
  // opens the third parameter and its value never comes; in the third the 22 lines leave nothing
  // for the save question.
  const Case cases[] = {
      {"at the fifth question", Lines(4), "Отредактировать значение [1002, Автономный режим] [0]"},
      {"in the middle of a number", Lines(2) + "y\n", "Режим налогообложения"},
      {"at the save question", Lines(22), "Сохранить в БД?"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = run(c.input);
    EXPECT_EQ(r.exitStatus, 2);
    // An end of input must stop the run by itself, not leave it asking until the harness's time is
    // up.
    EXPECT_FALSE(r.timedOut);
    EXPECT_THAT(r.err, HasSubstr("fatal диалог регистрации: нет ответа на вопрос \"" + c.question +
                                 "\": ввод закончился"));
    EXPECT_TRUE(cellFiles(r).empty());
  }
}

TEST_F(DialogTest, ChecksWarnBeforeTheSaveQuestion) {
  // The INN's last digit goes from 0 to 1, which breaks its own control digits and also those of
  // the registration number, computed from the INN. The changed serial number adds the third
  // warning.
  auto scenario = scenarioWith({{1018, {{"tag", 1018}, {"string", "7701234561  "}}},
                                {1013, {{"tag", 1013}, {"string", "00000000000000000042"}}}});
  auto r = run(Lines(22) + "n\n", scenario);
  ASSERT_EQ(r.exitStatus, 0) << r.err;
  // One unbroken text, so the order of the warnings is fixed and nothing may stand between the
  // summary and the save question. The values are shown without the padding spaces they have in
  // the report.
  EXPECT_THAT(r.out,
              HasSubstr("18. Расширенный режим работы: 0\n"
                        "Внимание: ИНН пользователя [7701234561] не проходит проверку "
                        "контрольных цифр\n"
                        "Внимание: регистрационный номер [0001234567002579] не сходится с ИНН "
                        "пользователя [7701234561] и заводским номером ККТ "
                        "[12345678901234567890]\n"
                        "Внимание: ФН зарегистрирован с ККТ заводской номер "
                        "[00000000000000000042], у этой ККТ заводской номер "
                        "[12345678901234567890]\n"
                        "Сохранить в БД? [y/N]"));
}

TEST_F(DialogTest, KeepRestoresWithoutQuestionsOrRefuses) {
  {
    SCOPED_TRACE("the demo report");
    // Standard input is empty, so any question asked would end the run with status 2.
    auto r = run("", DemoScenario(), {"-keep"});
    ASSERT_EQ(r.exitStatus, 0) << r.err;
    EXPECT_EQ(cellFiles(r), savedFiles());
    EXPECT_EQ(cell(r, "100_1_6.tbl"), text("ООО \"Ромашка\""));
    EXPECT_THAT(r.out, Not(HasSubstr("[y/N]")));
    EXPECT_THAT(r.out, HasSubstr("\nТаблица 200\n"));
  }
  struct Case {
    const char* name;
    std::map<int, nlohmann::json> changes;
    std::string reason;
  };
  // In the dialog an operator can judge or correct such values; with -keep there is nobody to ask,
  // so a missing or inconsistent identifying number stops the run before anything is saved.
  const Case refusals[] = {
      {"no registration number", {{1037, nullptr}}, "нет регистрационного номера (тег 1037)"},
      {"control digits",
       {{1037, {{"tag", 1037}, {"string", "0001234567000000"}}}},
       "регистрационный номер [0001234567000000] не сходится"},
      {"no user INN", {{1018, nullptr}}, "нет ИНН пользователя (тег 1018)"},
  };
  for (const auto& c : refusals) {
    SCOPED_TRACE(c.name);
    auto r = run("", scenarioWith(c.changes), {"-keep"});
    EXPECT_EQ(r.exitStatus, 2);
    EXPECT_THAT(r.err, HasSubstr("fatal диалог регистрации: без вопросов не сохраняю; "));
    EXPECT_THAT(r.err, HasSubstr(c.reason));
    EXPECT_TRUE(cellFiles(r).empty());
  }
  // A value the report lacks is listed and taken as empty.
  auto r = run("", scenarioWith({{1117, nullptr}}), {"-keep"});
  // Unlike the registration number and the INN, the e-mail address may be missing: the run notes
  // it on the output and goes on to save.
  ASSERT_EQ(r.exitStatus, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr("Нет в отчёте о регистрации: Адрес эл. почты отправителя чека "
                               "(тег 1117)\n"));
  EXPECT_EQ(cell(r, "100_1_17.tbl"), text(""));
}

TEST_F(DialogTest, AnswersTheTablesCannotHoldAreAskedAgain) {
  std::string in = "y\n7701234560123\n7701234560\n";  // 1018: one digit too many
  in += Lines(2);                                     // 1037, 1062
  in += "y\n2\n-1\n1\n";                              // 1056: only 0 or 1
  in += Lines(5);                                     // 1002 .. 1108
  in += "y\n日本語\nООО Ромашка\n";                   // 1048: not in the code pages
  in += "y\nг. Москва\x1b[2J\n";                      // 1009: an escape sequence,
  in += std::string("г. Мос\0ква\n", 18);             //   a NUL,
  in += "г. Москва\n";                                //   then a plain text
  in += Lines(11) + "y\n";                            // 1021 .. 1126, save
  auto r = run(in);
  ASSERT_EQ(r.exitStatus, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr("ИНН пользователя: \nЗначение не принято: длина 13 больше "
                               "допустимой (12)\nИНН пользователя: \nВы ввели: [7701234560]\n"));
  EXPECT_THAT(r.out, HasSubstr("Шифрование: \nЗначение не принято: признак принимает только 0 "
                               "или 1\nШифрование: \nЗначение не принято: признак принимает "
                               "только 0 или 1\nШифрование: \n"));
  EXPECT_THAT(r.out, HasSubstr("Наименование пользователя: \nЗначение не принято: символа '日' "
                               "(U+65E5) нет в кодировках Windows-1251 (таблицы) и CP866 (ФН)\n"
                               "Наименование пользователя: \nВы ввели: [ООО Ромашка]\n"));
  EXPECT_THAT(r.out, Not(HasSubstr("Вы ввели: [日本語]")));
  EXPECT_THAT(r.out,
              HasSubstr("Адрес расчётов: \nЗначение не принято: управляющего символа "
                        "'\\x1b' (U+001B) в значении быть не может\nАдрес расчётов: \n"
                        "Значение не принято: управляющего символа '\\x00' (U+0000) в "
                        "значении быть не может\nАдрес расчётов: \nВы ввели: [г. Москва]\n"));
  EXPECT_EQ(r.out.find('\x1b'), std::string::npos);
  EXPECT_THAT(r.out, Not(HasSubstr("Внимание")));
  for (const char* table : {"100", "200"}) {
    SCOPED_TRACE(table);
    const std::string p = std::string(table) + "_1_";
    EXPECT_EQ(cell(r, p + "1.tbl"), text("7701234560"));
    EXPECT_EQ(cell(r, p + "5.tbl"), byte(1));  // encryption alone, no other flag
    EXPECT_EQ(cell(r, p + "6.tbl"), text("ООО Ромашка"));
    EXPECT_EQ(cell(r, p + "7.tbl"), text("г. Москва"));
  }
  // No substitution byte anywhere.
  for (const auto& name : cellFiles(r)) {
    EXPECT_THAT(cell(r, name), Not(HasSubstr("\\u001a"))) << name;
  }
}

// The limits put on typed answers also apply to the values the report brings. In the dialog they
// only give a warning and the operator decides, while -keep refuses to save.
TEST_F(DialogTest, TheReportsOwnValuesAreWarnedAboutAndKeepRefuses) {
  struct Case {
    const char* name;
    nlohmann::json value;
    std::string warning;
  };
  // Each value is just past its limit or outside it: a flag of 2, 300 characters where 256 fit,
  // characters Windows-1251 does not have, and 128, which is bit 7 where bits 0 to 6 count.
  const Case cases[] = {
      {"a flag of 2",
       {{"tag", 1056}, {"byte", 2}},
       "Шифрование (тег 1056): значение 2, а признак принимает только 0 или 1"},
      {"a name longer than 256",
       {{"tag", 1048}, {"string", std::string(300, 'N')}},
       "Наименование пользователя (тег 1048): длина 300 больше допустимой (256)"},
      {"box drawing the tables lack",
       {{"tag", 1048}, {"string", "ООО ░▒▓"}},
       "Наименование пользователя (тег 1048): символа '░' (U+2591) нет в кодировке "
       "Windows-1251 (таблицы)"},
      {"an agent flag beyond its bits",
       {{"tag", 1057}, {"byte", 128}},
       "Признак агента (тег 1057): значение 128, а значимы только биты 0–6"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The value's own tag serves as the key, so it replaces the report's entry of that tag.
    const auto scenario = scenarioWith({{c.value["tag"].get<int>(), c.value}});
    {
      auto r = run(Lines(22) + "n\n", scenario);
      ASSERT_EQ(r.exitStatus, 0) << r.err;
      // The warning must stand directly before the save question, which also makes it the last
      // one.
      EXPECT_THAT(r.out, HasSubstr("\nВнимание: " + c.warning + "\nСохранить в БД? [y/N]"));
    }
    {
      auto r = run("", scenario, {"-keep"});
      EXPECT_EQ(r.exitStatus, 2);
      EXPECT_THAT(r.err, HasSubstr("fatal диалог регистрации: без вопросов не сохраняю; " +
                                   c.warning + "\n"));
      EXPECT_TRUE(cellFiles(r).empty());
    }
  }
}

TEST_F(DialogTest, ASerialNumberOfTwelveDigitsIsThisRegisters) {
  // This register's serial number in full, the report's with the leading zeros the drive was
  // sent; the registration number's control digits are computed with the 20-digit form.
  const std::map<std::string, std::string> files = {
      {"serial_number.json", R"({"Serial": "00000000000000000002"})"}};
  // The registration number is replaced together with the serial number, since its control digits
  // depend on it; with the demo's number -keep would refuse for that reason instead.
  const auto sound = scenarioWith({{1013, {{"tag", 1013}, {"string", "000000000002"}}},
                                   {1037, {{"tag", 1037}, {"string", "0001234567000282"}}}});
  auto r = run("", sound, {"-keep"}, files);
  ASSERT_EQ(r.exitStatus, 0) << r.err;
  // 000000000002 and 00000000000000000002 differ only in leading zeros, so they count as the same
  // serial number and no warning is given.
  EXPECT_THAT(r.out, Not(HasSubstr("Внимание")));
  EXPECT_EQ(cellFiles(r), savedFiles());
  // The table gets the register's own 20-digit number, not the short form from the report.
  EXPECT_EQ(cell(r, "200_1_2.tbl"), text("00000000000000000002"));
  EXPECT_EQ(cell(r, "100_1_3.tbl"), text("0001234567000282"));

  // Another register's number still stops -keep.
  const auto foreign = scenarioWith({{1013, {{"tag", 1013}, {"string", "000000000003"}}},
                                     {1037, {{"tag", 1037}, {"string", "0001234567000282"}}}});
  r = run("", foreign, {"-keep"}, files);
  EXPECT_EQ(r.exitStatus, 2);
  EXPECT_THAT(r.err, HasSubstr("ФН зарегистрирован с ККТ заводской номер [000000000003], у этой "
                               "ККТ заводской номер [00000000000000000002]"));
  EXPECT_TRUE(cellFiles(r).empty());
}

// The name holds sequences that would clear the screen and change its colour. They must be
// harmless wherever the name is printed: in the question, in the summary and in the table.
TEST_F(DialogTest, ControlCharactersReachTheTerminalEscaped) {
  const std::string name = "ООО \x1b[2J\x1b[31mРомашка\x1b[0m\r";
  const std::string nameShown = "ООО \\x1b[2J\\x1b[31mРомашка\\x1b[0m\\r";
  auto r = run(Lines(22) + "y\n", scenarioWith({{1048, {{"tag", 1048}, {"string", name}}}}));
  ASSERT_EQ(r.exitStatus, 0) << r.err;
  EXPECT_EQ(r.out.find_first_of("\x1b\r"), std::string::npos);
  EXPECT_THAT(r.out, HasSubstr("[1048, Наименование пользователя] [" + nameShown + "] [y/N]"));
  EXPECT_THAT(r.out, HasSubstr("6. Наименование пользователя: " + nameShown + "\n"));
  EXPECT_THAT(r.out, HasSubstr("\n6. " + nameShown + "\n7. "));
  // Stored as the report gives it.
  for (const char* file : {"100_1_6.tbl", "200_1_6.tbl"}) {
    // With exceptions turned off, a text that is not JSON gives a discarded value, so the test
    // fails with the file's name instead of throwing.
    auto j = nlohmann::json::parse(cell(r, file), nullptr, false);
    ASSERT_FALSE(j.is_discarded()) << file;
    // The escaping is for display only: the cell must give back the original bytes, control
    // characters included.
    EXPECT_EQ(j.value("string", ""), name) << file;
  }
}

}  // namespace

namespace {

// The decoded report is logged once as compact JSON: document 1 with the report's values in
// the drive's order, each with its type and typed value.
TEST_F(DialogTest, TheReportIsLoggedAsOneJSONLine) {
  auto r = run(Lines(22) + "n\n");
  ASSERT_EQ(r.exitStatus, 0) << r.err;
  std::vector<std::string> results;
  std::istringstream err(r.err);
  for (std::string line; std::getline(err, line);) {
    if (auto at = line.find(" debug Result: "); at != std::string::npos) {
      // 15 is the length of " debug Result: ", so what remains of the line is the JSON alone.
      results.push_back(line.substr(at + 15));
    }
  }
  // Exactly one such line is expected, and the test stops otherwise, as the next line takes the
  // first element.
  ASSERT_EQ(results.size(), 1u);
  auto doc = nlohmann::json::parse(results[0]);
  EXPECT_EQ(doc["TagID"], 1);
  EXPECT_EQ(doc["TagType"], "stlv");
  ASSERT_TRUE(doc["Value"].is_array());

  // The order and the values of the scenario's report.
  auto scenario = nlohmann::json::parse(DemoScenario());
  const auto& sent = scenario["archive"]["reports"]["1"];
  // The sizes are compared first, so that the loop below can use one index for both lists.
  ASSERT_EQ(doc["Value"].size(), sent.size());
  for (std::size_t i = 0; i < sent.size(); ++i) {
    EXPECT_EQ(doc["Value"][i]["TagID"], sent[i]["tag"]) << i;
    EXPECT_EQ(doc["Value"][i].size(), 3u) << i;  // TagID, TagType, Value only
  }
  // Gives a copy of the first value with the tag, or a JSON null if there is none, so a missing
  // tag shows as a failed comparison.
  auto find = [&](int tag) {
    for (const auto& v : doc["Value"]) {
      if (v["TagID"] == tag) return v;
    }
    return nlohmann::json();
  };
  EXPECT_EQ(find(1048),
            (nlohmann::json{{"TagID", 1048}, {"TagType", "string"}, {"Value", "ООО \"Ромашка\""}}));
  EXPECT_EQ(find(1209), (nlohmann::json{{"TagID", 1209}, {"TagType", "byte"}, {"Value", 2}}));
  // A time is logged as UTC text, not as a number of seconds.
  EXPECT_EQ(find(1012),
            (nlohmann::json{
                {"TagID", 1012}, {"TagType", "unixtime"}, {"Value", "2024-03-12T10:15:00Z"}}));
  // 31 04 AD 96 DE 4E in Base64.
  EXPECT_EQ(find(1077),
            (nlohmann::json{{"TagID", 1077}, {"TagType", "byte[]"}, {"Value", "MQStlt5O"}}));
  EXPECT_EQ(find(1213), (nlohmann::json{{"TagID", 1213}, {"TagType", "uint16"}, {"Value", 397}}));
}

}  // namespace
