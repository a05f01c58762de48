/*
 * Feeds ReceiveFrame and ReadBytes from fake ports and checks how a frame is cut out of the byte
 * stream. A receive reads the start byte, the length, then the message with its check value, and
 * hands back only length and message. A wrong start byte leads to a request to resend, while a bad
 * check value, an oversize length or silence ends in an error. The exchange and the port each have
 * a time-out, and the shorter one decides which error is returned.
 */
#include "fiscal_store/transport/receiver.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fiscal_store/transport/frame.h"
#include "platform/log.h"
#include "support/fake_clock.h"
#include "support/fake_serial_port.h"

namespace fiscal_store::transport {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;
using testing::ElementsAre;

Bytes concat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

class ReceiveFrameTest : public testing::Test {
 protected:
  // Each call gets a new port but the same log_, so write and flush counts add up within a test.
  // The 1 s exchange time-out is far below the port's 600 s, so silence ends as "Timeout".
  platform::Result<Bytes> receive(std::deque<Bytes> chunks) {
    testsupport::FakeSerialPort port(std::move(chunks), log_);
    return ReceiveFrame(port, 1s, 600s);
  }
  std::shared_ptr<testsupport::FakePortLog> log_ = std::make_shared<testsupport::FakePortLog>();
  platform::log::Capture capture_;
};

TEST_F(ReceiveFrameTest, ReturnsLengthAndMessage) {
  auto r = receive({BuildFrame(Bytes{0x00, 0x11, 0x22})});
  ASSERT_TRUE(r.has_value()) << r.error().Message();
  EXPECT_THAT(*r, ElementsAre(0x03, 0x00, 0x00, 0x11, 0x22));
  EXPECT_TRUE(log_->writes.empty());
}

TEST_F(ReceiveFrameTest, EmptyMessageGivesOnlyTheLength) {
  auto r = receive({BuildFrame(Bytes{})});
  ASSERT_TRUE(r.has_value());
  EXPECT_THAT(*r, ElementsAre(0x00, 0x00));
}

// A frame that has arrived is taken in three reads (start byte, length, the rest), and one
// that trickles in byte by byte is read all the same; bytes after the frame stay in the port.
TEST_F(ReceiveFrameTest, ReadsByTheFrameNotByTheByte) {
  // The frame has 9 bytes (1 start, 2 length, 4 message, 2 check), hence 9 reads when it trickles
  // in.
  const Bytes frame = BuildFrame(Bytes{0x00, 0x01, 0x02, 0x03});
  struct Case {
    const char* name;
    std::deque<Bytes> chunks;
    int reads;
  };
  std::deque<Bytes> bytes;
  for (auto b : frame) bytes.push_back({b});
  const Case cases[] = {
      {"arrived whole", {frame}, 3},
      {"byte by byte", bytes, static_cast<int>(frame.size())},
      {"followed by another frame", {concat(frame, frame)}, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    log_->reads = 0;
    testsupport::FakeSerialPort port(c.chunks, log_);
    auto r = ReceiveFrame(port, 1s, 600s);
    ASSERT_TRUE(r.has_value()) << r.error().Message();
    EXPECT_THAT(*r, ElementsAre(0x04, 0x00, 0x00, 0x01, 0x02, 0x03));
    EXPECT_EQ(log_->reads, c.reads);
  }
  // The second of two frames sent at once is still there for whoever reads next.
  testsupport::FakeSerialPort port({concat(frame, frame)}, log_);
  ASSERT_TRUE(ReceiveFrame(port, 1s, 600s).has_value());
  EXPECT_EQ(port.DiscardInput(), frame.size());
}

TEST_F(ReceiveFrameTest, StrayByteIsDiscardedAndTheDriveAskedToResend) {
  auto frame = BuildFrame(Bytes{0x00, 0x42});
  // 0x06 stands where the start byte 0x04 belongs. Both copies of the frame hold the same message,
  // so the result alone cannot show the retry; the flush and the single 0x05 written do.
  auto r = receive({concat({0x06}, frame), frame});
  ASSERT_TRUE(r.has_value()) << r.error().Message();
  EXPECT_THAT(*r, ElementsAre(0x02, 0x00, 0x00, 0x42));
  EXPECT_EQ(log_->flushes, 1);
  EXPECT_THAT(log_->writes, ElementsAre(Bytes{0x05}));
  EXPECT_TRUE(capture_.Contains("error Wrong MSG_START 6"));
}

TEST_F(ReceiveFrameTest, FourWrongStartsAreToleratedFiveAreNot) {
  auto frame = BuildFrame(Bytes{0x00});
  // 0x04 is left out of the series because it is the start byte and would begin a frame.
  auto four = receive({{0x01}, {0x02}, {0x03}, {0x06}, frame});
  ASSERT_TRUE(four.has_value());
  // Has to be checked before the second receive, which writes to the same log.
  EXPECT_EQ(log_->writes.size(), 4u);

  auto five = receive({{0x01}, {0x02}, {0x03}, {0x06}, {0x07}, frame});
  ASSERT_FALSE(five.has_value());
  EXPECT_EQ(five.error().Message(), "Wrong MSG_START");
}

TEST_F(ReceiveFrameTest, CorruptedCheckValue) {
  auto frame = BuildFrame(Bytes{0x00, 0x10});
  // The check covers 4 bytes from index 1: two of length, two of message. Flipping 0x40 in the
  // last byte then alters only bit 0x4000 of the received value.
  const auto computed = Crc16(std::span(frame).subspan(1, 4));
  frame.back() ^= 0x40;
  const auto received = static_cast<std::uint16_t>(frame[5] | (frame[6] << 8));
  auto r = receive({frame});
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().Message(), "CRC error");
  EXPECT_TRUE(capture_.Contains(fmt::format("CRC error  {:x} {:x} \n", computed, received)));
}

TEST_F(ReceiveFrameTest, OversizeLengthIsRefusedAndTheBuffersDropped) {
  // The length 02 04 is 0x0402, low byte first. Only 3 bytes follow, so an error other than a
  // time-out shows that the length is refused before the message is read.
  auto r = receive({Bytes{0x04, 0x02, 0x04, 0x00, 0x00, 0x00}});  // announces 1026 bytes
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().Message(), "Wrong message length 1026");
  EXPECT_EQ(log_->flushes, 1);
}

