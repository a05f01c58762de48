// The dialog over a scripted console, for what the real binary cannot be made to meet: a
// dictionary that lacks a parameter's tag or gives it another type.
#include "utils/restore_registration/dialog.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>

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

  platform::Status run(std::deque<std::string> answers) {
    console_.lines = std::move(answers);
    return RunDialog(*report_, "9960440300123456", console_, {.keep = false, .serial = "1"});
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
  // The save is one unit: field 1, before the failing field 4, is not written either.
  tables::tableGetter t;
  EXPECT_EQ(t.GetString({100, 1, 1}), "");
  EXPECT_FALSE(std::filesystem::exists("data/100_1_1.tbl"));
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

}  // namespace
}  // namespace utils::restore_registration
