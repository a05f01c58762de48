// The dialog over a scripted console: what the real binary cannot be made to meet (a
// dictionary that lacks a parameter's tag or gives it another type), and what the dialog
// refuses, warns about, prints and stores, case by case.
#include "utils/restore_registration/dialog.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "db/cell_store_fixture.h"
#include "fn/tags/report.h"
#include "fn/tags/tags.h"
#include "scripted_console.h"
#include "tables/tables.h"
#include "utils/restore_registration/parameters.h"

namespace utils::restore_registration {
namespace {

using testing::HasSubstr;
using testing::Not;

class DialogUnit : public db::testing::CellStoreTest {
 protected:
  void SetUp() override {
    db::testing::CellStoreTest::SetUp();
    tables::ResetForTests();
    tables::Init();
    // Loading puts back every entry a test changed or removed, in place: the tags a test made
    // before a fresh start still point to their entries.
    fn::tags::Init("3.5.66", false, fn::tags::common::kV1_05);
    report_ = fn::tags::NewTag(1, {fn::tags::NewTag(1018, {std::string("7701234560")}),
                                   fn::tags::NewTag(1062, {std::uint8_t{2}})});
    ASSERT_FALSE(report_->IsError());
  }
  void TearDown() override { db::testing::CellStoreTest::TearDown(); }

  platform::Status run(std::deque<std::string> answers, DialogSettings settings = {.serial = "1"}) {
    console_.lines = std::move(answers);
    return RunDialog(*report_, "9960440300123456", console_, settings);
  }

  // A report that passes every check against kSerial: the user's INN, the registration number
  // whose control digits fit both, and the tax mode; each of `more` replaces the value of its
  // number or is added after them.
  static fn::tags::TagPtr soundReport(const fn::tags::TagList& more = {}) {
    fn::tags::TagList values = {fn::tags::NewTag(1018, {std::string("7701234560  ")}),
                                fn::tags::NewTag(1037, {std::string("0001234567002579")}),
                                fn::tags::NewTag(1062, {std::uint8_t{2}})};
    for (const auto& m : more) {
      auto same = std::find_if(values.begin(), values.end(),
                               [&](const auto& v) { return v->TagID() == m->TagID(); });
      if (same != values.end()) {
        *same = m;
      } else {
        values.push_back(m);
      }
    }
    return fn::tags::NewTag(1, std::vector<fn::tags::TagArg>(values.begin(), values.end()));
  }
  // This register's serial number in the tests that check it.
  static constexpr const char* kSerial = "12345678901234567890";

  // The answers to the 22 parameters in the order the dialog asks them (its own table of
  // parameters): an empty line for each (keep the report's value, or decline the input of a
  // missing one) but for the lines `given` for a tag, then `save` for "Сохранить в БД?".
  static std::deque<std::string> answers(const std::map<int, std::vector<std::string>>& given,
                                         const std::string& save = "y") {
    std::deque<std::string> out;
    std::size_t used = 0;
    for (const auto& p : detail::kParameters) {
      if (!p.Asked()) continue;
      auto it = given.find(p.tag);
      if (it == given.end()) {
        out.push_back("");
      } else {
        out.insert(out.end(), it->second.begin(), it->second.end());
        ++used;
      }
    }
    // A tag the dialog does not ask for would leave the script shorter than the case meant.
    EXPECT_EQ(used, given.size()) << "answers given for a tag that is not asked";
    out.push_back(save);
    return out;
  }

  // A new start for the next case of a table: a new data directory, tables, dictionary and
  // console.
  void fresh() {
    TearDown();
    SetUp();
    console_.lines.clear();
    console_.out.clear();
    console_.err.clear();
  }

  // The number of times `what` occurs in the console's output.
  std::size_t count(const std::string& what) const {
    std::size_t n = 0;
    for (auto at = console_.out.find(what); at != std::string::npos;
         at = console_.out.find(what, at + what.size())) {
      ++n;
    }
    return n;
  }

