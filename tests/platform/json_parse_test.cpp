// How configuration text is parsed before it is decoded: keys in the order of the text, a key
// written twice applied twice, and files with very many keys.
#include <gtest/gtest.h>

#include <string>

#include "platform/json_decode.h"

namespace {

struct Port {
  std::string Name = "/dev/ttyS1";
  int Speed = 115200;
};

}  // namespace

template <>
struct platform::RecordFields<Port> {
  static constexpr auto fields =
      std::tuple{Field("Name", &Port::Name), Field("Speed", &Port::Speed)};
};

namespace {

TEST(JsonParse, KeysApplyInTheOrderOfTheTextSoTheLastOneWins) {
  struct Case {
    const char* text;
    int speed;
  };
  const Case cases[] = {
      {R"({"Speed":1,"Speed":2})", 2},
      {R"({"Speed":2,"Speed":1})", 1},
      {R"({"speed":1,"Speed":2})", 2},
      {R"({"Speed":2,"SPEED":1})", 1},
      {R"({"Speed":1,"Speed":"x"})", 1},  // the wrongly typed repeat keeps the earlier value
      {R"({"Speed":1,"Other":{"Speed":5},"x":[{"Speed":6}]})", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Port p;
    (void)platform::DecodeJSONOver(c.text, p);
    EXPECT_EQ(p.Speed, c.speed);
  }
}

TEST(JsonParse, AFileWithTwoHundredThousandKeysIsRead) {
  std::string text = R"({"Name":"/dev/ttyS3")";
  for (int i = 0; i < 200000; ++i)
    text += ",\"k" + std::to_string(i) + "\":[" + std::to_string(i) + "]";
  text += R"(,"Speed":9600})";
  Port p;
  ASSERT_TRUE(platform::DecodeJSONOver(text, p).has_value());
  EXPECT_EQ(p.Name, "/dev/ttyS3");
  EXPECT_EQ(p.Speed, 9600);
}

// Nesting up to the bound is read; deeper nesting is refused without recursion and changes
// nothing (a file of a hundred thousand brackets would otherwise be walked recursively).
TEST(JsonParse, NestingDeeperThanTheBoundIsRefused) {
  const auto nested = [](int depth) {
    // The record itself is one level.
    return R"({"Speed":7,"deep":)" + std::string(depth - 1, '[') + std::string(depth - 1, ']') +
           "}";
  };
  Port fits;
  ASSERT_TRUE(platform::DecodeJSONOver(nested(platform::kMaxJsonNesting), fits).has_value());
  EXPECT_EQ(fits.Speed, 7);
  for (int depth : {platform::kMaxJsonNesting + 1, 100000}) {
    SCOPED_TRACE(depth);
    Port p;
    auto st = platform::DecodeJSONOver(nested(depth), p);
    ASSERT_FALSE(st.has_value());
    EXPECT_EQ(st.error().Message(), "JSON nested deeper than 128 levels");
    EXPECT_EQ(p.Speed, 115200);
  }
}

TEST(JsonTooDeep, CountsBracketsOutsideStrings) {
  const std::string deep = std::string(129, '[') + std::string(129, ']');
  const std::pair<std::string, bool> cases[] = {
      {"", false},
      {"{}", false},
      {std::string(128, '[') + std::string(128, ']'), false},
      {deep, true},
      {"[" + deep, true},  // cut short: still too deep
      // Brackets in strings, escaped quotes included, do not count.
      {R"(["\"[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["])",
       false},
      // Closings without openings never go below zero.
      {std::string(200, ']') + std::string(128, '{'), false},
      {std::string(64, '{') + std::string(65, '['), true},
  };
  for (const auto& [text, tooDeep] : cases) {
    SCOPED_TRACE(text.substr(0, 40));
    auto why = platform::JsonTooDeep(text);
    EXPECT_EQ(why.has_value(), tooDeep);
    if (why) {
      EXPECT_EQ(*why, "JSON nested deeper than 128 levels");
    }
  }
  EXPECT_TRUE(platform::JsonTooDeep("[[[", 2).has_value());
  EXPECT_FALSE(platform::JsonTooDeep("[[]]", 2).has_value());
}

}  // namespace
