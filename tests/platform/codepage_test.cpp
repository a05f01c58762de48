/*
 * Checks the conversion of CP866 and Windows-1251 text to and from UTF-8. Most expected results
 * come from iconv, which serves as an independent reference, while malformed UTF-8 and
 * substitution are checked against fixed bytes. Decoding an undefined byte gives U+FFFD, and
 * encoding something the code page lacks gives a substitution byte, so neither direction reports
 * an error. The kCodePages table lets the same loops run over both code pages.
 */
#include "platform/codepage.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {
namespace {

using Bytes = std::vector<std::uint8_t>;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// The C library's converter, the reference our tables are checked against. Converts the whole
// input or gives nothing (an input it cannot convert).
std::optional<std::string> Iconv(const char* to, const char* from, std::string_view in) {
  iconv_t cd = iconv_open(to, from);
  // iconv_open signals failure with -1 cast to the handle type. A missing converter is recorded as
  // a test failure, so that it cannot pass for an input that merely has no conversion.
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    ADD_FAILURE() << "iconv cannot convert " << from << " to " << to;
    return std::nullopt;
  }
  // iconv takes a pointer to non-const characters and advances it, so it works on a copy of the
  // input.
  std::string input(in);
  // Four bytes of output per input byte are enough for UTF-8, and in the other direction the text
  // does not grow.
  std::string out(input.size() * 4 + 16, '\0');
  char* inPtr = input.data();
  std::size_t inLeft = input.size();
  char* outPtr = out.data();
  std::size_t outLeft = out.size();
  std::size_t rc = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
  iconv_close(cd);
  if (rc == static_cast<std::size_t>(-1)) return std::nullopt;
  // outLeft counts the unused bytes at the end; cutting them off leaves just the converted text.
  out.resize(out.size() - outLeft);
  return out;
}

std::string AsText(const Bytes& b) { return std::string(b.begin(), b.end()); }

// Pairs the two conversion functions with the name iconv uses for the code page; the plain name
// appears in failure traces and selects the expected count of undefined bytes.
struct CodePage {
  const char* name;
  const char* iconvName;
  std::string (*decode)(std::span<const std::uint8_t>);
  Bytes (*encode)(std::string_view);
};

const CodePage kCodePages[] = {
    {"CP866", "CP866", DecodeCP866, EncodeCP866},
    {"Windows-1251", "CP1251", DecodeWindows1251, EncodeWindows1251},
};

TEST(CodePageTest, EveryByteMatchesIconvBothWays) {
  for (const auto& cp : kCodePages) {
    SCOPED_TRACE(cp.name);
    int undefined = 0;
    for (int b = 0; b <= 0xFF; ++b) {
      SCOPED_TRACE(testing::Message() << "byte 0x" << std::hex << b);
      const Bytes one = {static_cast<std::uint8_t>(b)};
      std::optional<std::string> want = Iconv("UTF-8", cp.iconvName, AsText(one));
      std::string got = cp.decode(one);
      // No reference text means the byte is undefined. The round trip is skipped for it, since
      // U+FFFD does not encode back to the original byte.
      if (!want) {
        // A byte without a character in the code page.
        ++undefined;
        EXPECT_EQ(got, "\uFFFD");
        continue;
      }
      EXPECT_EQ(got, *want);
      std::optional<std::string> back = Iconv(cp.iconvName, "UTF-8", *want);
      ASSERT_TRUE(back.has_value());
      EXPECT_EQ(cp.encode(*want), Bytes(back->begin(), back->end()));
      // Besides agreeing with iconv, the encoder must return the very byte the loop started from,
      // so decoding loses nothing for defined bytes.
      EXPECT_EQ(cp.encode(*want), one);
    }
    // Windows-1251 leaves just 0x98 undefined, while CP866 assigns a character to each of its 256
    // bytes.
    EXPECT_EQ(undefined, std::string_view(cp.name) == "Windows-1251" ? 1 : 0);
  }
}

TEST(CodePageTest, AllBytesInOneTextDecodeLikeOneByOne) {
  Bytes all;
  for (int b = 0; b <= 0xFF; ++b) all.push_back(static_cast<std::uint8_t>(b));
  for (const auto& cp : kCodePages) {
    SCOPED_TRACE(cp.name);
    std::string joined;
    // Each byte stands for one character regardless of its neighbours, so joining single results
    // must equal decoding the whole.
    for (std::uint8_t b : all) joined += cp.decode(Bytes{b});
    EXPECT_EQ(cp.decode(all), joined);
    EXPECT_EQ(cp.decode(Bytes{}), "");
    EXPECT_TRUE(cp.encode("").empty());
  }
}

TEST(CodePageTest, Windows1251UndefinedByteDecodesToReplacementCharacter) {
  EXPECT_FALSE(Iconv("UTF-8", "CP1251", "\x98").has_value());
  EXPECT_EQ(DecodeWindows1251(Bytes{'a', 0x98, 'b'}), "a\uFFFDb");
  // The replacement character is not a character of the code page: it does not turn back
  // into 0x98.
  EXPECT_THAT(EncodeWindows1251("\uFFFD"), ElementsAre(kSubstitutionByte));
}

