#pragma once
// A six-byte unsigned number, as the drive stores some counters and the fiscal sign of a
// document: big-endian on the wire, at most 48 significant bits, held in 64 bits.

#include <fmt/format.h>

#include <array>
#include <compare>
#include <cstdint>
#include <span>

#include "platform/error.h"

namespace kxtypes::uint48 {

class UInt48 {
 public:
  constexpr UInt48() = default;
  constexpr explicit UInt48(std::uint64_t value) : value_(value) {}

  // The 6-byte big-endian form of the low 48 bits.
  std::array<std::uint8_t, 6> Bytes() const;
  constexpr std::uint64_t UInt64() const { return value_; }

  friend constexpr auto operator<=>(UInt48, UInt48) = default;

 private:
  std::uint64_t value_ = 0;
};

// The number whose big-endian form is the first 6 bytes of `data` (further bytes are
// ignored). Fewer than 6 bytes: "not enough data in slice, expect 6, present <n>".
platform::Result<UInt48> NewFromSlice(std::span<const std::uint8_t> data);

}  // namespace kxtypes::uint48

// Prints the number in decimal, like any unsigned number.
template <>
struct fmt::formatter<kxtypes::uint48::UInt48> : fmt::formatter<std::uint64_t> {
  auto format(kxtypes::uint48::UInt48 v, fmt::format_context& ctx) const {
    return fmt::formatter<std::uint64_t>::format(v.UInt64(), ctx);
  }
};
