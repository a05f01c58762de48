/*
 * Joins printer command lists by appending to a copy, so neither operand changes.
 */
#include "printer/driver/command_sequence.h"

namespace printer::driver {

CommandSequence CommandSequence::Combine(const std::optional<CommandSequence>& other) const {
  CommandSequence out(*this);
  if (other) out.insert(out.end(), other->begin(), other->end());
  return out;
}

}  // namespace printer::driver
