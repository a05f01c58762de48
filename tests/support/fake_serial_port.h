#pragma once
// A scripted serial port for tests: the drive's output is a queue of chunks, each arriving in
// the port's buffer only after the previous one was read out or discarded. A Flush drops what
// is buffered, like a real port drops what the drive already sent.

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "platform/serial_port.h"

namespace testsupport {

struct FakePortLog {
  std::vector<std::vector<std::uint8_t>> writes;
  int flushes = 0;
  int discards = 0;
  int reads = 0;
};

class FakeSerialPort final : public platform::SerialPort {
 public:
  FakeSerialPort(std::deque<std::vector<std::uint8_t>> chunks, std::shared_ptr<FakePortLog> log)
      : chunks_(std::move(chunks)), log_(std::move(log)) {}

  platform::Result<std::size_t> Write(std::span<const std::uint8_t> bytes) override {
    log_->writes.emplace_back(bytes.begin(), bytes.end());
    return bytes.size();
  }

  // Gives what has arrived, up to the buffer's size, and 0 at once when the script has run
  // dry (the time-out is not waited for). A chunk arrives whole: split a frame into chunks
  // for a drive whose bytes trickle in.
  platform::Result<std::size_t> Read(std::span<std::uint8_t> buffer,
                                     std::chrono::nanoseconds) override {
    ++log_->reads;
    if (buffered_.empty() && !chunks_.empty()) {
      buffered_.assign(chunks_.front().begin(), chunks_.front().end());
      chunks_.pop_front();
    }
    std::size_t n = 0;
    while (n < buffer.size() && !buffered_.empty()) {
      buffer[n++] = buffered_.front();
      buffered_.pop_front();
    }
    return n;
  }

  platform::Status Flush() override {
    ++log_->flushes;
    buffered_.clear();
    return {};
  }

  // Drops what has arrived: the chunk being read, not the ones still to come.
  platform::Result<std::size_t> DiscardInput() override {
    ++log_->discards;
    std::size_t n = buffered_.size();
    buffered_.clear();
    return n;
  }

 private:
  std::deque<std::vector<std::uint8_t>> chunks_;
  std::deque<std::uint8_t> buffered_;
  std::shared_ptr<FakePortLog> log_;
};

}  // namespace testsupport
