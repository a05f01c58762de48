#pragma once
// Reading one response frame from the drive. Used by RS232_con and by tests and fuzzing
// over a scripted port.

#include <chrono>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "platform/error.h"
#include "platform/serial_port.h"

namespace fiscal_store::transport {

// Reads exactly buffer.size() bytes within `timeout`, each port read taking what has arrived
// (never more than the bytes still wanted). Each port read waits at most `portTimeout` (the
// port's own read time-out) for its first byte. Errors: "Timeout" when
// `timeout` runs out; "port read timeout" when the port's own time-out runs out first;
// the port's error when a read fails.
//
// While the bytes have not all arrived, a line is logged at info level every kWaitReport
// ("Waiting for the fiscal drive: <awaited>, 5 s of at most 600 s") so that a slow or silent
// drive never leaves the operator before a silent terminal. Time is read from `clock`.
platform::Status ReadBytes(platform::SerialPort& port, std::span<std::uint8_t> buffer,
                           std::chrono::nanoseconds timeout, std::chrono::nanoseconds portTimeout,
                           const platform::Clock& clock = platform::SteadyClock(),
                           std::string_view awaited = "answer");

// How often a wait for the drive is reported.
inline constexpr std::chrono::seconds kWaitReport{5};

// Receives one response: skips up to four wrong start bytes (each one discards the port's
// buffers and asks the drive to send again with 0x05), reads the length and the message and
// checks the check value. Gives the length field followed by the message (L + 2 bytes), or:
// "Wrong MSG_START" after five wrong start bytes, "CRC error", "Wrong message length N" when
// the drive announces more than 1025 message bytes (the port's buffers are discarded), or a
// read error of ReadBytes. `request` names what the answer is for in the waiting lines
// ("answer to command 0x30").
platform::Result<std::vector<std::uint8_t>> ReceiveFrame(
    platform::SerialPort& port, std::chrono::nanoseconds timeout,
    std::chrono::nanoseconds portTimeout, const platform::Clock& clock = platform::SteadyClock(),
    std::string_view request = "answer");

}  // namespace fiscal_store::transport
