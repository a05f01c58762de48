// -from: a restore from an -export document instead of the drive (a dead drive, a new board).
// An export restored on a fresh data folder gives the cells the restore from the drive gives,
// in every form the export has had, and neither the drive nor its power line is touched.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "e2e/demo_scenario.h"
#include "e2e/harness.h"

namespace {

using e2e::Lines;
using e2e::ScenarioFile;
using testing::HasSubstr;
using testing::Not;

// The export in its first form, as the utility wrote it before the export had a version: no
// marker, no version, no values as the drive sent them, no format keys.
std::string firstForm(const std::string& exported) {
  auto j = nlohmann::ordered_json::parse(exported);
  j.erase("export");
  j.erase("version");
  for (auto& r : j["reports"]) {
    for (const char* key : {"format", "changes", "format_tags", "marked_type", "tlvs"}) {
      r.erase(key);
    }
  }
  return j.dump();
}

class FromExportTest : public testing::Test {
 protected:
  void SetUp() override {
    if (e2e::UtilityPath().empty()) GTEST_SKIP() << "utility not built";
  }

  static e2e::RunResult run(std::string scenario, std::vector<std::string> args,
                            std::map<std::string, std::string> files = {},
                            std::string stdinText = "") {
    return e2e::RunUtility({.scenarioJson = std::move(scenario),
                            .args = std::move(args),
                            .stdinText = std::move(stdinText),
                            .files = std::move(files),
                            .timeout = std::chrono::seconds(60)});
  }
};

TEST_F(FromExportTest, AnExportRestoresTheCellsTheDriveRestores) {
  struct Case {
    const char* name;
    std::string scenario;
    std::vector<std::string> report;  // -report N, when given
    // The first form was only ever written by a utility that read 1.05 reports alone.
    bool firstFormToo = false;
  };
  const Case cases[] = {
      {"1.05, the latest", e2e::DemoScenario(), {}, true},
      {"1.05, a re-registration", ScenarioFile(KX_REGISTRATIONS_SCENARIO), {"-report", "2"}, true},
      {"1.1", ScenarioFile(KX_FFD11_SCENARIO), {}},
      {"1.2, the registration", ScenarioFile(KX_FFD12_SCENARIO), {"-report", "1"}},
      {"1.2, the re-registration", ScenarioFile(KX_FFD12_SCENARIO), {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto exported = run(c.scenario, {"-export", "-"});
    ASSERT_EQ(exported.exitStatus, 0) << exported.err;
    std::vector<std::string> keep{"-keep"};
    keep.insert(keep.end(), c.report.begin(), c.report.end());
    auto fromDrive = run(c.scenario, keep);
    ASSERT_EQ(fromDrive.exitStatus, 0) << fromDrive.err;
    ASSERT_EQ(fromDrive.Cells().size(), 33u);

    std::map<std::string, std::string> forms{{"version 2", exported.out}};
    if (c.firstFormToo) forms["the first form"] = firstForm(exported.out);
    for (const auto& [form, text] : forms) {
      SCOPED_TRACE(form);
      std::vector<std::string> args{"-from", "fleet/export.json"};
      args.insert(args.end(), keep.begin(), keep.end());
      // The drive of this run holds nothing: it is never asked.
      auto fromExport = run("{}", args, {{"fleet/export.json", text}});
      ASSERT_EQ(fromExport.exitStatus, 0) << fromExport.err;
      EXPECT_EQ(fromExport.Cells(), fromDrive.Cells());
      EXPECT_TRUE(fromExport.requests.empty());
      EXPECT_TRUE(fromExport.power.empty());
      EXPECT_THAT(fromExport.out, HasSubstr("Прежние значения сохранены в data/backup/"));
    }
  }
}

// Through the dialog, and from another register's export: warned about before the dialog,
// refused by -keep.
TEST_F(FromExportTest, AnotherRegistersExportIsWarnedAboutAndRefusedWithoutQuestions) {
  auto exported = run(e2e::DemoScenario(), {"-export", "-"});
  ASSERT_EQ(exported.exitStatus, 0) << exported.err;
  auto other = nlohmann::ordered_json::parse(exported.out);
  other["serial"] = "00000000000000000777";
  const std::map<std::string, std::string> files{{"other.json", other.dump()}};

  auto refused = run("{}", {"-from", "other.json", "-keep"}, files);
  EXPECT_EQ(refused.exitStatus, 2);
  EXPECT_THAT(refused.err, HasSubstr("fatal чтение выгрузки other.json: выгрузка сделана на ККТ с "
                                     "заводским номером [00000000000000000777], у этой ККТ "
                                     "заводской номер [12345678901234567890]; без вопросов не "
                                     "сохраняю"));
  EXPECT_TRUE(refused.Cells().empty());

  auto asked = run("{}", {"-from", "other.json"}, files, Lines(22) + "y\n");
  ASSERT_EQ(asked.exitStatus, 0) << asked.err;
  EXPECT_TRUE(
      asked.out.starts_with("Внимание: выгрузка сделана на ККТ с заводским номером "
                            "[00000000000000000777]"))
      << asked.out;
  EXPECT_THAT(asked.out, HasSubstr("Отчёт о регистрации в формате ФФД 1.05\n"));
  EXPECT_EQ(asked.Cells().size(), 33u);
  EXPECT_TRUE(asked.requests.empty());
}

TEST_F(FromExportTest, WhatIsNoExportIsRefusedAndNothingChanges) {
  auto exported = run(e2e::DemoScenario(), {"-export", "-"});
  ASSERT_EQ(exported.exitStatus, 0) << exported.err;
  auto later = nlohmann::ordered_json::parse(exported.out);
  later["version"] = 3;
  auto hostileNumber = nlohmann::ordered_json::parse(exported.out);
  hostileNumber["fn"] = "\x1b[2J" + std::string(300, '9');
  auto cut = nlohmann::ordered_json::parse(exported.out);
  cut["reports"][0]["tlvs"][2]["hex"] = "0";
  struct Case {
    const char* name;
    std::string content;  // written as x.json; empty: a folder of that name
    std::vector<std::string> more;
    std::string error;
  };
  const Case cases[] = {
      {"a folder", "", {}, "не выгрузка restore_registration: не файл"},
      {"a backup copy",
       R"({"backup":"restore_registration","version":1})",
       {},
       "не выгрузка restore_registration"},
      {"a later version", later.dump(), {}, "выгрузка версии 3: читаются версии 1 и 2"},
      // The drive's number goes into field 10 as it stands.
      {"a drive number with an escape sequence",
       hostileNumber.dump(),
       {},
       "выгрузка повреждена: номер ФН [\\x1b[2J999"},
      {"a value's bytes broken",
       cut.dump(),
       {},
       "выгрузка повреждена: отчёт 1: значение 3: байты не в hex"},
      {"a report it does not hold",
       exported.out,
       {"-report", "2"},
       "выбор отчёта о регистрации: в выгрузке нет отчёта 2"},
      {"a hundred thousand nested brackets",
       R"({"fn":"1","serial":"2","reports":)" + std::string(100000, '[') +
           std::string(100000, ']') + "}",
       {},
       "не выгрузка restore_registration: JSON nested deeper than 128 levels"},
  };
  const std::string oldCell = "{\"value_type\":4,\"string\":\"Старое имя\"}\n";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::map<std::string, std::string> files{{"data/100_1_6.tbl", oldCell}};
    files[c.content.empty() ? "x.json/keep" : "x.json"] = c.content;
    std::vector<std::string> args{"-from", "x.json", "-keep"};
    args.insert(args.end(), c.more.begin(), c.more.end());
    auto r = run("{}", args, files, Lines(22) + "y\n");
    EXPECT_EQ(r.exitStatus, 2);
    EXPECT_THAT(r.err, HasSubstr(c.error));
    EXPECT_THAT(r.out, Not(HasSubstr("Сохранение")));
    EXPECT_EQ(r.ReadFile("data/100_1_6.tbl"), oldCell);
    EXPECT_TRUE(r.requests.empty());
    EXPECT_TRUE(r.power.empty());
  }
}

}  // namespace
