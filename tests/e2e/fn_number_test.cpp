// The utility against a drive whose answer to the factory-number request holds no number.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "e2e/harness.h"

namespace {

using testing::HasSubstr;
using testing::Not;
using Bytes = std::vector<std::uint8_t>;

class FNNumberTest : public testing::Test {
 protected:
  void SetUp() override {
    if (std::string(KX_UTILITY_PATH).empty()) GTEST_SKIP() << "utility not built";
  }
};

TEST_F(FNNumberTest, AnswerWithoutANumberStopsTheRunAfterTheNumberRequest) {
  struct Case {
    const char* fault;    // on the first number answer
    const char* stop;     // what the run stops with
    const char* notSaid;  // what it must not say instead
  };
  const Case cases[] = {
      // Code 0 and no data: the drive has no number to give.
      {"code_only", "fatal чтение заводского номера ФН: Нет заводского номера ФН",
       "unexpected EOF"},
      // No answer code at all: nothing to read.
      {"empty", "fatal чтение заводского номера ФН: EOF", "Нет заводского номера ФН"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault);
    auto r = e2e::RunUtility({.scenarioJson = std::string(R"({"faults": [{"kind": ")") + c.fault +
                                              R"(", "command": 49, "at": 1}]})",
                              .timeout = std::chrono::seconds(90)});
    EXPECT_EQ(r.exitStatus, 2);
    EXPECT_THAT(r.err, HasSubstr(c.stop));
    EXPECT_THAT(r.err, Not(HasSubstr(c.notSaid)));
    // Nothing else is asked, and the drive is not power-cycled.
    EXPECT_EQ(r.requests, (std::vector<Bytes>{{0x31}}));
    EXPECT_EQ(r.power, std::vector<char>{'0'});
  }
}

}  // namespace
