#include "fnsim/simulator.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include "register_line.h"

namespace fnsim {
namespace {

using testing::Hex;
using testing::RegisterLine;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The drive of these tests and its answers, framed (check values worked out independently).
constexpr const char* kDrive = R"(
  "number": "9960440300123456",
  "status": {"phase": 3, "current_doc": 1, "doc_data": 2, "session_state": 1, "flags": 8,
             "last_doc_datetime": {"year": 2024, "month": 5, "day": 17, "hour": 9, "minute": 3},
             "last_fd": 16909060},
  "expiry": {"year": 2026, "month": 5, "day": 17, "max_reports": 30, "reports": 1})";

const auto kStatusFrame =
    Hex("04 1F 00 00 03 01 02 01 08 18 05 11 09 03 39 39 36 30 34 34 30 33 30 30 31 32 33 34 35 36 "
        "04 03 02 01 60 25");
const auto kNumberFrame = Hex("04 11 00 00 39 39 36 30 34 34 30 33 30 30 31 32 33 34 35 36 74 01");
const auto kExpiryFrame = Hex("04 06 00 00 1A 05 11 1E 01 4A 0B");

std::vector<std::uint8_t> concat(std::initializer_list<std::vector<std::uint8_t>> parts) {
  std::vector<std::uint8_t> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

class TempDir {
 public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "fnsim-test-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& Path() const { return path_; }

 private:
  fs::path path_;
};

// Writes one character the way the register switches the drive's power.
void switchPower(const fs::path& file, char c) {
  int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0) << std::strerror(errno);
  ASSERT_EQ(::write(fd, &c, 1), 1);
  ::close(fd);
}

// A started simulator of `scenarioBody` (keys after the drive's) and the register's line to it.
class SimulatorTest : public ::testing::Test {
 protected:
  void Run(const std::string& extraKeys = "", SimulatorOptions options = {}) {
    std::string json = std::string("{") + kDrive + (extraKeys.empty() ? "" : ",") + extraKeys + "}";
    auto scenario = ParseScenario(json);
    ASSERT_TRUE(scenario.has_value()) << scenario.error().Message();
    sim_ = std::make_unique<Simulator>(std::move(*scenario), std::move(options));
    auto started = sim_->Start();
    ASSERT_TRUE(started.has_value()) << started.error().Message();
    line_ = std::make_unique<RegisterLine>(sim_->SlavePath());
    ASSERT_TRUE(line_->Open());
  }

  // Sends every request, then reads as many bytes as `expected` holds and compares.
  void ExpectExchange(const std::vector<std::vector<std::uint8_t>>& requests,
                      const std::vector<std::uint8_t>& expected) {
    for (const auto& r : requests) line_->Send(r);
    EXPECT_EQ(line_->Read(expected.size()), expected);
  }

