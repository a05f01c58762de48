// The harness itself, through /bin/sh, so that it is known to work before the utility exists.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "e2e/harness.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

RunResult Shell(const std::string& script, RunOptions options = {}) {
  options.args = {"-c", script};
  return RunCommand("/bin/sh", options);
}

TEST(HarnessSmokeTest, RunsAProgramAgainstTheDrive) {
  RunOptions options;
  options.scenarioJson = R"({"number": "9960440300123456"})";
  options.stdinText = "first\nsecond\n";
  options.files = {{"fn_port.json", R"({"Speed": 9600})"},
                   {"hardware.json", R"({"port": "${FN_PORT}", "dir": "${WORK_DIR}"})"},
                   {"data/note.txt", "kept"}};
  options.env = {{"KX_E2E_SMOKE", "yes"}};
  // The script answers like an operator, switches the drive off and on as the register does,
  // asks for the drive's number (04 01 00 31 DE DD) and prints the 22-byte answer in hex.
  std::optional<fs::path> dir;
  {
    auto r = Shell(R"sh(
      read a; read b; echo "got $a $b"
      echo "env $KX_E2E_SMOKE $KX_FN_RESET_PAUSE_MS" >&2
      printf 0 > "$KX_FN_POWER_FILE"; printf 1 > "$KX_FN_POWER_FILE"; printf 0 > "$KX_FN_POWER_FILE"
      port=$(sed -n 's/.*"Name": *"\(.*\)".*/\1/p' fn_port.json)
      printf '\004\001\000\061\336\335' > "$port"
      timeout 10 head -c 22 < "$port" | od -An -tx1 | tr -d '\n'; echo
      cat data/note.txt; exit 7)sh",
                   options);
    EXPECT_EQ(r.exitStatus, 7) << r.err;
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.out,
              "got first second\n"
              " 04 11 00 00 39 39 36 30 34 34 30 33 30 30 31 32 33 34 35 36 74 01\n"
              "kept");
    EXPECT_EQ(r.err, "env yes 0\n");
    EXPECT_EQ(r.RequestsHex(), std::vector<std::string>{"31"});
    EXPECT_EQ(r.power, (std::vector<char>{'0', '1', '0'}));

    // The files stay on disk while the result lives.
    auto port = nlohmann::json::parse(r.ReadFile("fn_port.json"));
    auto hardware = nlohmann::json::parse(r.ReadFile("hardware.json"));
    EXPECT_EQ(port["Speed"], 9600);
    EXPECT_TRUE(port["Name"].get<std::string>().starts_with("/dev/pts/")) << port.dump();
    EXPECT_EQ(hardware["port"], port["Name"]);
    EXPECT_EQ(hardware["dir"], r.workDir.string());
    dir = r.workDir;
    EXPECT_TRUE(fs::is_directory(*dir));
  }
  EXPECT_FALSE(fs::exists(*dir));
}

TEST(HarnessSmokeTest, WithoutPortFileWritesOnlyTheFilesGiven) {
  RunOptions options;
  options.writePortFile = false;
  options.files = {{"fn_port.json", "not json"}};
  auto r = Shell("cat fn_port.json; ls", options);
  EXPECT_EQ(r.exitStatus, 0) << r.err;
  EXPECT_EQ(r.out, "not jsonfn_port.json\nfn_power\n");
  EXPECT_TRUE(r.requests.empty());
  EXPECT_TRUE(r.power.empty());
}

TEST(HarnessSmokeTest, FeedsAndDrainsLargeStreamsTogether) {
  // 100 kB on standard error before the program reads its input: a harness that wrote all of
  // standard input before reading anything would deadlock here.
  RunOptions options;
  options.stdinText = std::string(300000, 'i');
  auto r = Shell("head -c 100000 /dev/zero | tr '\\0' e >&2; cat", options);
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_EQ(r.out, options.stdinText);
  EXPECT_EQ(r.err, std::string(100000, 'e'));
}

TEST(HarnessSmokeTest, TimeoutKillsTheProgram) {
  RunOptions options;
  options.timeout = std::chrono::seconds(1);
  auto r = Shell("echo started; sleep 30 & wait", options);
  EXPECT_EQ(r.exitStatus, -1);
  EXPECT_TRUE(r.timedOut);
  EXPECT_EQ(r.out, "started\n");
  // The failure says what the program was doing: its command line and where it waited.
  EXPECT_THAT(r.err,
              testing::HasSubstr("harness: the program did not end in 1 s and was killed: ["));
  EXPECT_THAT(r.err, testing::HasSubstr("echo started; sleep 30 & wait], state S, threads 1"));
}

TEST(HarnessSmokeTest, ProgramThatCannotRun) {
  auto r = RunCommand("/nonexistent/restore_registration", {});
  EXPECT_EQ(r.exitStatus, 127);
  EXPECT_EQ(r.err, "harness: cannot run the program\n");
}

TEST(HarnessSmokeTest, UtilityPath) {
  if (UtilityPath().empty()) GTEST_SKIP() << "restore_registration is not built yet";
  EXPECT_TRUE(fs::exists(UtilityPath())) << UtilityPath();
}

}  // namespace
}  // namespace e2e
