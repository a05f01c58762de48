#pragma once
// The fatal detail: why the register is in the fatal mode. A plain value; safe from any
// thread.

#include <fmt/format.h>

#include <compare>
#include <cstdint>
#include <string_view>

namespace kxtypes::state {

class DeviceFatalDetail {
 public:
  constexpr DeviceFatalDetail() = default;
  constexpr explicit DeviceFatalDetail(std::uint8_t v) : v_(v) {}

  constexpr std::uint8_t Byte() const { return v_; }
  // The detail's text; "" for DetailNone and for a value that names no detail.
  std::string_view String() const;

  friend constexpr auto operator<=>(DeviceFatalDetail, DeviceFatalDetail) = default;

 private:
  std::uint8_t v_ = 0;
};

inline constexpr DeviceFatalDetail DetailNone{0};
inline constexpr DeviceFatalDetail DetailDB{1};
inline constexpr DeviceFatalDetail DetailDocNotInTurn{2};
inline constexpr DeviceFatalDetail DetailFN{3};
inline constexpr DeviceFatalDetail DetailFileIO{4};
inline constexpr DeviceFatalDetail DetailFNCheck{5};
inline constexpr DeviceFatalDetail DetailTurnCheck{6};
inline constexpr DeviceFatalDetail DetailDocCheck{7};
inline constexpr DeviceFatalDetail DetailRTC{8};
inline constexpr DeviceFatalDetail DetailTableRead{9};
inline constexpr DeviceFatalDetail DetailRequestCache{10};

}  // namespace kxtypes::state

// Prints the text, as String() gives it.
template <>
struct fmt::formatter<kxtypes::state::DeviceFatalDetail> : fmt::formatter<std::string_view> {
  auto format(kxtypes::state::DeviceFatalDetail v, fmt::format_context& ctx) const {
    return fmt::formatter<std::string_view>::format(v.String(), ctx);
  }
};