  TempDir dir_;
  std::unique_ptr<Simulator> sim_;
  std::unique_ptr<RegisterLine> line_;
};

TEST_F(SimulatorTest, AnswersByteForByte) {
  Run();
  // The register frames the status request so.
  EXPECT_EQ(fiscal_store::transport::BuildFrame(std::vector<std::uint8_t>{0x30}),
            Hex("04 01 00 30 FF CD"));
  struct Case {
    std::string name;
    std::vector<std::uint8_t> request;
    std::vector<std::uint8_t> answer;
  };
  const Case cases[] = {
      {"status", {0x30}, kStatusFrame},
      {"number", {0x31}, kNumberFrame},
      {"expiry", {0x32}, kExpiryFrame},
      {"extra data ignored", {0x31, 0x00}, kNumberFrame},
      {"unknown command", {0x99, 0x01}, Hex("04 01 00 01 8D EB")},
      {"empty request", {}, Hex("04 01 00 01 8D EB")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectExchange({c.request}, c.answer);
  }
}

TEST_F(SimulatorTest, AnswerCodeOverrideKeepsTheData) {
  Run(R"("answer_codes": {"0x32": 2}, "status": {"number": "0000000000000042"})");
  ExpectExchange({{0x32}}, Hex("04 06 00 02 1A 05 11 1E 01 0A 80"));
  // The status carries its own number when the scenario gives one.
  line_->Send({0x30});
  auto status = line_->Read(36);
  ASSERT_EQ(status.size(), 36u);
  EXPECT_EQ(std::string(status.begin() + 14, status.begin() + 30), "0000000000000042");
}

// Each fault hits the first expiry request; the number request after it shows where the
// drive's next answer starts.
TEST_F(SimulatorTest, FaultKinds) {
  struct Case {
    std::string fault;
    std::vector<std::uint8_t> first;
  };
  const Case cases[] = {
      {R"({"kind": "silence", "at": 1})", {}},
      {R"({"kind": "code_only", "at": 1})", Hex("04 01 00 00 AC FB")},
      {R"({"kind": "short", "at": 1, "bytes": 2})", Hex("04 03 00 00 1A 05 C3 43")},
      {R"({"kind": "short", "at": 1, "bytes": 99})", kExpiryFrame},
      {R"({"kind": "code", "at": 1, "code": 2})", Hex("04 06 00 02 1A 05 11 1E 01 0A 80")},
      {R"({"kind": "empty", "at": 1})", Hex("04 00 00 0F 1D")},
      {R"({"kind": "bad_crc", "at": 1})", Hex("04 06 00 00 1A 05 11 1E 01 B5 F4")},
      {R"({"kind": "bad_crc", "at": 1, "crc": 4660})", Hex("04 06 00 00 1A 05 11 1E 01 34 12")},
      {R"({"kind": "length", "at": 1, "length": 2000})", Hex("04 D0 07 00 1A 05 11 1E 01 20 A4")},
      {R"({"kind": "truncated", "at": 1, "bytes": 5})", Hex("04 06 00 00 1A")},
      {R"({"kind": "truncated", "at": 1})", Hex("04 06 00")},
      {R"({"kind": "raw", "at": 1, "hex": "06 06 06"})", Hex("06 06 06")},
      {R"({"kind": "delay", "at": 1, "ms": 30})", kExpiryFrame},
      {R"({"kind": "stray", "at": 1, "byte": 6})", concat({Hex("06"), kExpiryFrame})},
      {R"({"kind": "double", "at": 1})", concat({kExpiryFrame, kExpiryFrame})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault);
    Run(R"("faults": [)" + c.fault + "]");
    ExpectExchange({{0x32}, {0x31}}, concat({c.first, kNumberFrame}));
    EXPECT_EQ(sim_->Requests(), (std::vector<std::vector<std::uint8_t>>{{0x32}, {0x31}}));
  }
}

TEST_F(SimulatorTest, FaultsOfOneRequestCombineByStage) {
  // Listed in the "wrong" order on purpose: the stages fix the order.
  Run(R"("faults": [{"kind": "stray", "at": 1, "byte": 255}, {"kind": "bad_crc", "at": 1},
                    {"kind": "short", "at": 1, "bytes": 2}])");
  // short: 04 03 00 00 1A 05 C3 43; its check value inverted: 3C BC; the stray byte before.
  ExpectExchange({{0x32}}, Hex("FF 04 03 00 00 1A 05 3C BC"));
}

TEST_F(SimulatorTest, StrayByteThenResendSendsTheFrameAgain) {
  Run(R"("faults": [{"kind": "stray", "command": "0x32", "at": 1, "byte": 6, "strays": 2}])");
  ExpectExchange({{0x32}}, concat({Hex("06"), kExpiryFrame}));
  // The register asks again with the single byte 0x05.
  line_->Write({0x05});
  EXPECT_EQ(line_->Read(kExpiryFrame.size() + 1), concat({Hex("06"), kExpiryFrame}));
  line_->Write({0x05});
  EXPECT_EQ(line_->Read(kExpiryFrame.size()), kExpiryFrame);
  EXPECT_EQ(sim_->Resends(), 2u);
  // A resend is not a request.
  EXPECT_EQ(sim_->Requests().size(), 1u);
  // After a silent answer there is nothing to send again.
  sim_.reset();
  Run(R"("faults": [{"kind": "silence", "at": 2}])");
  ExpectExchange({{0x32}}, kExpiryFrame);
  line_->Send({0x31});
  line_->Write({0x05});
  ExpectExchange({{0x30}}, kStatusFrame);
}

TEST_F(SimulatorTest, FaultCountingOnceCountAndRepeat) {
  struct Case {
    std::string faults;
    std::vector<std::vector<std::uint8_t>> requests;
    std::vector<std::uint8_t> answers;
  };
  const Case cases[] = {
      {"once, any command: only the 2nd request",
       {{0x31}, {0x32}, {0x32}},
       concat({kNumberFrame, kExpiryFrame})},
      {"count 2 of command 0x30: its 2nd and 3rd",
       {{0x30}, {0x31}, {0x30}, {0x30}, {0x30}},
       concat({kStatusFrame, kNumberFrame, kStatusFrame})},
      {"repeat of command 0x30 from its 1st", {{0x30}, {0x30}, {0x30}, {0x31}}, kNumberFrame},
  };
  const std::string faults[] = {
      R"([{"kind": "silence", "at": 2}])",
      R"([{"kind": "silence", "command": "0x30", "at": 2, "count": 2}])",
      R"([{"kind": "silence", "command": 48, "at": 1, "repeat": true}])",
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].faults);
    Run(R"("faults": )" + faults[i]);
    // A final expiry request marks the end: nothing may come between the answers expected.
    auto requests = cases[i].requests;
    requests.push_back({0x32});
    ExpectExchange(requests, concat({cases[i].answers, kExpiryFrame}));
  }
}