TEST(CodePageTest, UnrepresentableCharactersAndMalformedUtf8BecomeSubstitutionByte) {
  constexpr std::uint8_t S = kSubstitutionByte;
  struct Case {
    const char* what;
    std::string_view text;
    Bytes cp866;
    Bytes windows1251;
  };
  using std::string_view_literals::operator""sv;
  // For malformed UTF-8, each offending byte gives its own substitution byte: E2 82 followed by
  // 'z' becomes S, S, 'z', and the valid 'z' survives. "a\xff" is split from "b" because a hex
  // escape would take the b as another digit. The NUL case needs the sv suffix, as a view made
  // from a plain literal would end at the NUL.
  const Case cases[] = {
      {"euro sign", "€", {S}, {0x88}},
      {"CJK character", "中", {S}, {S}},
      {"character outside the BMP", "😀", {S}, {S}},
      {"box drawing", "╬", {0xCE}, {S}},
      {"numero sign", "№", {0xFC}, {0xB9}},
      {"Ukrainian letter", "ґ", {S}, {0xB4}},
      {"inside a text", "a€b", {'a', S, 'b'}, {'a', 0x88, 'b'}},
      {"stray continuation byte", "\x80", {S}, {S}},
      {"byte FF",
       "a\xff"
       "b",
       {'a', S, 'b'},
       {'a', S, 'b'}},
      {"truncated two-byte sequence at the end", "\xD0", {S}, {S}},
      {"truncated three-byte sequence", "\xE2\x82z", {S, S, 'z'}, {S, S, 'z'}},
      {"overlong slash", "\xC0\xAF", {S, S}, {S, S}},
      {"overlong three-byte form", "\xE0\x80\xAF", {S, S, S}, {S, S, S}},
      {"encoded surrogate", "\xED\xA0\x80", {S, S, S}, {S, S, S}},
      {"above U+10FFFF", "\xF4\x90\x80\x80", {S, S, S, S}, {S, S, S, S}},
      {"lead byte F8", "\xF8\x88\x80\x80\x80", {S, S, S, S, S}, {S, S, S, S, S}},
      {"U+001A itself", "\x1A", {S}, {S}},
      {"NUL is a character", "a\0b"sv, {'a', 0, 'b'}, {'a', 0, 'b'}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(EncodeCP866(c.text), c.cp866);
    EXPECT_EQ(EncodeWindows1251(c.text), c.windows1251);
  }
}

TEST(CodePageTest, SubstitutionAgreesWithIconvOnWhatCannotBeRepresented) {
  // Characters from neighbouring blocks: where iconv refuses one, we write the substitution
  // byte; where it converts one, we give the same byte.
  const char* samples[] = {"ä", "é", "ß", "Ω", "ѣ", "Ї", "ї", "‰", "™", "·", "√", "∙", "■", "░",
                           "▀", "¤", "¦", "§", "©", "«", "°", "±", "µ", "¶", "»", "…", "†"};
  for (const auto& cp : kCodePages) {
    SCOPED_TRACE(cp.name);
    for (const char* s : samples) {
      SCOPED_TRACE(s);
      std::optional<std::string> want = Iconv(cp.iconvName, "UTF-8", s);
      Bytes got = cp.encode(s);
      // Whether a sample is representable depends on the code page, so iconv decides which of the
      // two expectations applies.
      if (want) {
        EXPECT_EQ(got, Bytes(want->begin(), want->end()));
      } else {
        EXPECT_THAT(got, ElementsAre(kSubstitutionByte));
      }
    }
  }
}

TEST(CodePageTest, RussianTextRoundTrips) {
  // CP866 splits the lowercase letters: а to п start at 0xA0, but р and с are 0xE0 and 0xE1.
  // Windows-1251 keeps them in one run from 0xE0, so the same two letters are 0xF0 and 0xF1.
  EXPECT_THAT(EncodeCP866("Кассир"), ElementsAre(0x8A, 0xA0, 0xE1, 0xE1, 0xA8, 0xE0));
  EXPECT_EQ(DecodeCP866(Bytes{0x8A, 0xA0, 0xE1, 0xE1, 0xA8, 0xE0}), "Кассир");
  EXPECT_THAT(EncodeWindows1251("Кассир"), ElementsAre(0xCA, 0xE0, 0xF1, 0xF1, 0xE8, 0xF0));
  // One byte per character: 7 letters, a space and 5 letters make 13, whereas the UTF-8 input has
  // 25 bytes.
  EXPECT_EQ(EncodeWindows1251("РУССКИЕ буквы").size(), 13u);

  // The full alphabet includes Ё and ё, which lie outside the regular runs of letters in both code
  // pages, and № is a further character beyond ASCII and the alphabet.
  const std::string texts[] = {
      "АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ абвгдеёжзийклмнопрстуфхцчшщъыьэюя",
      "Добро пожаловать!",
      "ООО \"Ромашка\", ИНН 7707083893, № 5",
  };
  for (const auto& cp : kCodePages) {
    SCOPED_TRACE(cp.name);
    for (const auto& text : texts) {
      SCOPED_TRACE(text);
      Bytes encoded = cp.encode(text);
      std::optional<std::string> reference = Iconv(cp.iconvName, "UTF-8", text);
      ASSERT_TRUE(reference.has_value());
      EXPECT_THAT(encoded, ElementsAreArray(reference->begin(), reference->end()));
      EXPECT_EQ(cp.decode(encoded), text);
    }
  }
}

}  // namespace
}  // namespace platform
