// How the dialog shows a text, character by character.
#include "utils/restore_registration/answer_checks.h"

#include <gtest/gtest.h>

#include <string>

namespace utils::restore_registration::detail {
namespace {

TEST(ShownTest, ControlCharactersAreEscapedAndNothingElse) {
  struct Case {
    const char* name;
    std::string text;
    std::string want;
  };
  const Case cases[] = {
      {"plain Cyrillic", "ООО \"Ромашка\", д. 1", "ООО \"Ромашка\", д. 1"},
      {"tab and line feed stay", "a\tb\nc", "a\tb\nc"},
      {"an escape sequence", "ООО \x1b[31mРомашка\x1b[0m", "ООО \\x1b[31mРомашка\\x1b[0m"},
      {"carriage return and bell", "abc\rdef\a", "abc\\rdef\\a"},
      {"backspace, vertical tab, form feed", "\b\v\f", "\\b\\v\\f"},
      {"NUL", std::string("a\0b", 3), "a\\x00b"},
      {"substitution", "a\x1a", "a\\x1a"},
      {"DEL", "a\x7f", "a\\x7f"},
      {"C1 control (CSI)", "a\u009b2J", "a\\u009b2J"},
      {"malformed UTF-8", "a\xff\xd0", "a\\xff\\xd0"},
      {"backslash as it is", "a\\x1b", "a\\x1b"},
      {"empty", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string out = shown(c.text);
    EXPECT_EQ(out, c.want);
    for (unsigned char b : out) {
      EXPECT_TRUE(b >= 0x20 || b == '\t' || b == '\n') << static_cast<int>(b);
      EXPECT_NE(b, 0x7F);
    }
  }
}

}  // namespace
}  // namespace utils::restore_registration::detail
