// What the dialog refuses in a text and how it shows one, character by character.
#include "utils/restore_registration/answer_checks.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/codepage.h"

namespace utils::restore_registration::detail {
namespace {

// The equality check pins the exact escape for a row, and the byte loop then tests the rule itself
// on the same output, so a mistaken expected text cannot let a raw control byte pass.
TEST(ShownTest, ControlCharactersAreEscapedAndNothingElse) {
  struct Case {
    const char* name;
    std::string text;
    std::string want;
  };
  // The NUL row passes a length of 3 because a string built from the bare literal would stop at
  // the NUL. A typed backslash is not doubled, so the text a\x1b and the letter a followed by a
  // real ESC come out the same: the output is for reading and cannot be decoded back.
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
    // The bytes are taken as unsigned so that those of Cyrillic letters count as 0x80 and above;
    // as signed values they would be negative and fail the lower bound. A raw C1 control would
    // pass here, as its UTF-8 bytes are C2 9B, so only the equality above catches it.
    for (unsigned char b : out) {
      EXPECT_TRUE(b >= 0x20 || b == '\t' || b == '\n') << static_cast<int>(b);
      EXPECT_NE(b, 0x7F);
    }
  }
}

TEST(UnheldCharacterTest, NamesTheFirstCharacterACodePageLacks) {
  struct Case {
    const char* name;
    std::string text;
    std::optional<std::string> want;
  };
  // The message names just the code pages that lack the character, hence its three endings. In
  // "ab日€" the euro sign is also refused by CP866, but the scan reports the earlier character.
  // Control characters pass this check, since both pages hold them; controlCharacter refuses them
  // separately.
  const Case cases[] = {
      {"Cyrillic, ASCII and № fit both", "ООО \"Ёлка\" №5, ул. Мира", std::nullopt},
      {"control characters fit both", "a\x1b\t\x1a\x7f", std::nullopt},
      {"no-break space and degree sign fit both", "\u00a0\u00b0", std::nullopt},
      {"Japanese fits neither", "日本語",
       "символа '日' (U+65E5) нет в кодировках Windows-1251 (таблицы) и CP866 (ФН)"},
      {"guillemets are not in CP866", "ООО «Ромашка»",
       "символа '«' (U+00AB) нет в кодировке CP866 (ФН)"},
      {"box drawing is not in Windows-1251", "ООО ░",
       "символа '░' (U+2591) нет в кодировке Windows-1251 (таблицы)"},
      {"the euro sign is not in CP866", "100 €", "символа '€' (U+20AC) нет в кодировке CP866 (ФН)"},
      {"an emoji", "a😀",
       "символа '😀' (U+1F600) нет в кодировках Windows-1251 (таблицы) и CP866 (ФН)"},
      {"the first of several", "ab日€",
       "символа '日' (U+65E5) нет в кодировках Windows-1251 (таблицы) и CP866 (ФН)"},
      {"a zero-width space is named escaped", "a\u200bb",
       "символа '\\u200b' (U+200B) нет в кодировках Windows-1251 (таблицы) и CP866 (ФН)"},
      {"a byte that is not UTF-8", "ab\xff", "байт 0xFF не образует символ UTF-8"},
      {"a cut sequence", "Ром\xd0", "байт 0xD0 не образует символ UTF-8"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(unheldCharacter(c.text), c.want);
  }
}

TEST(UnheldCharacterTest, AgreesWithTheEncoders) {
  // Every character of U+0080..U+07FF and a stretch of U+2000..U+25FF, after characters of
  // one, two and three bytes that both code pages hold: refused exactly when one of the
  // encoders writes the substitution byte for it.
  const std::string before = "Жa№";
  // Builds the UTF-8 form by hand, so the test does not lean on the conversion it checks. U+00AB
  // becomes C2 AB and U+2591 becomes E2 96 91. The three-byte branch has no guard for surrogates,
  // so a new range must stay clear of U+D800..U+DFFF and end by U+FFFF.
  auto check = [&](char32_t from, char32_t to) {
    for (char32_t c = from; c <= to; ++c) {
      std::string ch;
      if (c < 0x800) {
        ch = {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))};
      } else {
        ch = {static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
              static_cast<char>(0x80 | (c & 0x3F))};
      }
      // The string holds one character and both code pages are single-byte, so the first byte is
      // the whole result.
      const bool lost = platform::EncodeWindows1251(ch)[0] == platform::kSubstitutionByte ||
                        platform::EncodeCP866(ch)[0] == platform::kSubstitutionByte;
      // The cast to int is needed because C++20 deletes stream output of char32_t.
      EXPECT_EQ(unheldCharacter(before + ch).has_value(), lost) << std::hex << static_cast<int>(c);
    }
  };
  check(0x80, 0x7FF);
  check(0x2000, 0x25FF);
}

