#pragma once
// Printer commands as the bytes sent to the printer, and what kind of bytes a write carries.

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace printer::driver {

// A byte list of printer commands. It is a std::vector<std::uint8_t> with one operation more;
// it adds no state, so it may be used (and sliced) as the vector freely.
class CommandSequence : public std::vector<std::uint8_t> {
 public:
  using std::vector<std::uint8_t>::vector;
  CommandSequence() = default;
  CommandSequence(std::vector<std::uint8_t> bytes) : std::vector<std::uint8_t>(std::move(bytes)) {}

  // This sequence followed by `other`. An absent `other` (no list at all, as opposed to an
  // empty one) leaves the sequence as it is.
  CommandSequence Combine(const std::optional<CommandSequence>& other) const;
};

// What the transport is given to write: text produced by the processor, or command bytes.
enum class PrinterDataKind : std::uint8_t {
  Text = 0,
  Command = 1,
};

}  // namespace printer::driver
