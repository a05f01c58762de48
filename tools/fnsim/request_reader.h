#pragma once
// Cuts the byte stream the register writes into request frames:
//   0x04 | length L (LE) | message (L bytes) | CRC-16/CCITT-FALSE of length and message (LE)
// Between frames a single 0x05 asks for the last answer again; any other byte there is noise.
// A frame whose check value is wrong is dropped whole. A partial frame is dropped when no byte
// of it has come for the idle time, so that noise announcing a long frame cannot swallow the
// requests behind it for ever. Never fails: what it cannot use it counts and forgets.
// Not thread-safe.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace fnsim {

using Clock = std::chrono::steady_clock;

struct ReaderEvent {
  enum class Type { Request, Resend };
  Type Kind = Type::Request;
  std::vector<std::uint8_t> Message;  // Request: command byte and data
};

class RequestReader {
 public:
  // `idleReset` zero: a partial frame waits for its bytes however long it takes.
  explicit RequestReader(std::chrono::milliseconds idleReset = std::chrono::milliseconds(500));

  std::vector<ReaderEvent> Feed(std::span<const std::uint8_t> bytes, Clock::time_point now);
  // Forgets a partial frame (counted as discarded), as when the drive loses power.
  void Reset();

  // Bytes that were neither part of a good frame nor a resend request.
  std::size_t DiscardedBytes() const { return discarded_; }
  // Complete frames dropped for a wrong check value.
  std::size_t BadFrames() const { return badFrames_; }

 private:
  void push(std::uint8_t b, std::vector<ReaderEvent>& events);

  std::chrono::milliseconds idleReset_;
  std::vector<std::uint8_t> frame_;
  Clock::time_point lastByte_{};
  std::size_t discarded_ = 0;
  std::size_t badFrames_ = 0;
};

}  // namespace fnsim
