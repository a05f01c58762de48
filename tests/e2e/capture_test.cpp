// -capture: a run records its exchanges as a scenario of the simulated drive, and that scenario
// answers the same run as the drive did: the same output, the same cells, the same failure.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "e2e/demo_scenario.h"
#include "e2e/harness.h"

namespace {

using e2e::Lines;
using testing::HasSubstr;

// Without the built binary there is nothing to run, so the test is skipped, not failed.
class CaptureTest : public testing::Test {
 protected:
  void SetUp() override {
    if (e2e::UtilityPath().empty()) GTEST_SKIP() << "utility not built";
  }
};

TEST_F(CaptureTest, ASessionReplaysToTheSameOutputCellsAndFailure) {
  auto silentAtSix = nlohmann::json::parse(e2e::DemoScenario());
  silentAtSix["faults"] =
      nlohmann::json::parse(R"([{"kind": "silence", "command": "0x47", "at": 6, "repeat": true}])");
  auto brokenStatus = nlohmann::json::parse(e2e::DemoScenario());
  brokenStatus["faults"] =
      nlohmann::json::parse(R"([{"kind": "bad_crc", "command": "0x30", "at": 1}])");
  const std::map<std::string, std::string> quickArchive{
      {"hardware.json", R"({"RestoreRegistration": {"ArchiveTimeout": 1}})"}};
  struct Case {
    const char* name;
    std::string scenario;
    std::vector<std::string> args;
    std::string stdinText;
    std::map<std::string, std::string> files;
    int exitStatus;
  };
  const Case cases[] = {
      {"the dialog, answers kept", e2e::DemoScenario(), {}, Lines(22) + "y\n", {}, 0},
      {"-keep", e2e::DemoScenario(), {"-keep"}, "", {}, 0},
      {"-list of three", e2e::ScenarioFile(KX_REGISTRATIONS_SCENARIO), {"-list"}, "", {}, 0},
      {"a status answer that does not check, then the dialog",
       brokenStatus.dump(),
       {"-keep"},
       "",
       {},
       0},
      {"silence at the sixth value", silentAtSix.dump(), {"-keep"}, "", quickArchive, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"-capture", "capture.json"});
    auto live = e2e::RunUtility({.scenarioJson = c.scenario,
                                 .args = args,
                                 .stdinText = c.stdinText,
                                 .files = c.files,
                                 .timeout = std::chrono::seconds(60)});
    ASSERT_EQ(live.exitStatus, c.exitStatus) << live.err;
    const std::string capture = live.ReadFile("capture.json");
    ASSERT_FALSE(capture.empty());
    EXPECT_THAT(live.err, HasSubstr("Обмен с ФН записан в capture.json: запросов " +
                                    std::to_string(live.requests.size())));

    // The capture as the drive: the same run again, without -capture.
    auto replayed = e2e::RunUtility({.scenarioJson = capture,
                                     .args = c.args,
                                     .stdinText = c.stdinText,
                                     .files = c.files,
                                     .timeout = std::chrono::seconds(60)});
    EXPECT_EQ(replayed.exitStatus, c.exitStatus) << replayed.err;
    EXPECT_EQ(replayed.OutWithoutCopyName(), live.OutWithoutCopyName());
    EXPECT_EQ(replayed.Cells(), live.Cells());
    EXPECT_EQ(replayed.FatalLine(), live.FatalLine());
    EXPECT_EQ(replayed.requests, live.requests);
    EXPECT_EQ(replayed.power, live.power);
  }
}

}  // namespace
