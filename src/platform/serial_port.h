#pragma once
// A serial port: 8 data bits, no parity, one stop bit, raw mode. The interface lets tests
// replace the device with a scripted one.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "platform/error.h"

namespace platform {

class SerialPort {
 public:
  virtual ~SerialPort() = default;
  // Writes the bytes; gives the count written.
  virtual Result<std::size_t> Write(std::span<const std::uint8_t> bytes) = 0;
  // Reads up to buffer.size() bytes, waiting at most `timeout` for the first one; gives 0
  // when nothing arrived in time.
  virtual Result<std::size_t> Read(std::span<std::uint8_t> buffer,
                                   std::chrono::nanoseconds timeout) = 0;
  // Discards what is buffered in both directions.
  virtual Status Flush() = 0;
  // Discards what has arrived and not been read yet; gives how many bytes that was.
  virtual Result<std::size_t> DiscardInput() = 0;
};

// Opens a terminal device at `baud`. Fails with the system's reason, or with
// "unsupported baud rate N" for a rate the terminal interface does not know.
Result<std::unique_ptr<SerialPort>> OpenSerialPort(const std::string& path, int baud);

// The baud rate a terminal device is set to, for tests of the port settings.
Result<int> SerialPortBaud(int fd);

}  // namespace platform