TEST(ControlCharacterTest, NamesTheFirstControlCharacter) {
  // Tab and line feed are refused here although shown() leaves them raw in a text; the message
  // therefore spells them as escapes itself.
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"ООО Ромашка", std::nullopt},
      {"", std::nullopt},
      {"a\x1b[31m", "управляющего символа '\\x1b' (U+001B) в значении быть не может"},
      {std::string("a\0b", 3), "управляющего символа '\\x00' (U+0000) в значении быть не может"},
      {"a\tb", "управляющего символа '\\t' (U+0009) в значении быть не может"},
      {"a\nb", "управляющего символа '\\n' (U+000A) в значении быть не может"},
      {"a\x7f", "управляющего символа '\\x7f' (U+007F) в значении быть не может"},
      {"a\u0085", "управляющего символа '\\u0085' (U+0085) в значении быть не может"},
      {"\x07\x1b", "управляющего символа '\\a' (U+0007) в значении быть не может"},
      // A byte that is no UTF-8 is not a control character (another check names it).
      {"a\xff", std::nullopt},
  };
  for (const auto& [text, want] : cases) {
    // The rows have no names and some hold ESC or NUL, so the trace prints the text in its escaped
    // form.
    SCOPED_TRACE(shown(text));
    EXPECT_EQ(controlCharacter(text), want);
  }
}

TEST(OverLengthTest, CountsCharactersNotBytesNorTrailingPadding) {
  struct Case {
    const char* name;
    std::string text;
    int maxLength;
    std::optional<std::string> want;
  };
  // A maxLength of 0 switches the check off. Otherwise trailing blanks are dropped before
  // counting: 16 digits and 4 blanks make 20 characters but count as 16, and 30 blanks count as 0.
  // The row with 12 blanks and ЖЖЖЖ is 16 characters in 20 bytes, so a byte count would refuse it.
  const Case cases[] = {
      {"exactly the limit", "770123456789", 12, std::nullopt},
      {"one more", "7701234567890", 12, "длина 13 больше допустимой (12)"},
      {"Cyrillic counts one a character", std::string(12, ' ') + "ЖЖЖЖ", 16, std::nullopt},
      {"Cyrillic over", "ЖЖЖЖЖ", 4, "длина 5 больше допустимой (4)"},
      {"no limit known", std::string(1000, 'a'), 0, std::nullopt},
      {"empty", "", 12, std::nullopt},
      // Drives pad fixed-width values with trailing blanks, which are no part of the length.
      {"a registration number padded to 20", "0001234567002579    ", 16, std::nullopt},
      {"an INN padded to 12", "7701234560  ", 10, std::nullopt},
      {"padded but too long without it", "00012345670025791   ", 16,
       "длина 17 больше допустимой (16)"},
      {"leading blanks count", "    0001234567002579", 16, "длина 20 больше допустимой (16)"},
      {"blanks inside count", "0001 234567002579", 16, "длина 17 больше допустимой (16)"},
      {"blanks only", std::string(30, ' '), 16, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(overLength(c.text, c.maxLength), c.want);
  }
}

}  // namespace
}  // namespace utils::restore_registration::detail