TEST_F(ReceiveFrameTest, LargestMessageFits) {
  Bytes message(kMaxMessage, 0x5A);
  message[0] = 0x00;
  auto r = receive({BuildFrame(message)});
  ASSERT_TRUE(r.has_value()) << r.error().Message();
  EXPECT_EQ(r->size(), kMaxMessage + 2);
}

TEST_F(ReceiveFrameTest, TruncatedFramesTimeOut) {
  auto frame = BuildFrame(Bytes{0x00, 0x01, 0x02});
  // Of the 8 bytes, the cuts leave nothing, the start byte, half the length, the whole length, two
  // message bytes, and all but the last check byte.
  for (std::size_t cut : {std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{3},
                          std::size_t{5}, frame.size() - 1}) {
    SCOPED_TRACE(cut);
    auto r = receive({Bytes(frame.begin(), frame.begin() + cut)});
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().Message(), "Timeout");
  }
}

TEST(ReadBytes, TimeoutOfTheExchangeAndOfThePort) {
  platform::log::Capture capture;
  auto log = std::make_shared<testsupport::FakePortLog>();
  Bytes buf(3);
  {
    testsupport::FakeSerialPort port({}, log);
    auto st = ReadBytes(port, buf, 1s, 600s);
    ASSERT_FALSE(st.has_value());
    EXPECT_EQ(st.error().Message(), "Timeout");
    EXPECT_TRUE(capture.Contains("readBytes timeuot"));
  }
  {
    testsupport::FakeSerialPort port({}, log);
    auto st = ReadBytes(port, buf, 10s, 1s);
    ASSERT_FALSE(st.has_value());
    EXPECT_EQ(st.error().Message(), "port read timeout");
  }
}

// A drive that takes its time is reported every 5 s while the read waits; each case gives when
// the answer comes (or never), the exchange's and the port's time-outs, what the read ends with
// and the waiting lines.
TEST(ReadBytes, LongWaitsAreReportedEveryFiveSeconds) {
  struct Case {
    std::chrono::nanoseconds readyAt, timeout, portTimeout;
    std::string result;  // "" for success
    std::vector<std::string> lines;
  };
  const std::string prefix =
      "info Waiting for the fiscal drive: answer to command 0x30, start byte, ";
  // Lines come at the multiples of 5 s that pass before the wait ends: with a 7 s port time-out,
  // only the first. A port time-out of 0 sets no limit, so the exchange's 600 s decide.
  const std::vector<Case> cases = {
      {4900ms, 600s, 600s, "", {}},
      {12s, 600s, 600s, "", {"5 s of at most 600 s", "10 s of at most 600 s"}},
      {1h, 12s, 600s, "Timeout", {"5 s of at most 12 s", "10 s of at most 12 s"}},
      {1h, 600s, 7s, "port read timeout", {"5 s of at most 600 s"}},
      {1h, 600s, 0s, "Timeout", {}},  // checked below: 119 lines, the last at 595 s
      {5001ms, 600s, 600s, "", {"5 s of at most 600 s"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.readyAt.count()) + " " +
                 testing::PrintToString(c.timeout.count()));
    platform::log::Capture capture;
    testsupport::FakeClock clock;
    testsupport::TimedPort port(clock, c.readyAt, BuildFrame(Bytes{0x00}));
    auto r = ReceiveFrame(port, c.timeout, c.portTimeout, clock, "answer to command 0x30");
    if (c.result.empty()) {
      ASSERT_TRUE(r.has_value()) << r.error().Message();
      // Cutting the wait into 5 s steps must not delay the answer: one due at 12 s is taken at 12
      // s, not at 15 s.
      EXPECT_EQ(clock.Elapsed(), std::max(c.readyAt, std::chrono::nanoseconds::zero()));
    } else {
      ASSERT_FALSE(r.has_value());
      EXPECT_EQ(r.error().Message(), c.result);
    }
    std::vector<std::string> lines;
    std::string text = capture.Text();
    for (std::size_t at = text.find(prefix); at != std::string::npos;
         at = text.find(prefix, at + 1)) {
      auto end = text.find('\n', at);
      lines.push_back(text.substr(at + prefix.size(), end - at - prefix.size()));
    }
    if (c.portTimeout == 0s) {
      // 600 / 5 gives 120 marks, but at the last one the time-out ends the wait, which leaves 119
      // lines.
      ASSERT_EQ(lines.size(), 119u);
      EXPECT_EQ(lines.back(), "595 s of at most 600 s");
      EXPECT_EQ(clock.Elapsed(), 600s);
    } else {
      EXPECT_EQ(lines, c.lines);
    }
  }
}

}  // namespace
}  // namespace fiscal_store::transport
