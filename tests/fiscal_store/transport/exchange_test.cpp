#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "fiscal_store/transport/frame.h"
#include "fiscal_store/transport/power_fixture.h"
#include "fiscal_store/transport/transport.h"
#include "platform/log.h"
#include "support/fake_clock.h"
#include "support/fake_serial_port.h"

namespace fiscal_store::transport {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;
using testing::ElementsAre;

// Fails at the write, before an answer is awaited. DiscardInput succeeds with zero bytes, so
// clearing old input cannot be the source of the error.
class FailingWritePort final : public platform::SerialPort {
 public:
  platform::Result<std::size_t> Write(std::span<const std::uint8_t>) override {
    return platform::Fail("write: input/output error");
  }
  platform::Result<std::size_t> Read(std::span<std::uint8_t>, std::chrono::nanoseconds) override {
    return std::size_t{0};
  }
  platform::Status Flush() override { return {}; }
  platform::Result<std::size_t> DiscardInput() override { return std::size_t{0}; }
};

// Inherits the temporary power line, so a power-cycle after a failed receive records its two 5 s
// pauses instead of waiting them out.
class ExchangeTest : public PowerLineTest {
 protected:
  // Each chunk is one arrival on the line. The port shares log_, which can thus be read after the
  // port has moved into con_. The 600 s apply when Exchange is given 0s.
  RS232_con& connect(std::deque<Bytes> chunks) {
    con_.Attach(std::make_unique<testsupport::FakeSerialPort>(std::move(chunks), log_), 600s);
    return con_;
  }
  std::shared_ptr<testsupport::FakePortLog> log_ = std::make_shared<testsupport::FakePortLog>();
  RS232_con con_;
};

TEST_F(ExchangeTest, SendsOneFrameAndClearsTheTopBitOfTheAnswerCode) {
  auto& con = connect({BuildFrame(Bytes{0x81, 0x07})});
  auto r = con.Exchange(Bytes{0x30}, 0s);
  ASSERT_TRUE(r.has_value()) << r.error().Message();
  // The code 0x81 comes back as 0x81 & 0x7F = 0x01, behind the length bytes 02 00; the 0x07 after
  // it is left alone.
  EXPECT_THAT(*r, ElementsAre(0x02, 0x00, 0x01, 0x07));
  EXPECT_THAT(log_->writes, ElementsAre(Bytes{0x04, 0x01, 0x00, 0x30, 0xFF, 0xCD}));
  EXPECT_TRUE(pauses_.empty());
}

TEST_F(ExchangeTest, EmptyAnswerIsReturnedUnmasked) {
  auto& con = connect({BuildFrame(Bytes{})});
  auto r = con.Exchange(Bytes{0x30}, 0s);
  ASSERT_TRUE(r.has_value());
  // With length 0 there is no code byte at index 2, so the masking has to be skipped.
  EXPECT_THAT(*r, ElementsAre(0x00, 0x00));
}

TEST_F(ExchangeTest, FailedReceivePowerCyclesTheDrive) {
  platform::log::Capture capture;
  auto frame = BuildFrame(Bytes{0x00});
  // Flips one bit of the check value's high byte, so the frame arrives complete but fails its
  // check.
  frame.back() ^= 1;
  auto& con = connect({frame});
  auto r = con.Exchange(Bytes{0x30}, 0s);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().Message(), "CRC error");
  EXPECT_EQ(seenAtPause_, (std::vector<std::string>{"1", "0"}));
  EXPECT_EQ(pauses_, (std::vector<std::chrono::milliseconds>{5s, 5s}));
  EXPECT_TRUE(capture.Contains("error Exchange (getResponse) error: CRC error"));
}

TEST_F(ExchangeTest, FailedSendDoesNotReset) {
  platform::log::Capture capture;
  con_.Attach(std::make_unique<FailingWritePort>(), 600s);
  auto r = con_.Exchange(Bytes{0x30}, 0s);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().Message(), "write: input/output error");
  EXPECT_TRUE(pauses_.empty());
  EXPECT_TRUE(capture.Contains("error Exchange (sendRequest) error: write: input/output error"));
}

TEST_F(ExchangeTest, ZeroTimeoutMeansTheDefaultAndAnotherReplacesIt) {
  testsupport::FakeClock clock;
  auto port = std::make_unique<testsupport::TimedPort>(clock, 1h, Bytes{});
  // con_ takes over the port; this pointer only reads the recorded waits and is usable while con_
  // holds the port.
  auto* silent = port.get();
  con_.Attach(std::move(port), 7s, clock);
  auto r = con_.Exchange(Bytes{0x30}, 0s);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().Message(), "Timeout");
  // The 7 s wait is cut once for the waiting line.
  EXPECT_THAT(silent->waits, ElementsAre(5s, 2s));

  silent->waits.clear();
  // 2 s is below the 5 s reporting step, so the wait is not split.
  ASSERT_FALSE(con_.Exchange(Bytes{0x30}, 2s).has_value());
  EXPECT_THAT(silent->waits, ElementsAre(2s));
}

