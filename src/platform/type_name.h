#pragma once
// Go's names of C++ types: what %T of the run-time formatter, its texts for mistakes
// ("%!d(string=abc)", "%!(EXTRA int=1)") and the JSON decoding errors ("... of type uint8")
// print for a value of the type.
//
//   bool "bool"; float "float32", double "float64"; texts "string"; byte lists "[]uint8";
//   platform::Error "error"; std::vector<T> "[]T", std::array<T, N> "[N]T",
//   std::optional<T> "*T"; records of platform::RecordFields their `name` (or "struct");
//   value types with a JSON hook (platform::JsonValue) its `name`;
//   a type with a GoTypeName specialisation its `value`; any other type "?".
//
// Integers: a C++ `int` is Go's `int` ("int"); every other integer type is named by its size
// and signedness, "int8" ... "int64" and "uint8" ... "uint64". So std::uint32_t (which is
// `unsigned int`) is "uint32", std::int64_t is "int64" whether it is `long` or `long long`,
// and `long` is "int32" on the 32-bit board and "int64" on a 64-bit host. std::int32_t is the
// same type as `int`, so it is "int" too.

#include <array>
#include <bit>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/mapping.h"

namespace platform {

class Error;

// Specialise to give a type its Go name:
//   template <> struct platform::GoTypeName<kxtypes::Money> {
//     static constexpr std::string_view value = "kxtypes.Money";
//   };
template <class T>
struct GoTypeName;

namespace type_name_detail {

template <class T>
struct IsVector : std::false_type {};
template <class T, class A>
struct IsVector<std::vector<T, A>> : std::true_type {};
template <class T>
struct IsArray : std::false_type {};
template <class T, std::size_t N>
struct IsArray<std::array<T, N>> : std::true_type {};
template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

template <class T>
concept Named = requires {
  { GoTypeName<T>::value } -> std::convertible_to<std::string_view>;
};
template <class T>
concept Described = requires { RecordFields<T>::fields; };

}  // namespace type_name_detail

// The name of one integer type (see the top of this file).
template <std::integral T>
constexpr std::string_view IntegerTypeName() {
  if constexpr (std::is_same_v<T, bool>) {
    return "bool";
  } else if constexpr (std::is_same_v<T, int>) {
    return "int";
  } else if constexpr (std::is_signed_v<T>) {
    static_assert(sizeof(T) <= 8);
    constexpr std::string_view names[] = {"int8", "int16", "int32", "int64"};
    return names[std::bit_width(sizeof(T)) - 1];
  } else {
    static_assert(sizeof(T) <= 8);
    constexpr std::string_view names[] = {"uint8", "uint16", "uint32", "uint64"};
    return names[std::bit_width(sizeof(T)) - 1];
  }
}

// The name of a type that is not a list, an array nor an optional; "?" for a type without one.
template <class T>
constexpr std::string_view BasicTypeName() {
  using U = std::remove_cvref_t<T>;
  if constexpr (type_name_detail::Named<U>) {
    return GoTypeName<U>::value;
  } else if constexpr (requires { JsonValue<U>::name; }) {
    // A value type with a JSON hook (platform/mapping.h) is named by it.
    return JsonValue<U>::name;
  } else if constexpr (std::integral<U>) {
    return IntegerTypeName<U>();
  } else if constexpr (std::is_same_v<U, float>) {
    return "float32";
  } else if constexpr (std::is_same_v<U, double>) {
    return "float64";
  } else if constexpr (std::is_convertible_v<const U&, std::string_view>) {
    return "string";
  } else if constexpr (std::is_same_v<U, std::span<const std::uint8_t>> ||
                       std::is_same_v<U, std::vector<std::uint8_t>>) {
    return "[]uint8";
  } else if constexpr (std::is_same_v<U, Error>) {
    return "error";
  } else if constexpr (type_name_detail::Described<U>) {
    if constexpr (requires { RecordFields<U>::name; }) {
      return RecordFields<U>::name;
    } else {
      return "struct";
    }
  } else {
    return "?";
  }
}

// The name of any type, lists, arrays and optionals spelled out: "[]string", "[2]uint8".
template <class T>
std::string TypeName() {
  using U = std::remove_cvref_t<T>;
  if constexpr (type_name_detail::Named<U>) {
    return std::string(GoTypeName<U>::value);
  } else if constexpr (type_name_detail::IsVector<U>::value) {
    return "[]" + TypeName<typename U::value_type>();
  } else if constexpr (type_name_detail::IsArray<U>::value) {
    return "[" + std::to_string(std::tuple_size_v<U>) + "]" + TypeName<typename U::value_type>();
  } else if constexpr (type_name_detail::IsOptional<U>::value) {
    return "*" + TypeName<typename U::value_type>();
  } else {
    return std::string(BasicTypeName<U>());
  }
}

}  // namespace platform
