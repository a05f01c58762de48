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

TEST(JsonParse, DeepNestingIsParsedWithoutRecursion) {
  const int depth = 100000;
  std::string text =
      R"({"Speed":7,"deep":)" + std::string(depth, '[') + std::string(depth, ']') + "}";
  Port p;
  ASSERT_TRUE(platform::DecodeJSONOver(text, p).has_value());
  EXPECT_EQ(p.Speed, 7);
}

}  // namespace
