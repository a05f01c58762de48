/*
 * Covers the turn and document identifiers: their text form, the parsing of that text and their
 * loading from database values of several kinds. The two Scan() methods differ on purpose-relevant
 * points: NULL is an error for a turn identifier but is accepted and ignored by a document
 * identifier, and a failed text scan overwrites the former but leaves the latter alone. Error
 * messages are compared word for word.
 */
#include "kxtypes/ids.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace kxtypes {
namespace {

// Turns text into the byte vector form in which a database hands over a blob.
std::vector<std::uint8_t> blob(std::string_view s) { return {s.begin(), s.end()}; }

TEST(TurnIDTest, PrintsFiveDigits) {
  EXPECT_EQ(TurnID(7).String(), "00007");
  EXPECT_EQ(TurnID(7).Value(), "00007");
  EXPECT_EQ(TurnID(65535).String(), "65535");
  EXPECT_EQ(fmt::format("{}", TurnID(123)), "00123");
}

TEST(TurnIDTest, ScanFromTheDatabase) {
  struct Case {
    std::string name;
    DBValue value;
    std::uint16_t want;  // the identifier afterwards, which starts as 5
    std::string error;   // "" for success
  };
  // What a failure leaves behind depends on its kind. Text that is not a number stores 0, text
  // that is too large stores 65535, and a rejected integer, real or NULL leaves the starting 5.
  // Surrounding quotes are removed from a three-character text but not from a two-character one:
  // three quotes are parsed as a single quote, while two quotes are parsed as they stand.
  const Case cases[] = {
      {"quoted text", std::string("\"00042\""), 42, ""},
      {"quoted blob", blob("\"00042\""), 42, ""},
      {"plain text", std::string("65535"), 65535, ""},
      {"two quotes only", blob("\"\""), 0, "parsing \"\\\"\\\"\": invalid syntax"},
      {"three quotes", std::string("\"\"\""), 0, "parsing \"\\\"\": invalid syntax"},
      {"one quote", std::string("\"7"), 0, "parsing \"\\\"7\": invalid syntax"},
      {"empty text", std::string(""), 0, "parsing \"\": invalid syntax"},
      {"sign", std::string("+7"), 0, "parsing \"+7\": invalid syntax"},
      {"overflowing text", std::string("70000"), 65535, "parsing \"70000\": value out of range"},
      {"uint64 in range", std::uint64_t{65535}, 65535, ""},
      {"uint64 too big", std::uint64_t{65536}, 5, "Value 65536 too big"},
      {"uint32 too big", std::uint32_t{70000}, 5, "Value 70000 too big"},
      {"uint32 in range", std::uint32_t{9}, 9, ""},
      {"uint16", std::uint16_t{65535}, 65535, ""},
      {"int64 from SQLite", std::int64_t{42}, 42, ""},
      {"int64 too big", std::int64_t{65536}, 5, "Value 65536 too big"},
      {"negative int64", std::int64_t{-1}, 5, "Value -1 out of range"},
      {"NULL", DBValue{}, 5, "Could not convert value '<nil>' to byte array"},
      {"real", 1.5, 5, "Could not convert value '1.5' to byte array"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Starting from 5 makes an untouched identifier distinguishable from one that was reset to 0.
    TurnID id(5);
    auto s = id.Scan(c.value);
    EXPECT_EQ(id.Uint16(), c.want);
    if (c.error.empty()) {
      EXPECT_TRUE(s.has_value()) << s.error().Message();
    } else {
      ASSERT_FALSE(s.has_value());
      EXPECT_EQ(s.error().Message(), c.error);
    }
  }
}

TEST(UUIDTest, ParsesTheUsualTextForms) {
  const std::string canonical = "6ba7b810-9dad-11d1-80b4-00c04fd430c8";
  // Upper case, braces, the urn prefix and the form without hyphens must all come out as the same
  // lower-case hyphenated text.
  for (std::string text :
       {canonical, std::string("6BA7B810-9DAD-11D1-80B4-00C04FD430C8"), "{" + canonical + "}",
        "urn:uuid:" + canonical, std::string("6ba7b8109dad11d180b400c04fd430c8")}) {
    SCOPED_TRACE(text);
    auto id = UUID::Parse(text);
    ASSERT_TRUE(id.has_value()) << id.error().Message();
    EXPECT_EQ(id->String(), canonical);
    EXPECT_EQ(id->Bytes()[0], 0x6b);
  }
}

TEST(UUIDTest, RejectsMalformedText) {
  struct Case {
    std::string text;
    std::string error;
  };
  // The length is judged before the content: 35 characters give a length error, while 36
  // characters with a bad digit or separator give a format error. The bracketed text has the 38
  // characters of the braced form but the wrong delimiters.
  const Case cases[] = {
      {"6ba7b810-9dad-11d1-80b4-00c04fd430c", "invalid UUID length: 35"},
      {"", "invalid UUID length: 0"},
      {"6ba7b810-9dad-11d1-80b4-00c04fd430cx", "invalid UUID format"},
      {"6ba7b810x9dad-11d1-80b4-00c04fd430c8", "invalid UUID format"},
      {"[6ba7b810-9dad-11d1-80b4-00c04fd430c8]", "invalid UUID format"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto id = UUID::Parse(c.text);
    ASSERT_FALSE(id.has_value());
    EXPECT_EQ(id.error().Message(), c.error);
  }
}

TEST(DocIDTest, NewIdentifiersAreRandomVersionFour) {
  std::set<std::string> seen;
  for (int i = 0; i < 100; ++i) {
    std::string text = DocID::New().String();
    ASSERT_EQ(text.size(), 36u);
    // Index 14 is the first character of the third group, after 8 digits, a hyphen, 4 digits and
    // another hyphen; it holds the version.
    EXPECT_EQ(text[14], '4') << text;
    EXPECT_EQ(text, fmt::format("{}", text));
    seen.insert(text);
  }
  EXPECT_EQ(seen.size(), 100u);
}

TEST(DocIDTest, ScanRawBytesOrText) {
  const std::string canonical = "6ba7b810-9dad-11d1-80b4-00c04fd430c8";
  auto want = *UUID::Parse(canonical);
  std::vector<std::uint8_t> raw(want.Bytes().begin(), want.Bytes().end());
  // A blob may hold either the 16 raw bytes or the 36 characters of text, and both must give the
  // same identifier.
  for (const DBValue& v : {DBValue(raw), DBValue(canonical), DBValue(blob(canonical))}) {
    DocID id;
    ASSERT_TRUE(id.Scan(v).has_value());
    EXPECT_EQ(id.Value(), canonical);
  }
}

TEST(DocIDTest, NullLeavesTheIdentifier) {
  DocID id = DocID::New();
  const DocID before = id;
  // NULL counts as success here, so a caller cannot tell from the result that nothing was loaded.
  ASSERT_TRUE(id.Scan(DBValue{}).has_value());
  EXPECT_EQ(id, before);
}

TEST(DocIDTest, FailedScanLeavesTheIdentifier) {
  DocID id = DocID::New();
  const DocID before = id;
  struct Case {
    DBValue value;
    std::string error;
  };
  const Case cases[] = {
      {std::string("not-a-uuid"), "invalid UUID length: 10"},
      {std::string("6ba7b810-9dad-11d1-80b4-00c04fd430cz"), "invalid UUID format"},
      {std::int64_t{7}, "unable to scan 7 into UUID"},
      // An empty text or blob holds no identifier.
      {std::string(""), "invalid UUID length: 0"},
      {std::vector<std::uint8_t>{}, "invalid UUID length: 0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    auto s = id.Scan(c.value);
    ASSERT_FALSE(s.has_value());
    EXPECT_EQ(s.error().Message(), c.error);
    // The identifier is shared by the cases and not reset between them, so it must come through
    // each failure intact.
    EXPECT_EQ(id, before);
  }
}

}  // namespace
}  // namespace kxtypes
