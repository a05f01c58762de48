// The dialog over a scripted console: what the real binary cannot be made to meet (a
// dictionary that lacks a parameter's tag or gives it another type), and what the dialog
// prints and stores, case by case.
#include "utils/restore_registration/dialog.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "db/cell_store_fixture.h"
#include "fn/tags/tags.h"
#include "tables/tables.h"

namespace utils::restore_registration {
namespace {

using testing::HasSubstr;

class ScriptedConsole final : public Console {
 public:
  std::deque<std::string> lines;
  std::optional<std::string> ReadLine() override {
    if (lines.empty()) return std::nullopt;
    auto l = lines.front();
    lines.pop_front();
    return l;
  }
  void Write(std::string_view text) override { out += text; }
  void WriteError(std::string_view text) override { err += text; }
  std::string out, err;
};

class DialogUnit : public db::testing::CellStoreTest {
 protected:
  void SetUp() override {
    db::testing::CellStoreTest::SetUp();
    tables::Init();
    fn::tags::TagsDescription.clear();
    fn::tags::Init("3.5.66", false, nullptr, fn::tags::common::kV1_05, nullptr);
    report_ = fn::tags::NewTag(1, {fn::tags::NewTag(1018, {std::string("7701234560")}),
                                   fn::tags::NewTag(1062, {std::uint8_t{2}})});
    ASSERT_FALSE(report_->IsError());
  }
  void TearDown() override {
    fn::tags::TagsDescription.clear();
    db::testing::CellStoreTest::TearDown();
  }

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
                               [&](const auto& v) { return v->TagID == m->TagID; });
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

  // The answers to the 22 parameters in the order they are asked: an empty line for each (keep
  // the report's value, or decline the input of a missing one) but for the lines `given` for a
  // tag, then `save` for "Сохранить в БД?".
  static std::deque<std::string> answers(const std::map<int, std::vector<std::string>>& given,
                                         const std::string& save = "y") {
    static constexpr int kOrder[] = {1018, 1037, 1062, 1056, 1002, 1001, 1109, 1110,
                                     1108, 1048, 1009, 1021, 1017, 1203, 1187, 1046,
                                     1057, 1036, 1117, 1207, 1193, 1126};
    std::deque<std::string> out;
    for (int tag : kOrder) {
      auto it = given.find(tag);
      if (it == given.end()) {
        out.push_back("");
      } else {
        out.insert(out.end(), it->second.begin(), it->second.end());
      }
    }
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
  auto st = run({"", ""});
  ASSERT_FALSE(st.has_value());
  EXPECT_EQ(st.error().Message(), "Тэг 1037 не найден");
}

TEST_F(DialogUnit, AnotherDictionaryTypeStopsTheDialog) {
  fn::tags::TagsDescription.at(1037).TagType = "uint32";
  auto st = run({"", ""});
  ASSERT_FALSE(st.has_value());
  EXPECT_EQ(st.error().Message(), "unused type uint32");
}

TEST_F(DialogUnit, AWorkModeAnswerMustBeANumber) {
  fn::tags::TagsDescription.at(1056).TagType = "string";
  std::deque<std::string> answers(3, "");
  answers.push_back("y");
  answers.push_back("да");
  auto st = run(answers);
  ASSERT_FALSE(st.has_value());
  EXPECT_EQ(st.error().Message(), "Шифрование: ожидалось число uint8, получено string да");
}

TEST_F(DialogUnit, AValueOfTheWrongTypeIsNotSaved) {
  // The tax mode asked as a text cannot go into its uint8 cell.
  fn::tags::TagsDescription.at(1062).TagType = "string";
  report_ = fn::tags::NewTag(1, {fn::tags::NewTag(1018, {std::string("7701234560")})});
  std::deque<std::string> answers(2, "");
  answers.push_back("y");
  answers.push_back("пять");
  for (int i = 0; i < 19; ++i) answers.push_back("");
  answers.push_back("y");
  auto st = run(answers);
  ASSERT_FALSE(st.has_value());
  EXPECT_EQ(st.error().Message(),
            "сохранение в таблице 100: Ошибочный тип uint8-значения: string пять");
  EXPECT_THAT(console_.out, HasSubstr("Вы ввели: [пять]\n"));
  // Field 1 was written before the failing field 4; nothing after it.
  tables::tableGetter t;
  EXPECT_EQ(t.GetString({100, 1, 1}), "7701234560");
  EXPECT_EQ(t.GetString({100, 1, 3}), "");
}

TEST_F(DialogUnit, TextAnswersAreTrimmedAndAWordIsReadForNumbers) {
  std::deque<std::string> answers = {"", "y", "  0001234567002579 \t"};  // 1018, 1037
  answers.push_back("y");
  answers.push_back(" 3 and more");  // 1062: the first word counts
  for (int i = 0; i < 19; ++i) answers.push_back("");
  answers.push_back("Y");
  auto st = run(answers);
  ASSERT_TRUE(st.has_value()) << st.error().Message();
  EXPECT_THAT(console_.out, HasSubstr("Вы ввели: [0001234567002579]\n"));
  tables::tableGetter t;
  EXPECT_EQ(t.GetString({100, 1, 3}), "0001234567002579");
  EXPECT_EQ(t.GetUint8({100, 1, 4}), 3);
  EXPECT_EQ(t.GetString({200, 1, 2}), "1");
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

TEST_F(DialogUnit, ControlCharactersAreShownEscapedAndStoredAsTheyAre) {
  const std::string name = "ООО \x1b[2J\x1b[31mРомашка\r";
  const std::string nameShown = "ООО \\x1b[2J\\x1b[31mРомашка\\r";
  const std::string typed = "Иванов\x07\x1b]0;x\x07";
  const std::string typedShown = "Иванов\\a\\x1b]0;x\\a";
  report_ = soundReport({fn::tags::NewTag(1048, {name})});
  auto st = run(answers({{1021, {"y", typed}}}), {.serial = kSerial});
  ASSERT_TRUE(st.has_value()) << st.error().Message();
  const std::string& out = console_.out;
  EXPECT_THAT(out, HasSubstr("[1048, Наименование пользователя] [" + nameShown + "] [y/N]"));
  EXPECT_THAT(out, HasSubstr("Вы ввели: [" + typedShown + "]\n"));
  EXPECT_THAT(out, HasSubstr("6. Наименование пользователя: " + nameShown + "\n"));
  EXPECT_THAT(out, HasSubstr("8. Уполномоченная персона: " + typedShown + "\n"));
  EXPECT_THAT(out, HasSubstr("\n6. " + nameShown + "\n"));  // the tables printed back
  EXPECT_EQ(out.find_first_of("\x1b\r\x07"), std::string::npos);
  tables::tableGetter t;
  EXPECT_EQ(t.GetString({100, 1, 6}), name);
  EXPECT_EQ(t.GetString({200, 1, 8}), typed);
}

}  // namespace
}  // namespace utils::restore_registration
