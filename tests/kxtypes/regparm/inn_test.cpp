/*
 * Separates three questions about a taxpayer number: whether it has the right shape, whether its
 * check digits agree, and whether it is blank. The text is stored as given, so surrounding white
 * space makes the shape wrong but does not stop a number from counting as empty.
 */
#include "kxtypes/regparm/inn.h"

#include <gtest/gtest.h>

#include <string>

namespace kxtypes::regparm {
namespace {

TEST(INNTest, ValidateAcceptsExactlyTenOrTwelveDigits) {
  struct Case {
    std::string text;
    bool valid;
  };
  // The whole text must match: a trailing newline or a second number on another line is refused,
  // and 11 digits fall between the two accepted lengths.
  const Case cases[] = {
      {"7701234567", true},
      {"770123456789", true},
      {"77012345678", false},
      {"7701234567890", false},
      {"770123456", false},
      {"", false},
      {"770123456789 ", false},
      {" 7701234567", false},
      {"7701234567\n", false},
      {"77012345б7", false},
      {"7701234567\n7701234567", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("\"" + c.text + "\"");
    INN inn(c.text);
    auto s = inn.Validate();
    EXPECT_EQ(s.has_value(), c.valid);
    EXPECT_EQ(inn.IsValid(), c.valid);
    if (!c.valid) {
      ASSERT_FALSE(s.has_value());
      EXPECT_EQ(s.error().Message(), "ИНН не соответствует регулярному выражению");
    }
  }
}

TEST(INNTest, CheckDigits) {
  // The last digit of a ten-digit number is a weighted sum modulo 11, then 10: for 123456789 the
  // sum is 279, which leaves 4. Twelve-digit numbers have two check digits, and the cases ending
  // in 48 and 57 break one each.
  const std::pair<const char*, bool> cases[] = {
      {"7701234560", true},    {"7701234561", false},   {"0000000000", true},
      {"1234567894", true},    {"1234567890", false},   {"123456789047", true},
      {"123456789048", false}, {"123456789057", false}, {"771234567859", true},
      {"7701234560 ", false},  {"770123456", false},    {"", false},
      {"77012345a0", false},   {"12345678904", false},
  };
  for (const auto& [text, valid] : cases) EXPECT_EQ(INN(text).CheckDigitsValid(), valid) << text;
}

TEST(INNTest, IsEmptyIgnoresSurroundingWhiteSpace) {
  struct Case {
    std::string text;
    bool empty;
  };
  const Case cases[] = {
      {"", true},     {" \t\r\n", true}, {"\u00A0\u3000", true},
      {" 1 ", false}, {"x", false},      {"\u00A0a", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("\"" + c.text + "\"");
    EXPECT_EQ(INN(c.text).IsEmpty(), c.empty);
  }
}

TEST(INNTest, StringIsTheTextUnchanged) {
  EXPECT_EQ(INN(" 12 ").String(), " 12 ");
  EXPECT_EQ(fmt::format("{}", INN("7701234567")), "7701234567");
}

}  // namespace
}  // namespace kxtypes::regparm
