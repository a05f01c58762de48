// Reports as drives in the field write them: identifiers padded with blanks, formats 1.1 and
// 1.2 (the flags as bits of the conditions of use 1290, the reasons of a re-registration as
// bits of 1205, no agent flags under 1.2), and tags no dictionary knows. Each is restored with
// -keep and through the dialog, listed and exported by the real binary against the simulated
// drive.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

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

std::string ffd11() { return ScenarioFile(KX_FFD11_SCENARIO); }
std::string ffd12() { return ScenarioFile(KX_FFD12_SCENARIO); }

// The demo drive whose report carries, after its format version, two tags no dictionary knows.
std::string demoWithUnknownTags() {
  auto j = nlohmann::json::parse(e2e::DemoScenario());
  auto& values = j["archive"]["reports"]["1"];
  values.insert(values.begin() + 2, nlohmann::json::object({{"tag", 4321}, {"string", "что-то"}}));
  values.insert(values.begin() + 3, nlohmann::json::object({{"tag", 4322}, {"bytes", "01 02 03"}}));
  return j.dump();
}

std::string text(const std::string& s) {
  return "{\"value_type\":4,\"string\":" + nlohmann::json(s).dump() + "}\n";
}
std::string byte(int v) {
  return v == 0 ? "{\"value_type\":1}\n"
                : "{\"value_type\":1,\"uint8\":" + std::to_string(v) + "}\n";
}

