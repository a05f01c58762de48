/*
 * Converts a 48-bit number to and from six big-endian bytes; NewFromSlice reads back what Bytes
 * writes.
 */
#include "kxtypes/uint48/uint48.h"

namespace kxtypes::uint48 {

std::array<std::uint8_t, 6> UInt48::Bytes() const {
  std::array<std::uint8_t, 6> out{};
  for (std::size_t i = 0; i < out.size(); ++i) {
    // The shift runs from 40 down to 0, so bits 48 and above never reach the output.
    out[i] = static_cast<std::uint8_t>(value_ >> (8 * (out.size() - 1 - i)));
  }
  return out;
}

platform::Result<UInt48> NewFromSlice(std::span<const std::uint8_t> data) {
  if (data.size() < 6) {
    return platform::Fail(
        fmt::format("not enough data in slice, expect 6, present {}", data.size()));
  }
  std::uint64_t v = 0;
  for (std::size_t i = 0; i < 6; ++i) v = (v << 8) | data[i];
  return UInt48(v);
}

}  // namespace kxtypes::uint48
