#include "platform/quote.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/printf.h"

namespace platform {
namespace {

using std::string_view_literals::operator""sv;

// Expected texts are what Go's %q (strconv.Quote) prints for the same bytes.
struct QuoteCase {
  std::string_view text;
  std::string_view want;
};

void CheckQuotes(const std::vector<QuoteCase>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "hex of input: "
                 << HexBytes(std::vector<std::uint8_t>(c.text.begin(), c.text.end())));
    EXPECT_EQ(Quote(c.text), c.want);
    // The run-time formatter's %q gives the same text.
    EXPECT_EQ(Sprintf("%q", {c.text}), c.want);
  }
}

TEST(QuoteTest, EscapesLikeGo) {
  CheckQuotes({
      {"", R"("")"},
      {"Кассир", R"("Кассир")"},
      {"№ 5 ©½ 😀", R"("№ 5 ©½ 😀")"},
      {"say \"hi\" \\ bye", R"("say \"hi\" \\ bye")"},
      {"\a\b\f\n\r\t\v", R"("\a\b\f\n\r\t\v")"},
      {"\x00\x01\x1a\x1f\x7f"sv, R"("\x00\x01\x1a\x1f\x7f")"},
      {"'single'", R"("'single'")"},
  });
}

TEST(QuoteTest, EscapesEachByteOfBrokenUtf8) {
  CheckQuotes({
      {"ok\xff", R"("ok\xff")"},
      {"\xd0", R"("\xd0")"},          // truncated two-byte sequence
      {"\xd0z", R"("\xd0z")"},        // lead byte without its continuation
      {"\x80\xbf", R"("\x80\xbf")"},  // stray continuation bytes
      {"\xc0\xaf", R"("\xc0\xaf")"},  // overlong two-byte form
      {"\xe2\x82", R"("\xe2\x82")"},  // truncated three-byte sequence
  });
}

// UTF-8 that decodes to no valid character (overlong three- and four-byte forms, encoded
// surrogates, values above U+10FFFF, lead bytes F5..F7) is escaped byte by byte.
TEST(QuoteTest, EscapesInvalidSequencesThatLookWellFormed) {
  CheckQuotes({
      {"\xe0\x80\x80", R"("\xe0\x80\x80")"},
      {"\xf0\x80\x80\x80", R"("\xf0\x80\x80\x80")"},
      {"\xed\xa0\x80", R"("\xed\xa0\x80")"},
      {"\xf4\x90\x80\x80", R"("\xf4\x90\x80\x80")"},
      {"\xf5\x80\x80\x80", R"("\xf5\x80\x80\x80")"},
  });
}

// Characters that are valid but not printable (C1 controls, format characters, spaces other
// than U+0020, line and paragraph separators, tags) are written as \u or \U escapes.
TEST(QuoteTest, EscapesNonPrintableCharacters) {
  CheckQuotes({
      {"\u0085", R"("\u0085")"},
      {"\u00a0", R"("\u00a0")"},
      {"\u00ad", R"("\u00ad")"},
      {"\u200b", R"("\u200b")"},
      {"\u2028", R"("\u2028")"},
      {"\ufeff", R"("\ufeff")"},
      {"\U000e0001", R"("\U000e0001")"},
  });
}

TEST(HexBytesTest, BlankSeparatedBytes) {
  struct HexCase {
    std::vector<std::uint8_t> bytes;
    bool upper;
    std::string_view want;
  };
  const HexCase cases[] = {
      {{}, true, ""},
      {{0x04}, true, "04"},
      {{0x04, 0x01, 0x00, 0x30}, true, "04 01 00 30"},
      {{0xAB, 0xCD, 0xEF}, true, "AB CD EF"},
      {{0xAB, 0xCD, 0xEF}, false, "ab cd ef"},
      {{0x00, 0xFF}, false, "00 ff"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(HexBytes(c.bytes, c.upper), c.want);
  }
  EXPECT_EQ(HexBytes(std::vector<std::uint8_t>{0xDE, 0xAD}), "DE AD") << "upper case by default";
}

}  // namespace
}  // namespace platform
