// The terminal port over a pseudo-terminal: a read takes everything that has arrived and hands
// it out in the pieces asked for; what it took along is never lost, reordered or left out of
// what a discard counts.
#include "platform/serial_port.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;

class SerialPortTest : public testing::Test {
 protected:
  void SetUp() override {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master_, 0);
    ASSERT_EQ(::grantpt(master_), 0);
    ASSERT_EQ(::unlockpt(master_), 0);
    const std::string path = ::ptsname(master_);
    auto port = platform::OpenSerialPort(path, 115200);
    ASSERT_TRUE(port) << port.error().Message();
    port_ = std::move(*port);
    // A second descriptor of the same terminal, only to see how much has arrived.
    probe_ = ::open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(probe_, 0);
  }
  void TearDown() override {
    port_.reset();
    if (probe_ >= 0) ::close(probe_);
    if (master_ >= 0) ::close(master_);
  }

  // The drive's side sends `bytes`; returns once the terminal holds `waiting` unread bytes.
  void send(const std::string& bytes, int waiting) {
    ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    for (int i = 0; i < 2000; ++i) {
      int n = 0;
      ASSERT_EQ(::ioctl(probe_, FIONREAD, &n), 0);
      if (n >= waiting) return;
      std::this_thread::sleep_for(1ms);
    }
    FAIL() << "the terminal never held " << waiting << " bytes";
  }

  // One port read of at most `size` bytes.
  std::string read(std::size_t size, std::chrono::nanoseconds timeout = 1s) {
    std::string out(size, '\0');
    auto n = port_->Read(std::span(reinterpret_cast<std::uint8_t*>(out.data()), size), timeout);
    EXPECT_TRUE(n) << n.error().Message();
    out.resize(n ? *n : 0);
    return out;
  }

  int master_ = -1;
  int probe_ = -1;
  std::unique_ptr<platform::SerialPort> port_;
};

TEST_F(SerialPortTest, PiecesComeInOrderAcrossWhatWasReadAheadAndWhatCameLater) {
  send("0123456789", 10);
  EXPECT_EQ(read(1), "0");
  EXPECT_EQ(read(2), "12");
  send("AB", 2);  // the terminal now holds only what came later
  EXPECT_EQ(read(20), "3456789");
  EXPECT_EQ(read(20), "AB");
  EXPECT_EQ(read(20, 20ms), "");
}

TEST_F(SerialPortTest, DiscardCountsAndDropsWhatWasReadAhead) {
  send("0123456789", 10);
  EXPECT_EQ(read(3), "012");
  send("AB", 2);
  auto discarded = port_->DiscardInput();
  ASSERT_TRUE(discarded) << discarded.error().Message();
  EXPECT_EQ(*discarded, 9u);  // seven read ahead, two still in the terminal
  EXPECT_EQ(read(20, 20ms), "");
  send("CD", 2);
  EXPECT_EQ(read(20), "CD");
}

TEST_F(SerialPortTest, FlushDropsWhatWasReadAhead) {
  send("0123456789", 10);
  EXPECT_EQ(read(1), "0");
  ASSERT_TRUE(port_->Flush());
  EXPECT_EQ(read(20, 20ms), "");
  auto discarded = port_->DiscardInput();
  ASSERT_TRUE(discarded);
  EXPECT_EQ(*discarded, 0u);
}

// The answer to a request: the first read after a write waits for it instead of finding nothing.
TEST_F(SerialPortTest, AnswerWrittenAfterTheRequestIsWaitedFor) {
  const std::uint8_t request = 0x30;
  ASSERT_TRUE(port_->Write(std::span(&request, 1)));
  std::thread drive([this] {
    std::this_thread::sleep_for(50ms);
    ASSERT_EQ(::write(master_, "xyz", 3), 3);
  });
  EXPECT_EQ(read(1), "x");
  EXPECT_EQ(read(5), "yz");
  drive.join();
}

}  // namespace
