#pragma once
// Codes of one byte: the drive's answer code, the device mode, the document type, the work-mode
// bit sets and the like. Each is its own class deriving from ByteCode<Itself> and declaring
// how its values print:
//
//   class DeviceMode : public platform::ByteCode<DeviceMode> {
//    public:
//     using ByteCode::ByteCode;
//     static constexpr std::string_view typeName = "DeviceMode";
//     // Names of single values; a value without one prints "" (or, with
//     // `static constexpr platform::Unnamed unnamed = platform::Unnamed::Number;`,
//     // "DeviceMode(5)").
//     static constexpr std::array<platform::ByteName, 2> valueNames{{{0, "A"}, {255, "B"}}};
//   };
//
// or `static constexpr std::array<std::string_view, N> bitNames` with
// `static constexpr std::string_view bitSeparator`: the names of the set bits 0 to N-1 in bit
// order, joined by the separator. A code declaring neither has no String() and prints its
// number.
//
// Every code compares by value, prints through fmt ("{}": its name, or its number) and maps to
// JSON as its number (platform/mapping.h). Plain values; safe from any thread.

#include <fmt/format.h>

#include <array>
#include <compare>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/error.h"
#include "platform/mapping.h"

namespace platform {

// The name of one value of a code.
struct ByteName {
  std::uint8_t value;
  std::string_view name;
};

// How a value without a name prints.
enum class Unnamed {
  Empty,   // ""
  Number,  // the type name and the value in decimal: "FDError(19)"
};

namespace byte_code_detail {

template <class D>
concept ValueNamed = requires { D::valueNames; };
template <class D>
concept BitNamed = requires {
  D::bitNames;
  D::bitSeparator;
};

}  // namespace byte_code_detail

template <class Derived>
class ByteCode {
 public:
  constexpr ByteCode() = default;
  constexpr explicit ByteCode(std::uint8_t v) : v_(v) {}

  constexpr std::uint8_t Byte() const { return v_; }
  // A one-byte list holding the code.
  std::vector<std::uint8_t> Bytes() const { return {v_}; }

  // The name of the value, or of its set bits (see the top of this header).
  std::string String() const
    requires(byte_code_detail::ValueNamed<Derived> || byte_code_detail::BitNamed<Derived>)
  {
    if constexpr (byte_code_detail::ValueNamed<Derived>) {
      for (const ByteName& n : Derived::valueNames) {
        if (n.value == v_) return std::string(n.name);
      }
      if constexpr (requires { Derived::unnamed; }) {
        if (Derived::unnamed == Unnamed::Number) {
          return std::string(Derived::typeName) + "(" + std::to_string(v_) + ")";
        }
      }
      return {};
    } else {
      std::string out;
      for (std::size_t bit = 0; bit < Derived::bitNames.size(); ++bit) {
        if ((v_ & (1u << bit)) == 0) continue;
        if (!out.empty()) out += Derived::bitSeparator;
        out += Derived::bitNames[bit];
      }
      return out;
    }
  }

  friend constexpr bool operator==(const Derived& a, const Derived& b) {
    return a.Byte() == b.Byte();
  }
  friend constexpr std::strong_ordering operator<=>(const Derived& a, const Derived& b) {
    return a.Byte() <=> b.Byte();
  }

 private:
  std::uint8_t v_ = 0;
};

template <class T>
concept ByteCodeType = std::derived_from<T, ByteCode<T>>;

// JSON: the code's number.
template <ByteCodeType T>
struct JsonValue<T> {
  static constexpr std::string_view name = T::typeName;
  static std::uint8_t To(const T& v) { return v.Byte(); }
  static Status From(std::uint8_t b, T& v) {
    v = T(b);
    return {};
  }
};

}  // namespace platform

// "{}" prints the name when the code has names, else the number (with the usual format specs).
template <platform::ByteCodeType T>
struct fmt::formatter<T>
    : fmt::formatter<std::conditional_t<platform::byte_code_detail::ValueNamed<T> ||
                                            platform::byte_code_detail::BitNamed<T>,
                                        std::string_view, unsigned>> {
  auto format(const T& v, fmt::format_context& ctx) const {
    if constexpr (requires { v.String(); }) {
      return fmt::formatter<std::string_view>::format(v.String(), ctx);
    } else {
      return fmt::formatter<unsigned>::format(v.Byte(), ctx);
    }
  }
};