TEST_F(SimulatorTest, GarbageDoesNotStopTheDrive) {
  SimulatorOptions options;
  options.FrameIdleReset = 20ms;
  Run("", options);
  // Noise without start or resend bytes is counted and ignored.
  line_->Write(Hex("00 11 22 33 FF"));
  ExpectExchange({{0x31}}, kNumberFrame);
  EXPECT_EQ(sim_->DiscardedBytes(), 5u);

  // A frame with a wrong check value is dropped and not recorded.
  line_->Write(Hex("04 01 00 30 FF CE"));
  ExpectExchange({{0x32}}, kExpiryFrame);
  EXPECT_EQ(sim_->Requests(), (std::vector<std::vector<std::uint8_t>>{{0x31}, {0x32}}));

  // Every byte value, over and over; the drive may answer some of it, but it lives on and,
  // once the noise has stopped for the idle time, answers the next request.
  std::mt19937 random(20240517);
  std::vector<std::uint8_t> noise(20000);
  for (auto& b : noise) b = static_cast<std::uint8_t>(random());
  line_->Write(noise);
  std::this_thread::sleep_for(100ms);
  while (!line_->Read(4096, 50ms).empty()) {
  }
  std::this_thread::sleep_for(50ms);
  ExpectExchange({{0x30}}, kStatusFrame);
  EXPECT_EQ(sim_->Requests().back(), std::vector<std::uint8_t>{0x30});
}

TEST_F(SimulatorTest, RecordsRequests) {
  SimulatorOptions options;
  options.RecordFile = dir_.Path() / "record.txt";
  Run("", options);
  const std::vector<std::vector<std::uint8_t>> sent = {
      {0x31}, {0x44, 0x03, 0xFF, 0xFF}, {}, {0x30}};
  // Every request is answered (report 3 is not in the archive: NoData; the empty request:
  // UnknownCommand), so the last answer marks the end.
  ExpectExchange(sent, concat({kNumberFrame, Hex("04 01 00 08 A4 7A"), Hex("04 01 00 01 8D EB"),
                               kStatusFrame}));
  EXPECT_EQ(sim_->Requests(), sent);
  sim_->Stop();
  std::ifstream in(options.RecordFile);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "31\n44 03 FF FF\n\n30\n");
}

class PowerTest : public SimulatorTest {
 protected:
  void SetUp() override {
    power_ = dir_.Path() / "fn_power";
    SimulatorOptions options;
    options.PowerFile = power_;
    options.FrameIdleReset = 0ms;
    Run(R"("faults": [{"kind": "silence", "command": "0x31", "at": 1}])", options);
  }
  void Switch(char c) {
    switchPower(power_, c);
    ASSERT_TRUE(sim_->WaitForPowerEvents(++switches_, 5s));
  }
  fs::path power_;
  std::size_t switches_ = 0;
};

