// The questions of the console: on a terminal the operator's echo ends a question's line; from
// a file or a pipe the run ends it, so that the next output does not run on in it.
#include "utils/restore_registration/console.h"

#include <gtest/gtest.h>

#include <string>

#include "scripted_console.h"

namespace utils::restore_registration {
namespace {

TEST(ConsoleTest, AQuestionEndsItsLineWhenNothingEchoesTheAnswer) {
  struct Case {
    bool interactive;
    std::deque<std::string> lines;
    std::string out;
    bool answered;
  };
  const Case cases[] = {
      {true, {"y"}, "Сохранить в БД? [y/N]", true},
      {false, {"y"}, "Сохранить в БД? [y/N]\n", true},
      {false,
       {"да", "n"},
       "Сохранить в БД? [y/N]\nОтвет не распознан: y — да, n или пустая строка — нет\n"
       "Сохранить в БД? [y/N]\n",
       true},
      // The input ended: the line is ended all the same before the run stops.
      {false, {}, "Сохранить в БД? [y/N]\n", false},
      {true, {}, "Сохранить в БД? [y/N]", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.lines) + (c.interactive ? " terminal" : " pipe"));
    ScriptedConsole console;
    console.interactive = c.interactive;
    console.lines = c.lines;
    auto yes = AskYesNo(console, "Сохранить в БД?");
    EXPECT_EQ(yes.has_value(), c.answered);
    EXPECT_EQ(console.out, c.out);
  }
}

}  // namespace
}  // namespace utils::restore_registration