std::vector<std::string> lines(const std::string& out) {
  std::vector<std::string> v;
  std::size_t at = 0;
  while (at < out.size()) {
    const std::size_t end = out.find('\n', at);
    v.push_back(out.substr(at, end - at));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return v;
}

class FormatsTest : public testing::Test {
 protected:
  void SetUp() override {
    if (e2e::UtilityPath().empty()) GTEST_SKIP() << "utility not built";
  }

  static e2e::RunResult run(std::string scenario, std::vector<std::string> args,
                            std::string stdinText = "",
                            std::map<std::string, std::string> files = {}) {
    return e2e::RunUtility({.scenarioJson = std::move(scenario),
                            .args = std::move(args),
                            .stdinText = std::move(stdinText),
                            .files = std::move(files),
                            .timeout = std::chrono::seconds(60)});
  }
};

// Agent flags an earlier save left in table 100: a 1.2 report carries none, so they stay.
const std::map<std::string, std::string> kAgentFlagsInTable{{"data/100_1_14.tbl", byte(4)}};

// With no question asked, every format restores: the identifiers byte for byte with their
// padding and no warning about their length, the mode bytes from the report's own flags or
// from the bits of 1290, the agent flags of table 100 kept where the format has none.
TEST_F(FormatsTest, KeepRestoresEveryFormat) {
  struct Case {
    const char* name;
    std::string scenario;
    std::vector<std::string> args;
    std::string format;
    int workMode, extWorkMode, agent;
    std::string ofdInn;
  };
  const Case cases[] = {
      // Encryption alone.
      {"1.05", e2e::DemoScenario(), {"-keep"}, "1.05", 1, 0, 0, "7704123450  "},
      // Encryption, strict-reporting forms (1110); excise goods (1207).
      {"1.1", ffd11(), {"-keep"}, "1.1", 1 | 16, 1, 0, "7704123450  "},
      // Encryption; 1290 = bits 2 and 5: strict-reporting forms, Internet only.
      {"1.2 registration",
       ffd12(),
       {"-keep", "-report", "1"},
       "1.2",
       1 | 16 | 32,
       0,
       4,
       "7704123450  "},
      // Encryption; 1290 = bits 5, 6 and 10: Internet only, excise goods, gambling.
      {"1.2 re-registration", ffd12(), {"-keep"}, "1.2", 1 | 32, 1 | 2, 4, "7709876545  "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = run(c.scenario, c.args, "", kAgentFlagsInTable);
    ASSERT_EQ(r.exitStatus, 0) << r.err;
    EXPECT_THAT(r.out, HasSubstr("Отчёт о регистрации в формате ФФД " + c.format + "\n"));
    EXPECT_THAT(r.out, Not(HasSubstr("Внимание")));
    EXPECT_THAT(r.err, Not(HasSubstr("больше допустимой")));
    for (const char* table : {"100", "200"}) {
      SCOPED_TRACE(table);
      const std::string p = std::string("data/") + table + "_1_";
      EXPECT_EQ(r.ReadFile(p + "1.tbl"), text("7701234560  "));
      EXPECT_EQ(r.ReadFile(p + "3.tbl"), text("0001234567002579    "));
      EXPECT_EQ(r.ReadFile(p + "9.tbl"), text(c.ofdInn));
      EXPECT_EQ(r.ReadFile(p + "5.tbl"), byte(c.workMode));
      EXPECT_EQ(r.ReadFile(p + "18.tbl"), byte(c.extWorkMode));
      EXPECT_EQ(r.ReadFile(p + "14.tbl"), byte(c.agent));
    }
  }
}

// Through the dialog, a 1.2 re-registration says its format, where each flag comes from and
// that the agent flags stay as table 100 has them; an answer still changes a flag.
TEST_F(FormatsTest, TheDialogOfA12ReportNamesWhereEachValueComesFrom) {
  // Every value kept but the flag of gambling (1193), the 21st question, answered 0.
  const std::string answers = Lines(20) + "y\n0\n" + Lines(1) + "y\n";
  auto r = run(ffd12(), {}, answers, kAgentFlagsInTable);
  ASSERT_EQ(r.exitStatus, 0) << r.err;
  EXPECT_TRUE(r.out.starts_with("Отчёт о регистрации в формате ФФД 1.2\n")) << r.out;
  EXPECT_THAT(r.out, HasSubstr("  Для использования при расчетах в сети Интернет: бит 5 тега "
                               "1290 (условия применения ККТ)\n"));
  EXPECT_THAT(r.out, HasSubstr("  Азартные игры: бит 10 тега 1290 (условия применения ККТ)\n"));
  EXPECT_THAT(r.out, HasSubstr("Признак агента (тег 1057): в отчёте формата ФФД 1.2 его нет, "
                               "остаётся значение таблицы 100 [4]\n"));
  EXPECT_THAT(r.out, HasSubstr("Отредактировать значение [1193, Азартные игры] [1] [y/N]"));
  EXPECT_THAT(r.out, Not(HasSubstr("Внимание")));
  for (const char* table : {"100", "200"}) {
    SCOPED_TRACE(table);
    const std::string p = std::string("data/") + table + "_1_";
    EXPECT_EQ(r.ReadFile(p + "5.tbl"), byte(1 | 32));
    EXPECT_EQ(r.ReadFile(p + "18.tbl"), byte(1));  // excise goods; gambling answered off
    EXPECT_EQ(r.ReadFile(p + "14.tbl"), byte(4));
  }
}

TEST_F(FormatsTest, ListNamesTheFormatAndTheReasonsOfAChange) {
  auto r = run(ffd12(), {"-list"});
  ASSERT_EQ(r.exitStatus, 0) << r.err;
  EXPECT_THAT(lines(r.out),
              testing::ElementsAre(
                  "1: 2024-03-12 10:15, ФД 1, РН 0001234567002579, ИНН 7701234560, ИНН ОФД "
                  "7704123450, ЗН ККТ 12345678901234567890, ФФД 1.2, регистрация",
                  "2 (последний): 2024-05-06 11:30, ФД 31, РН 0001234567002579, ИНН 7701234560, "
                  "ИНН ОФД 7709876545, ЗН ККТ 12345678901234567890, ФФД 1.2, перерегистрация: "
                  "смена ОФД (бит 1), изменение адреса или места расчётов (бит 3), начало "
                  "расчётов только в сети Интернет (бит 13)"));
  auto r11 = run(ffd11(), {"-list"});
  ASSERT_EQ(r11.exitStatus, 0) << r11.err;
  EXPECT_THAT(r11.out, HasSubstr(", ФФД 1.1, регистрация\n"));
}

TEST_F(FormatsTest, ExportShowsTheFormatsTagsWithTheirNames) {
  auto r = run(ffd12(), {"-export", "-"});
  ASSERT_EQ(r.exitStatus, 0) << r.err;
  const auto j = nlohmann::json::parse(r.out);
  ASSERT_EQ(j["reports"].size(), 2u);
  const auto& registration = j["reports"][0];
  const auto& change = j["reports"][1];
  EXPECT_EQ(registration["format"], "1.2");
  EXPECT_FALSE(registration.contains("changes"));
  EXPECT_EQ(change["format"], "1.2");
  std::vector<int> bits;
  for (const auto& b : change["changes"]) bits.push_back(b["bit"].get<int>());
  EXPECT_EQ(bits, (std::vector<int>{1, 3, 13}));
  EXPECT_EQ(change["changes"][0]["name"], "смена ОФД");

  // The values 1.05 does not know, by tag: 1290 with its named bits, 1274/1275 of the
  // registration, 1205 and the nested totals 1157 of the change.
  const auto byTag = [](const nlohmann::json& report) {
    std::map<int, nlohmann::json> out;
    for (const auto& t : report["format_tags"]) out[t["tag"].get<int>()] = t;
    return out;
  };
  auto first = byTag(registration);
  auto second = byTag(change);
  ASSERT_TRUE(first.contains(1290));
  EXPECT_EQ(first[1290]["value"], 36);
  EXPECT_EQ(first[1290]["bits"],
            nlohmann::json::parse(R"([{"bit":2,"name":"бланки строгой отчётности"},
                                      {"bit":5,"name":"расчёты только в сети Интернет"}])"));
  EXPECT_EQ(first[1274]["value"], "доп. реквизит");
  EXPECT_EQ(first[1275]["value"], "01 02 03");
  ASSERT_TRUE(second.contains(1205));
  EXPECT_EQ(second[1205]["value"], 8202);
  ASSERT_TRUE(second.contains(1157));
  ASSERT_TRUE(second[1157]["tags"].is_array());
  EXPECT_FALSE(second[1157]["tags"].empty());
  EXPECT_FALSE(second.contains(1018));  // a value 1.05 has is not repeated there

  // A 1.05 export names its format and has nothing more.
  auto old = run(e2e::DemoScenario(), {"-export", "-"});
  ASSERT_EQ(old.exitStatus, 0) << old.err;
  const auto oj = nlohmann::json::parse(old.out);
  EXPECT_EQ(oj["reports"][0]["format"], "1.05");
  EXPECT_FALSE(oj["reports"][0].contains("format_tags"));
}

// Tags no dictionary knows are named once in a warning, kept with their bytes in the export,
// and stop nothing: none of the parameters depends on them.
TEST_F(FormatsTest, TagsNoDictionaryKnowsAreNamedAndKept) {
  const std::string warning =
      "отчёт о регистрации 1: тегов нет в словаре, они сохранены как байты и не используются: "
      "4321 (6 байт), 4322 (3 байт)";
  auto keep = run(demoWithUnknownTags(), {"-keep"});
  ASSERT_EQ(keep.exitStatus, 0) << keep.err;
  EXPECT_THAT(keep.err, HasSubstr(warning));
  EXPECT_EQ(keep.err.find("тегов нет в словаре"), keep.err.rfind("тегов нет в словаре"));
  EXPECT_EQ(keep.ReadFile("data/100_1_1.tbl"), text("7701234560  "));

  auto dialog = run(demoWithUnknownTags(), {}, Lines(22) + "y\n");
  ASSERT_EQ(dialog.exitStatus, 0) << dialog.err;
  EXPECT_THAT(dialog.err, HasSubstr(warning));
  EXPECT_EQ(dialog.ReadFile("data/200_1_5.tbl"), byte(1));

  auto exported = run(demoWithUnknownTags(), {"-export", "-"});
  ASSERT_EQ(exported.exitStatus, 0) << exported.err;
  EXPECT_THAT(exported.out, HasSubstr("4322"));
  EXPECT_THAT(exported.out, HasSubstr("010203"));
}

}  // namespace
