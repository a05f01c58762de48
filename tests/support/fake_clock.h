#pragma once
// A clock that moves only when a test (or a fake device) moves it.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/clock.h"
#include "platform/serial_port.h"

namespace testsupport {

class FakeClock final : public platform::Clock {
 public:
  TimePoint Now() const override { return TimePoint(std::chrono::nanoseconds(now_.load())); }
  void Advance(std::chrono::nanoseconds d) { now_ += d.count(); }
  void Set(TimePoint t) { now_ = t.time_since_epoch().count(); }
  std::chrono::nanoseconds Elapsed() const { return std::chrono::nanoseconds(now_.load()); }

 private:
  std::atomic<std::int64_t> now_{0};
};

// A drive that says nothing until `readyAt` and then sends `bytes`, one per read. Each read
// that gets nothing moves the clock by the time it was allowed to wait, as a real port's
// read does.
class TimedPort final : public platform::SerialPort {
 public:
  TimedPort(FakeClock& clock, std::chrono::nanoseconds readyAt, std::vector<std::uint8_t> bytes)
      : clock_(clock), readyAt_(readyAt), bytes_(std::move(bytes)) {}

  platform::Result<std::size_t> Write(std::span<const std::uint8_t> b) override { return b.size(); }
  platform::Result<std::size_t> Read(std::span<std::uint8_t> buffer,
                                     std::chrono::nanoseconds timeout) override {
    waits.push_back(timeout);
    const auto now = clock_.Elapsed();
    if (pos_ < bytes_.size() && now + timeout >= readyAt_ && !buffer.empty()) {
      if (now < readyAt_) clock_.Advance(readyAt_ - now);
      buffer[0] = bytes_[pos_++];
      return std::size_t{1};
    }
    clock_.Advance(timeout);
    return std::size_t{0};
  }
  platform::Status Flush() override { return {}; }
  platform::Result<std::size_t> DiscardInput() override { return std::size_t{0}; }

  std::vector<std::chrono::nanoseconds> waits;

 private:
  FakeClock& clock_;
  std::chrono::nanoseconds readyAt_;
  std::vector<std::uint8_t> bytes_;
  std::size_t pos_ = 0;
};

}  // namespace testsupport
