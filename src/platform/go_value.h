#pragma once
// Go's %v and %+v texts of a value: the one walker behind Sprintf's %v/%+v of composite
// values, PlusV/PlainV of records and the fmt formatters of our records.
//
//   a type with String() (Go's Stringer; a record only when its RecordFields says
//   `stringer = true`) prints that; a value type with a JSON hook its Print() or its
//   representation; a record {a 1} / {Name:a Speed:1}, an embedded record as one field;
//   a type whose fmt::formatter declares `go_plus_v` its "{}" / "{:+}"; bool true/false;
//   integers in decimal (one-byte ones too); floats in Go's shortest form; texts as they are;
//   an error its message; lists and arrays [a b]; an empty optional <nil>; maps in key order
//   map[k:v ...]; any other type fmt can print its "{}".

#include <fmt/format.h>

#include <concepts>
#include <cstdint>
#include <iterator>
#include <map>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>

#include "platform/error.h"
#include "platform/mapping.h"
#include "platform/type_name.h"

namespace platform {

// A fmt::formatter that declares `using go_plus_v = void;` prints the %+v form of its type
// (the field names of a record) for "{:+}" (see platform/plus_v_formatter.h).
template <class T>
concept HasPlusForm = requires { typename fmt::formatter<T>::go_plus_v; };

// Go's %v of a floating-point number: the shortest digits that read back as the value (of its
// own precision), in exponent form below 1e-4 and from 1e+06 on: 0.1, 123456, 1e+06, 1e-05.
void AppendFloatV(std::string& out, double v, bool float32);

namespace go_value_detail {

using type_name_detail::IsArray;
using type_name_detail::IsOptional;
using type_name_detail::IsVector;
template <class T>
struct IsMap : std::false_type {};
template <class K, class V, class C, class A>
struct IsMap<std::map<K, V, C, A>> : std::true_type {};
template <class T>
struct IsEmbed : std::false_type {};
template <class B>
struct IsEmbed<EmbedDesc<B>> : std::true_type {};

// A value type whose JSON hook gives a representation (To/From); see platform/mapping.h.
template <class T>
concept ReprHook = requires(const T& v) {
  JsonValue<T>::name;
  JsonValue<T>::To(v);
};
// A value type whose hook gives its printed form.
template <class T>
concept PrintHook = requires(const T& v) {
  { JsonValue<T>::Print(v) } -> std::convertible_to<std::string>;
};
template <class T>
concept HasString = requires(const T& v) {
  { v.String() } -> std::convertible_to<std::string_view>;
};
template <class T>
concept DeclaredStringer = RecordFields<T>::stringer;
// Go's fmt.Stringer: the String() method is what %v and %+v print. A record prints its
// fields unless its RecordFields says `stringer = true`.
template <class T>
concept Stringer = HasString<T> && (!Record<T> || DeclaredStringer<T>);
template <class T>
concept Text = std::is_convertible_v<const T&, std::string_view>;

}  // namespace go_value_detail

// Appends Go's %v (plus false) or %+v (plus true) of `v` to `out` (see the top of this file).
template <class T>
void AppendGoValue(std::string& out, const T& v, bool plus) {
  using namespace go_value_detail;
  if constexpr (Stringer<T>) {
    out += v.String();
  } else if constexpr (PrintHook<T>) {
    out += JsonValue<T>::Print(v);
  } else if constexpr (ReprHook<T>) {
    AppendGoValue(out, JsonValue<T>::To(v), plus);
  } else if constexpr (Record<T>) {
    out += '{';
    std::apply(
        [&](const auto&... f) {
          bool first = true;
          auto one = [&](const auto& field) {
            if (!first) out += ' ';
            first = false;
            if (plus) {
              out += field.name;
              out += ':';
            }
            using F = std::remove_cvref_t<decltype(field)>;
            if constexpr (IsEmbed<F>::value) {
              AppendGoValue(out, static_cast<const typename F::type&>(v), plus);
            } else {
              AppendGoValue(out, v.*(field.member), plus);
            }
          };
          (one(f), ...);
        },
        RecordFields<T>::fields);
    out += '}';
  } else if constexpr (HasPlusForm<T>) {
    if (plus) {
      fmt::format_to(std::back_inserter(out), "{:+}", v);
    } else {
      fmt::format_to(std::back_inserter(out), "{}", v);
    }
  } else if constexpr (std::is_same_v<T, bool>) {
    out += v ? "true" : "false";
  } else if constexpr (std::integral<T>) {
    using Wide = std::conditional_t<std::is_signed_v<T>, std::int64_t, std::uint64_t>;
    fmt::format_to(std::back_inserter(out), "{}", static_cast<Wide>(v));
  } else if constexpr (std::floating_point<T>) {
    AppendFloatV(out, static_cast<double>(v), sizeof(T) == sizeof(float));
  } else if constexpr (Text<T>) {
    out += std::string_view(v);
  } else if constexpr (std::is_same_v<T, Error>) {
    out += v.Message();
  } else if constexpr (IsVector<T>::value || IsArray<T>::value) {
    out += '[';
    bool first = true;
    for (const auto& e : v) {
      if (!first) out += ' ';
      first = false;
      AppendGoValue(out, static_cast<const typename T::value_type&>(e), plus);
    }
    out += ']';
  } else if constexpr (IsOptional<T>::value) {
    if (v.has_value()) {
      AppendGoValue(out, *v, plus);
    } else {
      out += "<nil>";
    }
  } else if constexpr (IsMap<T>::value) {
    // Go prints maps in key order.
    out += "map[";
    bool first = true;
    for (const auto& [key, value] : v) {
      if (!first) out += ' ';
      first = false;
      AppendGoValue(out, key, plus);
      out += ':';
      AppendGoValue(out, value, plus);
    }
    out += ']';
  } else {
    static_assert(fmt::is_formattable<T>::value, "no text form for this type");
    fmt::format_to(std::back_inserter(out), "{}", v);
  }
}

}  // namespace platform
