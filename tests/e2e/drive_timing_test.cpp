// The utility against a drive that answers late, twice or not at all: what the operator sees
// while waiting, and that an answer is never taken for the answer to another request.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "e2e/demo_scenario.h"
#include "e2e/harness.h"

namespace {

using testing::HasSubstr;
using testing::Not;
using Bytes = std::vector<std::uint8_t>;

std::string driveWithFaults(const std::string& faults) {
  return std::string(R"({
    "number": "9960440300123456",
    "status": {"phase": 3},
    "expiry": {"year": 2026, "month": 8, "day": 17, "max_reports": 30, "reports": 1},
    "archive": {"reports": {"1": [{"tag": 1048, "string": "ООО Ромашка"}]}},
    "faults": )") +
         faults + "}";
}

constexpr const char* kExpiry =
    "FN expiration data: {Datetime:{Year:26 Month:8 Day:17 Hour:0 Min:0} MaxReports:30 Reports:1}";

class DriveTimingTest : public testing::Test {
 protected:
  void SetUp() override {
    if (e2e::UtilityPath().empty()) GTEST_SKIP() << "utility not built";
  }
};

// The status answer arrives twice. The second copy waits on the line while the register asks
// for the expiry data; taken for the expiry answer it would give month 0, day 0.
TEST_F(DriveTimingTest, ADoubledAnswerIsDiscardedNotTakenForTheNextOne) {
  auto r = e2e::RunUtility(
      {.scenarioJson = driveWithFaults(R"([{"kind": "double", "command": "0x30", "at": 1}])"),
       .timeout = std::chrono::seconds(60)});
  EXPECT_THAT(r.err, HasSubstr(kExpiry));
  EXPECT_THAT(r.err, testing::ContainsRegex("warning Discarded [0-9]+ unread bytes from the "
                                            "fiscal drive before a request"));
  EXPECT_THAT(r.err, testing::ContainsRegex("debug Result: \\{\"TagID\":1,\"TagType\":\"stlv\","
                                            "\"Value\":\\[\\{[^]]*\\}\\]\\}"));
  EXPECT_EQ(r.requests,
            (std::vector<Bytes>{{0x31}, {0x30}, {0x32}, {0x44, 0x01, 0xFF, 0xFF}, {0x47}, {0x47}}));
}

// The factory number is read with the port's 600-second time-out; a drive that takes 12 s is
// reported twice while the operator waits, and the run goes on.
TEST_F(DriveTimingTest, ASilentDriveIsReportedEveryFiveSeconds) {
  auto r = e2e::RunUtility({.scenarioJson = driveWithFaults(
                                R"([{"kind": "delay", "command": "0x31", "at": 1, "ms": 12000}])"),
                            .timeout = std::chrono::seconds(60)});
  EXPECT_THAT(r.err, HasSubstr("info Waiting for the fiscal drive: answer to command 0x31, start "
                               "byte, 5 s of at most 600 s"));
  EXPECT_THAT(r.err, HasSubstr("info Waiting for the fiscal drive: answer to command 0x31, start "
                               "byte, 10 s of at most 600 s"));
  EXPECT_THAT(r.err, Not(HasSubstr("15 s of at most")));
  EXPECT_THAT(r.err, HasSubstr(kExpiry));
  EXPECT_EQ(r.power, std::vector<char>{'0'});
}

// A drive that falls silent in the middle of a report stops the run after the archive's own
// time-out (hardware.json's ArchiveTimeout, 10 s by default), not after the port's 600 s, and
// the stop names the report and the value; nothing is asked or saved.
TEST_F(DriveTimingTest, ASilentDriveInTheMiddleOfAReportStopsTheRunSoon) {
  struct Case {
    const char* name;
    std::string faults;
    std::map<std::string, std::string> files;
    std::string error;
  };
  const std::string kStep =
      "fatal чтение отчёта о регистрации 1 из архива ФН: GetFromArchiveError: ";
  const Case cases[] = {
      {"the sixth value, a time-out of 1 s",
       R"([{"kind": "silence", "command": "0x47", "at": 6, "repeat": true}])",
       {{"hardware.json", R"({"RestoreRegistration": {"ArchiveTimeout": 1}})"}},
       kStep + "значение 6: Timeout"},
      {"the opening, a time-out of 1 s",
       R"([{"kind": "silence", "command": "0x44", "at": 1, "repeat": true}])",
       {{"hardware.json", R"({"RestoreRegistration": {"ArchiveTimeout": 1}})"}},
       kStep + "открытие документа: Timeout"},
      {"the first value, the default time-out",
       R"([{"kind": "silence", "command": "0x47", "at": 1, "repeat": true}])",
       {},
       kStep + "значение 1: Timeout"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto scenario = nlohmann::json::parse(e2e::DemoScenario());
    scenario["faults"] = nlohmann::json::parse(c.faults);
    const auto started = std::chrono::steady_clock::now();
    auto r = e2e::RunUtility({.scenarioJson = scenario.dump(),
                              .args = {"-keep"},
                              .files = c.files,
                              .timeout = std::chrono::seconds(60)});
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitStatus, 2);
    EXPECT_THAT(r.err, HasSubstr(c.error));
    EXPECT_THAT(r.err, Not(HasSubstr("of at most 600 s")));
    EXPECT_THAT(r.out, Not(HasSubstr("Сохранение")));
    EXPECT_FALSE(std::filesystem::exists(r.workDir / "data/100_1_6.tbl"));
    // Not a bound on speed: a run that waited for the port's 600 s would have been killed.
    EXPECT_LT(took, std::chrono::seconds(60));
  }
}

// Each exchange is logged with its command, the bytes of its frames each way and its time; the
// end of the run says how many exchanges went over the line, their bytes and their time
// against the run's, whether the run succeeded or failed.
TEST_F(DriveTimingTest, EveryExchangeAndTheRunsLineAreLogged) {
  for (bool fails : {false, true}) {
    SCOPED_TRACE(fails ? "a run that fails" : "a run that succeeds");
    auto scenario = nlohmann::json::parse(e2e::DemoScenario());
    if (fails) {
      scenario["faults"] =
          nlohmann::json::parse(R"([{"kind": "code", "command": "0x47", "at": 3, "code": 3}])");
    }
    auto r = e2e::RunUtility(
        {.scenarioJson = scenario.dump(), .args = {"-keep"}, .timeout = std::chrono::seconds(60)});
    EXPECT_EQ(r.exitStatus, fails ? 2 : 0) << r.err;
    // The number request: start byte, length, command and check value out; its answer in.
    EXPECT_THAT(r.err, testing::ContainsRegex("debug FN exchange 0x31: 6 bytes out, [0-9]+ bytes "
                                              "in, [0-9]+ ms\n"));
    EXPECT_THAT(r.err, testing::ContainsRegex("debug FN exchange 0x47: 6 bytes out, [0-9]+ bytes "
                                              "in, [0-9]+ ms\n"));
    const std::string line =
        "info Обмен с ФН: запросов " + std::to_string(r.requests.size()) + ", байт отправлено ";
    EXPECT_THAT(r.err, HasSubstr(line));
    EXPECT_THAT(r.err, testing::ContainsRegex("получено [0-9]+, на линии [0-9]+ мс из [0-9]+ мс "
                                              "работы"));
  }
}

}  // namespace