  fn::tags::TagPtr report_;
  ScriptedConsole console_;
};

TEST_F(DialogUnit, ATagTheDictionaryLacksStopsTheDialog) {
  fn::tags::TagsDescription.erase(1037);
  auto st = run(answers({}));
  ASSERT_FALSE(st.has_value());
  EXPECT_EQ(st.error().Message(), "Тэг 1037 не найден");
}

TEST_F(DialogUnit, AnotherDictionaryTypeStopsTheDialog) {
  fn::tags::detail::SetType(fn::tags::TagsDescription.at(1037), "uint32");
  auto st = run(answers({}));
  ASSERT_FALSE(st.has_value());
  EXPECT_EQ(st.error().Message(), "unused type uint32");
}

TEST_F(DialogUnit, AWorkModeAnswerMustBeANumber) {
  // A text type comes with a text's length.
  fn::tags::detail::SetType(fn::tags::TagsDescription.at(1056), "string");
  fn::tags::TagsDescription.at(1056).Length = 64;
  auto st = run(answers({{1056, {"y", "да"}}}));
  ASSERT_FALSE(st.has_value());
  EXPECT_EQ(st.error().Message(), "Шифрование: ожидалось число uint8, получено string да");
}

TEST_F(DialogUnit, AValueOfTheWrongTypeIsNotSaved) {
  // The tax mode asked as a text cannot go into its uint8 cell.
  fn::tags::detail::SetType(fn::tags::TagsDescription.at(1062), "string");
  fn::tags::TagsDescription.at(1062).Length = 64;
  report_ = fn::tags::NewTag(1, {fn::tags::NewTag(1018, {std::string("7701234560")})});
  auto st = run(answers({{1062, {"y", "пять"}}}, "y"));
  ASSERT_FALSE(st.has_value());
  EXPECT_EQ(st.error().Message(),
            "сохранение в таблице 100: Ошибочный тип uint8-значения: string пять");
  EXPECT_THAT(console_.out, HasSubstr("Вы ввели: [пять]\n"));
  // The save is one unit: field 1, before the failing field 4, is not written either.
  tables::tableGetter t;
  EXPECT_EQ(t.GetString({100, 1, 1}), "");
  EXPECT_FALSE(std::filesystem::exists("data/100_1_1.tbl"));
}

TEST_F(DialogUnit, TextAnswersAreTrimmedAndAWordIsReadForNumbers) {
  auto st = run(answers({{1037, {"y", "  0001234567002579 \t"}},
                         {1062, {"y", " 3 and more"}}},  // the first word counts
                        "Y"));
  ASSERT_TRUE(st.has_value()) << st.error().Message();
  EXPECT_THAT(console_.out, HasSubstr("Вы ввели: [0001234567002579]\n"));
  tables::tableGetter t;
  EXPECT_EQ(t.GetString({100, 1, 3}), "0001234567002579");
  EXPECT_EQ(t.GetUint8({100, 1, 4}), 3);
  EXPECT_EQ(t.GetString({200, 1, 2}), "1");
}

TEST_F(DialogUnit, TextAnswersTheTablesCannotHoldAreAskedAgain) {
  struct Case {
    const char* name;
    int tag;
    std::string prompt;
    std::string bad;
    std::string why;
    std::string good;  // taken after the refusal
    int field;
  };
  const std::string both = "нет в кодировках Windows-1251 (таблицы) и CP866 (ФН)";
  const Case cases[] = {
      {"Japanese", 1048, "Наименование пользователя", "日本語", "символа '日' (U+65E5) " + both,
       "ООО Ромашка", 6},
      {"guillemets the drive lacks", 1048, "Наименование пользователя", "ООО «Ромашка»",
       "символа '«' (U+00AB) нет в кодировке CP866 (ФН)", "ООО \"Ромашка\"", 6},
      {"box drawing the tables lack", 1009, "Адрес расчётов", "ул. ░ д. 1",
       "символа '░' (U+2591) нет в кодировке Windows-1251 (таблицы)", "ул. Мира, д. 1", 7},
      {"a byte that is not UTF-8", 1117, "Адрес эл. почты отправителя чека", "a\xff@b.ru",
       "байт 0xFF не образует символ UTF-8", "a@b.ru", 17},
      {"an INN one digit too long", 1018, "ИНН пользователя", "7701234560123",
       "длина 13 больше допустимой (12)", "770123456012", 1},
      {"a name of 20 MB", 1048, "Наименование пользователя", std::string(20 << 20, 'a'),
       "длина 20971520 больше допустимой (256)", std::string(256, 'a'), 6},
      {"too long and a character", 1036, "Номер терминала", "日" + std::string(20, '1'),
       "длина 21 больше допустимой (20); символа '日' (U+65E5) " + both, std::string(20, '1'), 15},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fresh();
    auto st = run(answers({{c.tag, {"y", c.bad, c.good}}}));
    ASSERT_TRUE(st.has_value()) << st.error().Message();
    EXPECT_THAT(console_.out, HasSubstr(c.prompt + ": Значение не принято: " + c.why + "\n" +
                                        c.prompt + ": Вы ввели: [" + c.good + "]\n"));
    // The refused text is neither echoed nor kept.
    EXPECT_EQ(count("Вы ввели: ["), 1u);
    EXPECT_LT(console_.out.size(), 100000u);
    tables::tableGetter t;
    EXPECT_EQ(t.GetString({100, 1, c.field}), c.good);
    EXPECT_EQ(t.GetString({200, 1, c.field}), c.good);
  }
}

TEST_F(DialogUnit, AModeFlagTakesZeroOrOneOnly) {
  struct Case {
    const char* name;
    int tag;
    std::vector<std::string> lines;  // after "y"
    int refused;                     // "only 0 or 1" lines
    int parseErrors;
    int field;
    int want;
  };
  const Case cases[] = {
      {"2 for encryption", 1056, {"2", "1"}, 1, 0, 5, 1},
      {"-1 for encryption", 1056, {"-1", "1"}, 1, 0, 5, 1},
      {"2 for offline, then 0", 1002, {"2", "0"}, 1, 0, 5, 0},
      {"2 and 127 for the Internet", 1108, {"2", "127", "1"}, 2, 0, 5, 32},
      {"-128 and 300 for excise", 1207, {"-128", "300", "1"}, 1, 1, 18, 1},
      {"2 for the lottery", 1126, {" 2 ", "+1"}, 1, 0, 18, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fresh();
    std::vector<std::string> lines = {"y"};
    lines.insert(lines.end(), c.lines.begin(), c.lines.end());
    auto st = run(answers({{c.tag, lines}}));
    ASSERT_TRUE(st.has_value()) << st.error().Message();
    EXPECT_EQ(count(": Значение не принято: признак принимает только 0 или 1\n"),
              static_cast<std::size_t>(c.refused));
    EXPECT_EQ(count("Ошибка распознавания числа: "), static_cast<std::size_t>(c.parseErrors));
    tables::tableGetter t;
    EXPECT_EQ(t.GetUint8({100, 1, c.field}), c.want);
    EXPECT_EQ(t.GetUint8({200, 1, c.field}), c.want);
    EXPECT_THAT(console_.out, Not(HasSubstr("Внимание")));
  }
}

TEST_F(DialogUnit, ARefusedNumberLeavesTheNextPromptOnItsOwnLine) {
  auto st = run(answers({{1062, {"y", "abc", "3"}}}));
  ASSERT_TRUE(st.has_value()) << st.error().Message();
  EXPECT_THAT(console_.out,
              HasSubstr("Режим налогообложения: Ошибка распознавания числа: strconv.ParseInt: "
                        "parsing \"abc\": invalid syntax\nРежим налогообложения: "));
}

TEST_F(DialogUnit, AnUnrecognisedYesNoAnswerGetsAHint) {
  auto st = run(answers({{1018, {"yes", "да", "n"}}}));
  ASSERT_TRUE(st.has_value()) << st.error().Message();
  const std::string question =
      "Отредактировать значение [1018, ИНН пользователя] [7701234560] [y/N]";
  const std::string hint = "Ответ не распознан: y — да, n или пустая строка — нет\n";
  EXPECT_THAT(console_.out, HasSubstr(question + hint + question + hint + question));
  EXPECT_EQ(count(question), 3u);
  EXPECT_EQ(count(hint), 2u);
}

TEST_F(DialogUnit, FullByteValuesKeepTheirRangeAndUnknownBitsAreWarned) {
  struct Case {
    const char* name;
    int tag;
    std::string answer;
    int field;
    int want;
    std::string warning;  // empty: none
  };
  const Case cases[] = {
      {"-1 is a tax mode of 255", 1062, "-1", 4, 255,
       "Режим налогообложения (тег 1062): значение 255, а значимы только биты 0–5"},
      {"tax mode bit 6", 1062, "64", 4, 64,
       "Режим налогообложения (тег 1062): значение 64, а значимы только биты 0–5"},
      {"every tax system", 1062, "63", 4, 63, ""},
      {"agent bit 7", 1057, "-128", 14, 128,
       "Признак агента (тег 1057): значение 128, а значимы только биты 0–6"},
      {"every kind of agent", 1057, "127", 14, 127, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fresh();
    auto st = run(answers({{c.tag, {"y", c.answer}}}));
    ASSERT_TRUE(st.has_value()) << st.error().Message();
    tables::tableGetter t;
    EXPECT_EQ(t.GetUint8({100, 1, c.field}), c.want);
    if (c.warning.empty()) {
      EXPECT_THAT(console_.out, Not(HasSubstr("значимы только")));
    } else {
      EXPECT_THAT(console_.out, HasSubstr("\nВнимание: " + c.warning + "\n"));
    }
  }
}

TEST_F(DialogUnit, TheReportsOwnValuesAreWarnedAboutAndKeepRefuses) {
  using fn::tags::NewTag;
  struct Case {
    const char* name;
    fn::tags::TagPtr value;
    std::string warning;
  };
  const Case cases[] = {
      {"a flag of 2", NewTag(1056, {std::uint8_t{2}}),
       "Шифрование (тег 1056): значение 2, а признак принимает только 0 или 1"},
      {"a flag of 255", NewTag(1126, {std::uint8_t{255}}),
       "Лотерея (тег 1126): значение 255, а признак принимает только 0 или 1"},
      {"a name too long", NewTag(1048, {std::string(257, 'N')}),
       "Наименование пользователя (тег 1048): длина 257 больше допустимой (256)"},
      {"a character the tables lack", NewTag(1021, {std::string("Иванов ╬")}),
       "Уполномоченная персона (тег 1021): символа '╬' (U+256C) нет в кодировке Windows-1251 "
       "(таблицы)"},
      {"a tax mode beyond its bits", NewTag(1062, {std::uint8_t{0x42}}),
       "Режим налогообложения (тег 1062): значение 66, а значимы только биты 0–5"},
      {"an agent flag beyond its bits", NewTag(1057, {std::uint8_t{0x81}}),
       "Признак агента (тег 1057): значение 129, а значимы только биты 0–6"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.value->IsError());
    {
      SCOPED_TRACE("asked");
      fresh();
      report_ = soundReport({c.value});
      auto st = run(answers({}, "n"), {.serial = kSerial});
      ASSERT_TRUE(st.has_value()) << st.error().Message();
      EXPECT_THAT(console_.out, HasSubstr("\nВнимание: " + c.warning + "\nСохранить в БД? [y/N]"));
      EXPECT_EQ(count("Внимание: "), 1u);
    }
    {
      SCOPED_TRACE("-keep");
      fresh();
      report_ = soundReport({c.value});
      auto st = run({}, {.keep = true, .serial = kSerial});
      ASSERT_FALSE(st.has_value());
      EXPECT_EQ(st.error().Message(), "без вопросов не сохраняю; " + c.warning);
      EXPECT_THAT(console_.out, HasSubstr("\nВнимание: " + c.warning + "\n"));
      EXPECT_NE(tables::tableGetter().GetString({100, 1, 1}).value_or(""), "7701234560  ");
    }
  }
  // The sound report itself passes, so each refusal above is the value's own.
  fresh();
  report_ = soundReport();
  auto st = run({}, {.keep = true, .serial = kSerial});
  ASSERT_TRUE(st.has_value()) << st.error().Message();
  EXPECT_EQ(tables::tableGetter().GetString({100, 1, 1}), "7701234560  ");
}

TEST_F(DialogUnit, AReportsFlagBeyondOneSetsOnlyItsOwnBit) {
  // Warned about, and when saved all the same it does not touch the next flag's bit.
  report_ = soundReport(
      {fn::tags::NewTag(1002, {std::uint8_t{2}}), fn::tags::NewTag(1193, {std::uint8_t{255}})});
  auto st = run(answers({}, "y"), {.serial = kSerial});
  ASSERT_TRUE(st.has_value()) << st.error().Message();
  tables::tableGetter t;
  EXPECT_EQ(t.GetUint8({100, 1, 5}), 2);
  EXPECT_EQ(t.GetUint8({100, 1, 18}), 2);
  EXPECT_THAT(console_.out, HasSubstr("5. Режим работы: 2\n"));
  EXPECT_THAT(console_.out, HasSubstr("18. Расширенный режим работы: 2\n"));
}

// A 1.2 report without the conditions of use 1290 carries no flag but the first three, and no
// agent flags: those keep what table 100 holds, with or without questions, and the dialog says
// so; a flag 1.2 does carry and the report lacks is still missing.
TEST_F(DialogUnit, AFormat12ReportKeepsWhatItDoesNotCarryFromTable100) {
  for (bool keep : {false, true}) {
    SCOPED_TRACE(keep ? "-keep" : "dialog");
    fresh();
    tables::tableSetter set;
    // Encryption and Internet only; gambling; agent flags 4.
    for (const auto& [field, value] : std::map<int, std::uint8_t>{{5, 33}, {18, 2}, {14, 4}}) {
      const std::uint8_t bytes[] = {value};
      ASSERT_TRUE(set.SetROTableData({100, 1, field}, bytes, kxtypes::tables::ValueType::Uint8)
                      .has_value());
    }
    report_ = soundReport();
    auto st =
        run(answers({}, "y"), {.keep = keep, .serial = kSerial, .version = fn::tags::kFormat12});
    ASSERT_TRUE(st.has_value()) << st.error().Message();
    EXPECT_TRUE(console_.out.starts_with("Отчёт о регистрации в формате ФФД 1.2\n"));
    EXPECT_THAT(console_.out,
                HasSubstr("Для использования при расчетах в сети Интернет (тег 1108): в отчёте "
                          "формата ФФД 1.2 его нет, остаётся значение таблицы 100 [1]\n"));
    EXPECT_THAT(console_.out, HasSubstr("Признак агента (тег 1057): в отчёте формата ФФД 1.2 его "
                                        "нет, остаётся значение таблицы 100 [4]\n"));
    EXPECT_THAT(console_.out, Not(HasSubstr("Шифрование (тег 1056): в отчёте формата")));
    tables::tableGetter t;
    for (int table : {100, 200}) {
      SCOPED_TRACE(table);
      EXPECT_EQ(t.GetUint8({table, 1, 5}), 32);  // encryption is missing from the report
      EXPECT_EQ(t.GetUint8({table, 1, 18}), 2);
      EXPECT_EQ(t.GetUint8({table, 1, 14}), 4);
    }
  }
}

TEST_F(DialogUnit, SerialNumbersAreComparedPaddedWithZeros) {
  struct Case {
    const char* name;
    std::string reported;  // 1013
    std::string serial;    // this register's
    bool warned;
  };
  const Case cases[] = {
      {"12 digits against 20", "000000000002", "00000000000000000002", false},
      {"one digit", "2", "00000000000000000002", false},
      {"blanks around", " 000000000002  ", "00000000000000000002", false},
      {"the register's own is short", "00000000000000000002", "000000000002", false},
      {"the same 20", kSerial, kSerial, false},
      {"another number", "000000000003", "00000000000000000002", true},
      {"a digit more on the left", "100000000000000000002", "00000000000000000002", true},
      {"empty", "", "00000000000000000002", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fresh();
    report_ = fn::tags::NewTag(1, {fn::tags::NewTag(1013, {c.reported})});
    auto st = run(answers({}, "n"), {.serial = c.serial});
    ASSERT_TRUE(st.has_value()) << st.error().Message();
    EXPECT_EQ(console_.out.find("ФН зарегистрирован с ККТ заводской номер") != std::string::npos,
              c.warned)
        << console_.out;
  }
}

// The report's values are the drive's: control characters in them are shown escaped and
// stored as they are. A typed answer may hold none (they would reach receipts and the
// printer): it is refused, shown escaped, and asked again.
TEST_F(DialogUnit, ControlCharactersAreShownEscapedAndRefusedWhenTyped) {
  const std::string name = "ООО \x1b[2J\x1b[31mРомашка\r";
  const std::string nameShown = "ООО \\x1b[2J\\x1b[31mРомашка\\r";
  const std::string typed = "Иванов\x07\x1b]0;x\x07";
  report_ = soundReport({fn::tags::NewTag(1048, {name})});
  auto st =
      run(answers({{1021, {"y", typed, std::string("Пет\0ров", 9), "Иванов\tИван", "Иванов"}}}),
          {.serial = kSerial});
  ASSERT_TRUE(st.has_value()) << st.error().Message();
  const std::string& out = console_.out;
  EXPECT_THAT(out, HasSubstr("[1048, Наименование пользователя] [" + nameShown + "] [y/N]"));
  EXPECT_THAT(out, HasSubstr("6. Наименование пользователя: " + nameShown + "\n"));
  EXPECT_THAT(out, HasSubstr("\n6. " + nameShown + "\n"));  // the tables printed back
  for (const char* why : {"'\\a' (U+0007)", "'\\x00' (U+0000)", "'\\t' (U+0009)"}) {
    EXPECT_THAT(out, HasSubstr(std::string("Значение не принято: управляющего символа ") + why +
                               " в значении быть не может\n"));
  }
  EXPECT_THAT(out, HasSubstr("Вы ввели: [Иванов]\n"));
  EXPECT_EQ(out.find_first_of(std::string("\x1b\r\x07\0", 4)), std::string::npos);
  tables::tableGetter t;
  EXPECT_EQ(t.GetString({100, 1, 6}), name);
  EXPECT_EQ(t.GetString({200, 1, 8}), "Иванов");
}

}  // namespace
}  // namespace utils::restore_registration
