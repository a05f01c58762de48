#pragma once
// The device mode: what the register is doing (after start, turn open or closed, a document
// open, fatal error). A plain value; safe from any thread.

#include <fmt/format.h>

#include <compare>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

namespace kxtypes::state {

class DeviceMode {
 public:
  constexpr DeviceMode() = default;
  constexpr explicit DeviceMode(std::uint8_t v) : v_(v) {}

  constexpr std::uint8_t Byte() const { return v_; }
  // The mode's name; "" for a value that names no mode (5, 7...).
  std::string_view String() const;
  // True when this mode equals at least one of `modes`; false for an empty list.
  bool In(std::span<const DeviceMode> modes) const;
  bool In(std::initializer_list<DeviceMode> modes) const {
    return In(std::span<const DeviceMode>(modes.begin(), modes.size()));
  }

  friend constexpr auto operator<=>(DeviceMode, DeviceMode) = default;

 private:
  std::uint8_t v_ = 0;
};

inline constexpr DeviceMode ModeAfterStart{0};
inline constexpr DeviceMode ModeDataOutput{1};
inline constexpr DeviceMode ModeTurnOpen{2};
inline constexpr DeviceMode ModeTurnOver24h{3};
inline constexpr DeviceMode ModeTurnClosed{4};
inline constexpr DeviceMode ModeWaitDateConfirm{6};
// The open-document modes carry 8 in the low four bits and the document kind in the high
// four bits: 0 income, 1 expense, 2 return of income, 3 return of expense, 4 non-fiscal.
inline constexpr DeviceMode ModeDocIncome{8};
inline constexpr DeviceMode ModeDocExpense{24};
inline constexpr DeviceMode ModeDocReturnIncome{40};
inline constexpr DeviceMode ModeDocReturnExpense{56};
inline constexpr DeviceMode ModeDocNonFiscal{72};
inline constexpr DeviceMode ModeFatal{255};

}  // namespace kxtypes::state

// Prints the name, as String() gives it.
template <>
struct fmt::formatter<kxtypes::state::DeviceMode> : fmt::formatter<std::string_view> {
  auto format(kxtypes::state::DeviceMode v, fmt::format_context& ctx) const {
    return fmt::formatter<std::string_view>::format(v.String(), ctx);
  }
};
