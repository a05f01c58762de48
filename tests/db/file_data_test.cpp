/*
 * Checks how a table cell is turned into a one-line JSON record and back. NewFileData builds the
 * record from a value type and raw bytes, EncodeFileData writes it, DecodeFileData reads it, and
 * Bytes() yields the raw bytes again. Failures arrive as the error of the result, and the tests
 * pin its text. No state passes from one test to another.
 */
#include "db/file_data.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cell_store_fixture.h"

namespace db {
namespace {

using Bytes = std::vector<std::uint8_t>;

using testing::cp1251;

// A zero or empty value leaves its key out: type 1 with byte 0 is written as {"value_type":1}
// alone, and reading that back must still give the one byte 0. Numbers are stored low byte first,
// so 0x34, 0x12 is 0x1234 = 4660.
TEST(DbFileData, CellFilesHoldExactlyTheDocumentedBytesAndReadBack) {
  struct Case {
    const char* name;
    int type;
    Bytes value;
    std::string file;
  };
  const Case cases[] = {
      {"text", 4, cp1251("ОТДЕЛ 1"), "{\"value_type\":4,\"string\":\"ОТДЕЛ 1\"}\n"},
      {"empty text", 4, {}, "{\"value_type\":4}\n"},
      {"uint8 zero", 1, {0}, "{\"value_type\":1}\n"},
      {"uint8", 1, {5}, "{\"value_type\":1,\"uint8\":5}\n"},
      {"uint8 max", 1, {0xFF}, "{\"value_type\":1,\"uint8\":255}\n"},
      {"uint16 little-endian", 2, {0x34, 0x12}, "{\"value_type\":2,\"uint16\":4660}\n"},
      {"uint16 zero", 2, {0, 0}, "{\"value_type\":2}\n"},
      {"uint32 little-endian",
       3,
       {0xEF, 0xBE, 0xAD, 0xDE},
       "{\"value_type\":3,\"uint32\":3735928559}\n"},
      {"html characters", 4, cp1251("a<b>&c"),
       "{\"value_type\":4,\"string\":\"a\\u003cb\\u003e\\u0026c\"}\n"},
      {"json escapes", 4, cp1251("q\"b\\\n\t"),
       "{\"value_type\":4,\"string\":\"q\\\"b\\\\\\n\\t\"}\n"},
      {"control character", 4, {'x', 0x01}, "{\"value_type\":4,\"string\":\"x\\u0001\"}\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto data = NewFileData(c.type, c.value);
    ASSERT_TRUE(data.has_value()) << data.error().Message();
    EXPECT_EQ(EncodeFileData(*data), c.file);

    auto back = DecodeFileData(c.file);
    ASSERT_TRUE(back.has_value()) << back.error().Message();
    EXPECT_EQ(*back, *data);
    auto bytes = back->Bytes();
    ASSERT_TRUE(bytes.has_value());
    // The type decides how many bytes come back: the zero uint16 gives two, although its key is
    // missing from the text.
    EXPECT_EQ(*bytes, c.value);
  }
}

// Type 2 reads two bytes, 0x01 + 0x02 * 256 = 0x0201. The third byte is dropped without an error,
// so Bytes() gives two bytes and not the original three.
TEST(DbFileData, NumbersTakeTheirFirstBytesOnly) {
  auto d = NewFileData(2, Bytes{0x01, 0x02, 0x03});
  ASSERT_TRUE(d.has_value());
  EXPECT_EQ(d->Uint16Value, 0x0201);
  EXPECT_EQ(*d->Bytes(), (Bytes{0x01, 0x02}));
}

TEST(DbFileData, TheSubstitutionByteAndUnrepresentableCharactersBecomeSpaces) {
  struct Case {
    const char* name;
    // The members run in the order type, uint8, uint16, uint32, text; a text record leaves the
    // three numbers at zero.
    FileData data;
    Bytes want;
  };
  const Case cases[] = {
      {"byte 0x1A read from a cell", *NewFileData(4, Bytes{'a', 0x1A, 'b'}), Bytes{'a', ' ', 'b'}},
      {"character without a Windows-1251 byte", FileData{4, 0, 0, 0, "a☃b"}, Bytes{'a', ' ', 'b'}},
      {"Cyrillic kept", FileData{4, 0, 0, 0, "Ёж"}, Bytes{0xA8, 0xE6}},
  };
  // The record holds UTF-8 and Bytes() gives Windows-1251, so the snowman, three bytes in UTF-8,
  // must become one space and not three.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto bytes = c.data.Bytes();
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ(*bytes, c.want);
  }
}

TEST(DbFileData, BadTypesAndShortByteFormsAreRefused) {
  struct Case {
    const char* name;
    int type;
    Bytes value;
    std::string error;
  };
  // Types 1, 2 and 3 need 1, 2 and 4 bytes. The bad types get one byte, so the error has to come
  // from the type.
  const Case cases[] = {
      {"type 0", 0, {1}, "bad table value type 0"},
      {"type 5", 5, {1}, "bad table value type 5"},
      {"negative type", -1, {1}, "bad table value type -1"},
      {"uint8 without a byte", 1, {}, "short table value: type 1 needs 1 bytes, got 0"},
      {"uint16 with one byte", 2, {1}, "short table value: type 2 needs 2 bytes, got 1"},
      {"uint32 with three bytes", 3, {1, 2, 3}, "short table value: type 3 needs 4 bytes, got 3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto d = NewFileData(c.type, c.value);
    ASSERT_FALSE(d.has_value());
    EXPECT_EQ(d.error().Message(), c.error);
  }
  // A record put together by hand skips the check in NewFileData, so Bytes() must refuse a bad
  // type itself, even when its number and text members are filled.
  for (int type : {0, 5, 7, -3}) {
    SCOPED_TRACE(type);
    auto bytes = FileData{type, 1, 2, 3, "x"}.Bytes();
    ASSERT_FALSE(bytes.has_value());
    EXPECT_EQ(bytes.error().Message(), "bad table value type " + std::to_string(type));
  }
}

TEST(DbFileData, TheReaderTakesTheFirstJSONValueAndIgnoresUnknownKeys) {
  struct Case {
    const char* name;
    std::string content;
    FileData want;
  };
  // Decoding does not check the type: "{}" and "null" give a record of type 0, which is refused
  // only when Bytes() is called.
  const Case cases[] = {
      {"empty object", "{}", FileData{}},
      {"missing keys stay zero", "{\"value_type\":3}", FileData{3, 0, 0, 0, ""}},
      {"unknown keys", "{\"value_type\":1,\"colour\":\"red\",\"uint8\":9}",
       FileData{1, 9, 0, 0, ""}},
      {"keys in any case", "{\"VALUE_TYPE\":2,\"Uint16\":513}", FileData{2, 0, 513, 0, ""}},
      {"trailing text after the value", "{\"value_type\":1,\"uint8\":4}\ngarbage",
       FileData{1, 4, 0, 0, ""}},
      {"escaped text", "{\"value_type\":4,\"string\":\"\\u003cb\\u003e\"}",
       FileData{4, 0, 0, 0, "<b>"}},
      {"null", "null", FileData{}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto d = DecodeFileData(c.content);
    ASSERT_TRUE(d.has_value()) << d.error().Message();
    EXPECT_EQ(*d, c.want);
  }
}

TEST(DbFileData, TheReaderRefusesWhatIsNotACellRecord) {
  struct Case {
    const char* name;
    std::string content;
    std::string errorStart;
  };
  // The column counts from 1. The cut-short text has 20 characters, so its error stands at column
  // 21, just past the end.
  const Case cases[] = {
      {"not JSON", "value_type=4", "json: parse error at line 1, column 1: syntax error"},
      {"empty file", "", "json: parse error at line 1, column 1: syntax error"},
      {"cut short", "{\"value_type\":4,\"str",
       "json: parse error at line 1, column 21: syntax error"},
      {"array", "[1,2]", "json: cannot unmarshal array into value of type FileData"},
      {"type as text", "{\"value_type\":\"4\"}",
       "json: cannot unmarshal string into field value_type of type int"},
      {"uint8 out of range", "{\"value_type\":1,\"uint8\":256}",
       "json: cannot unmarshal number into field uint8 of type uint8 (out of range)"},
      {"negative uint32", "{\"value_type\":3,\"uint32\":-1}",
       "json: cannot unmarshal number into field uint32 of type uint32 (out of range)"},
  };
  // Only the start of the message is compared, which leaves open what the parser adds after
  // "syntax error".
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto d = DecodeFileData(c.content);
    ASSERT_FALSE(d.has_value());
    EXPECT_TRUE(d.error().Message().starts_with(c.errorStart)) << d.error().Message();
  }
}

}  // namespace
}  // namespace db