// A frame the drive sent twice, or an answer that came after its exchange gave up, waits on
// the line; the next exchange must get its own answer, not that one.
TEST_F(ExchangeTest, UnreadInputIsDiscardedBeforeTheNextRequest) {
  platform::log::Capture capture;
  const Bytes first = BuildFrame(Bytes{0x00, 0x11});
  Bytes doubled = first;
  doubled.insert(doubled.end(), first.begin(), first.end());
  // The second chunk stands for an answer that arrives later. The discard before the second
  // request takes only the rest of the first chunk, the 7-byte copy: 1 start, 2 length, 2 message
  // and 2 check bytes.
  auto& con = connect({doubled, BuildFrame(Bytes{0x00, 0x22})});
  auto a = con.Exchange(Bytes{0x30}, 0s);
  ASSERT_TRUE(a.has_value());
  EXPECT_THAT(*a, ElementsAre(0x02, 0x00, 0x00, 0x11));
  // The first exchange discards too, but finds nothing, and that is not logged.
  EXPECT_FALSE(capture.Contains("Discarded"));
  auto b = con.Exchange(Bytes{0x32}, 0s);
  ASSERT_TRUE(b.has_value());
  EXPECT_THAT(*b, ElementsAre(0x02, 0x00, 0x00, 0x22));
  EXPECT_EQ(log_->discards, 2);
  EXPECT_TRUE(
      capture.Contains("warning Discarded 7 unread bytes from the fiscal drive before a request"));
}

TEST_F(ExchangeTest, DurationsAreMeasuredWithTheGivenClock) {
  testsupport::FakeClock clock;
  con_.Attach(std::make_unique<testsupport::TimedPort>(clock, 3s, BuildFrame(Bytes{0x00})), 600s,
              clock);
  // The counter outlives each test, so only its growth is compared. It holds nanoseconds: 3 s add
  // 3,000,000,000.
  const auto held = Counters.Exchange.load();
  ASSERT_TRUE(con_.Exchange(Bytes{0x30}, 0s).has_value());
  EXPECT_EQ(con_.MaxDuration(), 3s);
  EXPECT_EQ(Counters.Exchange.load() - held, std::chrono::nanoseconds(3s).count());
}

TEST_F(ExchangeTest, CountersAdvance) {
  const auto total = Counters.Total.load();
  const auto held = Counters.Exchange.load();
  auto& con = connect({BuildFrame(Bytes{0x00})});
  ASSERT_TRUE(con.Exchange(Bytes{0x30}, 0s).has_value());
  EXPECT_GT(Counters.Total.load(), total);
  EXPECT_GT(Counters.Exchange.load(), held);
  EXPECT_GE(Counters.Total.load() - total, Counters.Exchange.load() - held);
  EXPECT_GE(Counters.Rate.Rate(), 1);
  EXPECT_GT(con.MaxDuration(), 0ns);
  EXPECT_THAT(Counters.String(),
              testing::MatchesRegex(R"(\{"Total":[0-9]+,"Exchange":[0-9]+,"Rate":[0-9]+\})"));
}

TEST_F(ExchangeTest, HistogramObservesBothDurations) {
  struct Recorder : ExchangeHistogram {
    std::vector<std::string> labels;
    void Observe(std::string_view label, double) override { labels.emplace_back(label); }
  };
  auto rec = std::make_shared<Recorder>();
  SetExchangeHistogram(rec);
  auto& con = connect({BuildFrame(Bytes{0x00})});
  ASSERT_TRUE(con.Exchange(Bytes{0x30}, 0s).has_value());
  // Unhooked before the check, so later exchanges do not report to this recorder.
  SetExchangeHistogram(nullptr);
  EXPECT_THAT(rec->labels, ElementsAre("exchange", "total"));
}

// The port's settings: the defaults it is given, fn_port.json of the folder it is given over
// them (keys in any case; a key of the wrong type keeps its value, the others apply).
TEST(PortConfigTest, FnPortJsonOfTheGivenFolderIsDecodedOverTheDefaults) {
  namespace fs = std::filesystem;
  std::string tmpl = (fs::temp_directory_path() / "fn_port_test_XXXXXX").string();
  ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
  const fs::path dir = tmpl;
  const RS232Configuration defaults{"/dev/ttyS1", 115200, 600};
  struct Case {
    const char* file;  // nullptr: no fn_port.json
    RS232Configuration want;
    std::string logged;
  };
  const Case cases[] = {
      {nullptr, defaults,
       "debug Conf open error: open " + (dir / "fn_port.json").string() +
           ": no such file or directory\n"},
      {R"({"Speed": 9600})",
       {"/dev/ttyS1", 9600, 600},
       "debug FN port configuration: {Name:/dev/ttyS1 Speed:9600 Timeout:600}\n"},
      {R"({"name": "/dev/ttyUSB0", "TIMEOUT": 5})",
       {"/dev/ttyUSB0", 115200, 5},
       "debug FN port configuration: {Name:/dev/ttyUSB0 Speed:115200 Timeout:5}\n"},
      {"not json", defaults, "debug Conf decode error: json: parse error"},
      {R"({"Speed": "fast", "Name": "/dev/ttyUSB1"})",
       {"/dev/ttyUSB1", 115200, 600},
       "debug Conf decode error: json: cannot unmarshal string into field"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file ? c.file : "no file");
    fs::remove(dir / "fn_port.json");
    if (c.file) std::ofstream(dir / "fn_port.json") << c.file;
    platform::log::Capture log;
    const RS232Configuration got = readConfig(defaults, dir);
    EXPECT_EQ(got.Name, c.want.Name);
    EXPECT_EQ(got.Speed, c.want.Speed);
    EXPECT_EQ(got.Timeout, c.want.Timeout);
    EXPECT_TRUE(log.Contains(c.logged)) << log.Text();
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace fiscal_store::transport
