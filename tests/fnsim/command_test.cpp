// The fnsim command, run as a program.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "support/build_paths.h"
#include "support/target_emulator.h"

namespace {

namespace fs = std::filesystem;

std::string readFile(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class CommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "fnsim-cmd-XXXXXX").string();
    dir_ = ::mkdtemp(pattern.data());
    std::ofstream(dir_ / "drive.json") << R"({"number": "9960440300123456"})";
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  // Runs `fnsim ARGS` by the shell in the temporary directory; stdout and stderr are kept.
  int Fnsim(const std::string& args, const std::string& env = "") {
    std::string line = "cd '" + dir_.string() + "' && " + env + " " +
                       testsupport::ShellCommand(testsupport::FromExecutable(FNSIM_COMMAND)) + " " +
                       args + " >out.txt 2>err.txt </dev/null";
    int status = std::system(line.c_str());
    out_ = readFile(dir_ / "out.txt");
    err_ = readFile(dir_ / "err.txt");
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  fs::path dir_;
  std::string out_, err_;
};

TEST_F(CommandTest, RunPointsThePortFileAtTheDriveAndPassesTheExitStatus) {
  // The lower-case "name" has to be replaced by "Name" while the other two keys keep their values.
  std::ofstream(dir_ / "fn_port.json") << R"({"name": "/dev/ttyS1", "Speed": 9600, "Timeout": 3})";
  int status = Fnsim(
      "--scenario drive.json --run -- sh -c "
      "'echo \"$KX_FN_POWER_FILE $KX_FN_RESET_PAUSE_MS\"; test -p \"$KX_FN_POWER_FILE\" && echo "
      "fifo; "
      "exit 3'");
  EXPECT_EQ(status, 3) << err_;
  // The pause is 0 because this call sets none in the environment. The word fifo appears only if
  // the power file exists as a named pipe while the child command is running.
  EXPECT_EQ(out_, (dir_ / "fn_power").string() + " 0\nfifo\n");
  auto port = nlohmann::json::parse(readFile(dir_ / "fn_port.json"));
  EXPECT_TRUE(port["Name"].get<std::string>().starts_with("/dev/pts/")) << port.dump();
  EXPECT_EQ(port["Speed"], 9600);
  EXPECT_EQ(port["Timeout"], 3);
  EXPECT_FALSE(port.contains("name"));
  EXPECT_FALSE(fs::exists(dir_ / "fn_power"));  // removed when the drive stops
}

// A pause already in the environment wins over the 0 seen in the test above, and a relative
// --power-file reaches the child as a full path. This call also shows that --run works without the
// "--" separator.
TEST_F(CommandTest, RunKeepsAResetPauseGivenAndUsesThePowerFileGiven) {
  int status = Fnsim(
      "--scenario drive.json --power-file line --run sh -c "
      "'echo \"$KX_FN_POWER_FILE $KX_FN_RESET_PAUSE_MS\"'",
      "KX_FN_RESET_PAUSE_MS=250");
  EXPECT_EQ(status, 0) << err_;
  EXPECT_EQ(out_, (dir_ / "line").string() + " 250\n");
}

TEST_F(CommandTest, RecordsWhatTheCommandAsksTheDrive) {
  // The command sends the number request (04 01 00 31 DE DD) and waits for the 22-byte answer;
  // it switches the power off and on first.
  int status = Fnsim(
      "--scenario drive.json --record requests.txt --run -- sh -c '"
      "port=$(sed -n \"s/.*\\\"Name\\\": *\\\"\\(.*\\)\\\".*/\\1/p\" fn_port.json); "
      "printf 1 > \"$KX_FN_POWER_FILE\"; printf 0 > \"$KX_FN_POWER_FILE\"; "
      "printf \"\\004\\001\\000\\061\\336\\335\" > \"$port\"; "
      "timeout 10 head -c 22 < \"$port\" | od -An -tx1 | tr -d \"\\n\"'");
  EXPECT_EQ(status, 0) << err_;
  // The 22 bytes are the start byte, two length bytes (11 00, so 17), the answer code 00, sixteen
  // ASCII digits of the number and two check bytes. od puts a space before each byte and breaks
  // the line after 16; tr removes the breaks.
  EXPECT_EQ(out_, " 04 11 00 00 39 39 36 30 34 34 30 33 30 30 31 32 33 34 35 36 74 01");
  // The record holds the message alone, without start byte, length and check value.
  EXPECT_EQ(readFile(dir_ / "requests.txt"), "31\n");
}

// A bad scenario and bad usage both end with status 2, and the reason is the first thing on
// stderr.
TEST_F(CommandTest, RefusesABadScenarioOrUsage) {
  std::ofstream(dir_ / "bad.json") << R"({"number": "123"})";
  EXPECT_EQ(Fnsim("--scenario bad.json --run -- true"), 2);
  EXPECT_EQ(err_, "fnsim: scenario: number: must be 16 characters, has 3 (bad.json)\n");
  EXPECT_EQ(Fnsim("--run -- true"), 2);
  EXPECT_TRUE(err_.starts_with("fnsim: --scenario is required\nusage: fnsim")) << err_;
  EXPECT_EQ(Fnsim("--scenario drive.json --run"), 2);
  EXPECT_TRUE(err_.starts_with("fnsim: --run needs a command\n")) << err_;
  EXPECT_EQ(Fnsim("--scenario drive.json --bogus"), 2);
  EXPECT_TRUE(err_.starts_with("fnsim: unknown argument --bogus\n")) << err_;
}

TEST_F(CommandTest, ServesUntilTerminated) {
  std::string scenario = (dir_ / "drive.json").string();
  std::vector<std::string> words = testsupport::TargetEmulator();
  for (const std::string& arg :
       {testsupport::FromExecutable(FNSIM_COMMAND), std::string("--scenario"), scenario}) {
    words.push_back(arg);
  }
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  int out[2];
  ASSERT_EQ(::pipe(out), 0);
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::dup2(out[1], STDOUT_FILENO);
    ::close(out[0]);
    ::close(out[1]);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(out[1]);
  std::string line;
  char c;
  while (::read(out[0], &c, 1) == 1 && c != '\n') line.push_back(c);
  ::close(out[0]);
  EXPECT_TRUE(line.starts_with("/dev/pts/")) << line;
  EXPECT_TRUE(fs::exists(line));
  ::kill(pid, SIGTERM);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
