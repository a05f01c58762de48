/*
 * Checks how MergePortFile puts a terminal path into the text of an existing port file. It takes
 * and returns text, so no file is touched here; a failure comes back as an error whose message
 * starts with the file's name.
 */
#include "fnsim/port_file.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace fnsim {
namespace {

TEST(PortFileTest, NamesTheTerminalAndKeepsTheOtherKeys) {
  struct Case {
    std::string existing;
    nlohmann::json expected;
  };
  // Empty or blank text counts as an object without keys, not as broken JSON.
  const Case cases[] = {
      {"", {{"Name", "/dev/pts/7"}}},
      {"  \n", {{"Name", "/dev/pts/7"}}},
      {R"({"Speed": 9600, "Timeout": 2})",
       {{"Name", "/dev/pts/7"}, {"Speed", 9600}, {"Timeout", 2}}},
      // The register matches keys without regard to case: no second name may survive.
      {R"({"name": "/dev/ttyS1", "NAME": "x", "timeout": 1})",
       {{"Name", "/dev/pts/7"}, {"timeout", 1}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.existing);
    auto merged = MergePortFile(c.existing, "/dev/pts/7");
    ASSERT_TRUE(merged.has_value()) << merged.error().Message();
    // Comparing parsed values leaves key order and spacing free.
    EXPECT_EQ(nlohmann::json::parse(*merged), c.expected);
  }
}

TEST(PortFileTest, RefusesWhatIsNoObject) {
  auto list = MergePortFile("[1, 2]", "/dev/pts/7");
  ASSERT_FALSE(list.has_value());
  EXPECT_EQ(list.error().Message(), "fn_port.json: not a JSON object");
  auto broken = MergePortFile("{\"Speed\": ", "/dev/pts/7");
  ASSERT_FALSE(broken.has_value());
  // Only the prefix is fixed, since the rest describes the parse failure in detail.
  EXPECT_TRUE(broken.error().Message().starts_with("fn_port.json: not valid JSON: "));
}

}  // namespace
}  // namespace fnsim
