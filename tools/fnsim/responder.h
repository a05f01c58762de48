#pragma once
// The drive on its line, without the line: takes the bytes the register writes and the
// register's power switching, and gives the bytes the drive writes back. The Simulator puts it
// on a pseudo-terminal; tests and tools may drive it directly. Not thread-safe.
//
// An answer is built in stages, each fault of the request acting at its own stage whatever
// the order of the scenario's list:
//   1. answer:  the drive's answer code and data (code, code_only, short, empty)
//   2. frame:   the framed bytes (length, bad_crc, raw)
//   3. sending: what goes on the line and when (silence, truncated, stray, delay)

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <vector>

#include "fnsim/drive.h"
#include "fnsim/request_reader.h"
#include "fnsim/scenario.h"

namespace fnsim {

// One write the drive makes on the line, `Delay` after the bytes that caused it arrived.
struct Transmission {
  std::vector<std::uint8_t> Bytes;
  std::chrono::milliseconds Delay{0};
};

class Responder {
 public:
  explicit Responder(Scenario scenario,
                     std::chrono::milliseconds idleReset = std::chrono::milliseconds(500));

  // Bytes from the register; returns the drive's writes in order. With the power off the
  // drive hears nothing: the bytes are counted as discarded.
  std::vector<Transmission> Receive(std::span<const std::uint8_t> bytes, Clock::time_point now);

  // A character written to the power line: '1' switches the drive off, '0' on; others do
  // nothing. Switching off forgets a partial request, the answer kept for a resend and
  // whatever the command handlers keep; fault counting goes on.
  void PowerLine(char c);
  bool PowerOn() const { return powerOn_; }

  // Every request received with the power on, command byte and data, in order.
  const std::vector<std::vector<std::uint8_t>>& Requests() const { return requests_; }
  std::size_t DiscardedBytes() const { return reader_.DiscardedBytes() + heardWhileOff_; }
  std::size_t BadFrames() const { return reader_.BadFrames(); }
  // 0x05 bytes received between frames.
  std::size_t Resends() const { return resends_; }

  Drive& GetDrive() { return drive_; }

 private:
  std::optional<Transmission> answer(const std::vector<std::uint8_t>& request);
  std::optional<Transmission> resend();

  Drive drive_;
  RequestReader reader_;
  bool powerOn_ = true;
  std::vector<std::vector<std::uint8_t>> requests_;
  std::size_t heardWhileOff_ = 0;
  std::size_t resends_ = 0;
  std::size_t total_ = 0;                           // requests so far
  std::map<std::uint8_t, std::size_t> perCommand_;  // requests so far per command code
  std::vector<std::uint8_t> lastFrame_;             // what a 0x05 gets again; empty: nothing
  std::uint8_t strayByte_ = 0;
  std::size_t straysLeft_ = 0;  // resends that still carry the stray byte
};

}  // namespace fnsim
