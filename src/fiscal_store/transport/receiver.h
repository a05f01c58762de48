#pragma once
// Reading one response frame from the drive. Used by RS232_con and by tests and fuzzing
// over a scripted port.

#include <chrono>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/error.h"
#include "platform/serial_port.h"

namespace fiscal_store::transport {

// Reads exactly buffer.size() bytes, one byte per port read, all within `timeout`. Each port
// read waits at most `portTimeout` (the port's own read time-out). Errors: "Timeout" when
// `timeout` runs out; "port read timeout" when the port's own time-out runs out first;
// the port's error when a read fails.
platform::Status ReadBytes(platform::SerialPort& port, std::span<std::uint8_t> buffer,
                           std::chrono::nanoseconds timeout, std::chrono::nanoseconds portTimeout);

// Receives one response: skips up to four wrong start bytes (each one discards the port's
// buffers and asks the drive to send again with 0x05), reads the length and the message and
// checks the check value. Gives the length field followed by the message (L + 2 bytes), or:
// "Wrong MSG_START" after five wrong start bytes, "CRC error", "Wrong message length N" when
// the drive announces more than 1025 message bytes (the port's buffers are discarded), or a
// read error of ReadBytes.
platform::Result<std::vector<std::uint8_t>> ReceiveFrame(platform::SerialPort& port,
                                                         std::chrono::nanoseconds timeout,
                                                         std::chrono::nanoseconds portTimeout);

}  // namespace fiscal_store::transport