TEST_F(PowerTest, RecordsEverySwitch) {
  struct stat st{};
  ASSERT_EQ(::stat(power_.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  EXPECT_TRUE(sim_->PowerOn());
  Switch('0');
  Switch('1');
  EXPECT_FALSE(sim_->PowerOn());
  Switch('0');
  EXPECT_TRUE(sim_->PowerOn());
  EXPECT_EQ(sim_->PowerEvents(), (std::vector<char>{'0', '1', '0'}));
  sim_->Stop();
  EXPECT_FALSE(fs::exists(power_));
  // What was seen stays readable after the stop.
  EXPECT_EQ(sim_->PowerEvents().size(), 3u);
}

TEST_F(PowerTest, DriveWithoutPowerAnswersNothing) {
  Switch('1');
  line_->Send({0x32});
  // The terminal hands bytes on with a little delay: wait until the drive has heard them
  // before it gets its power back.
  for (int i = 0; i < 500 && sim_->DiscardedBytes() < 6; ++i) std::this_thread::sleep_for(10ms);
  Switch('0');
  // The first bytes on the line are the status answer: the expiry request went unheard.
  ExpectExchange({{0x30}}, kStatusFrame);
  EXPECT_EQ(sim_->Requests(), (std::vector<std::vector<std::uint8_t>>{{0x30}}));
  EXPECT_EQ(sim_->DiscardedBytes(), 6u);
}

TEST_F(PowerTest, UsedFaultStaysUsedAcrossAPowerCycle) {
  line_->Send({0x31});  // silenced
  ASSERT_TRUE(sim_->WaitForRequests(1, 5s));
  Switch('1');
  Switch('0');
  ExpectExchange({{0x31}}, kNumberFrame);
}

TEST_F(PowerTest, PowerLossForgetsAPartialRequest) {
  line_->Write(Hex("04 01 00"));
  Switch('1');
  Switch('0');
  ExpectExchange({{0x32}}, kExpiryFrame);
}

TEST_F(PowerTest, PowerLossDropsAnAnswerNotYetSent) {
  sim_.reset();
  switches_ = 0;
  SimulatorOptions options;
  options.PowerFile = power_;
  Run(R"("faults": [{"kind": "delay", "at": 1, "ms": 3000}])", options);
  line_->Send({0x30});
  ASSERT_TRUE(sim_->WaitForRequests(1, 5s));
  Switch('1');
  Switch('0');
  ExpectExchange({{0x31}}, kNumberFrame);
}

TEST(SimulatorLifeTest, StartFailures) {
  TempDir dir;
  Scenario scenario;
  {
    SimulatorOptions o;
    o.PowerFile = dir.Path() / "missing" / "fn_power";
    Simulator sim(scenario, o);
    auto started = sim.Start();
    ASSERT_FALSE(started.has_value());
    EXPECT_EQ(started.error().Message(),
              "fnsim: mkfifo " + o.PowerFile.string() + ": No such file or directory");
  }
  {
    SimulatorOptions o;
    o.PowerFile = dir.Path() / "regular";
    std::ofstream(o.PowerFile) << "0";
    Simulator sim(scenario, o);
    auto started = sim.Start();
    ASSERT_FALSE(started.has_value());
    EXPECT_EQ(started.error().Message(),
              "fnsim: power file " + o.PowerFile.string() + " exists and is not a FIFO");
    EXPECT_TRUE(fs::is_regular_file(o.PowerFile));  // left alone
  }
  {
    SimulatorOptions o;
    o.PowerFile = dir.Path() / "fifo";
    ASSERT_EQ(::mkfifo(o.PowerFile.c_str(), 0600), 0);  // left over from an earlier run
    Simulator sim(scenario, o);
    ASSERT_TRUE(sim.Start().has_value());
    auto again = sim.Start();
    ASSERT_FALSE(again.has_value());
    EXPECT_EQ(again.error().Message(), "fnsim: the simulator was already started");
  }
}

TEST(SimulatorLifeTest, StopIsSafeAnyTime) {
  Scenario scenario;
  {
    Simulator never(scenario);
  }
  Simulator sim(scenario);
  sim.Stop();
  Simulator running(scenario);
  ASSERT_TRUE(running.Start().has_value());
  EXPECT_TRUE(running.SlavePath().starts_with("/dev/pts/"));
  running.Stop();
  running.Stop();
  EXPECT_FALSE(running.WaitForRequests(1, 1s));  // returns at once: the simulator has stopped
}

}  // namespace
}  // namespace fnsim
