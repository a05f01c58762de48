#pragma once
// The byte channel between the register and its printer.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/error.h"
#include "printer/driver/command_sequence.h"

namespace printer::driver {

// The error a transport's Read returns at the end of its input, told apart from a failure by
// IsEndOfStream. A Printer treats it like a read that got nothing.
platform::Error EndOfStream();
bool IsEndOfStream(const platform::Error& e);

class Transport {
 public:
  virtual ~Transport() = default;
  virtual std::string Id() const = 0;
  // Up to `n` bytes that have arrived, possibly none; EndOfStream() at the end of the input;
  // another error when the channel fails.
  virtual platform::Result<std::vector<std::uint8_t>> Read(std::size_t n) = 0;
  virtual void SetBufferSize(std::size_t size) = 0;
  // How long a read waits for bytes to arrive.
  virtual void SetWaitDuration(std::chrono::milliseconds d) = 0;
  virtual platform::Status Write(PrinterDataKind kind, std::span<const std::uint8_t> bytes) = 0;
};

}  // namespace printer::driver
