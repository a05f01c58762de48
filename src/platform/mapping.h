#pragma once
// What a type declares so that platform/json_decode.h maps it to JSON (both ways) and to Go's
// "%v" / "%+v" texts. A light header: value types and records include it; the code that
// encodes, decodes or prints includes platform/json_decode.h.
//
// Records list their fields once, in a RecordFields specialisation (with, optionally,
// `static constexpr bool stringer = true;` when "%v" and "%+v" print the record's String()
// rather than its fields):
//
//   template <> struct platform::RecordFields<FNData> {
//     static constexpr std::string_view name = "FNData";  // optional, for messages
//     static constexpr auto fields = std::tuple{
//         platform::Field("DocumentNumber", &FNData::DocumentNumber),
//         platform::Embed<FiscalReport>("FiscalReport")};
//   };
//
// - Field(name, &C::member) is one field; Field(name, &C::member, platform::OmitEmpty) is left
//   out of the JSON when empty (an empty text, list, map or optional, false, zero), like Go's
//   `json:",omitempty"`.
// - Embed<Base>(name) is a base class standing for a Go embedded struct: in JSON its fields sit
//   directly in the enclosing object (and are read from there); "%+v" prints it as one field
//   `name:{...}`.
//
// Value types (money, identifiers, codes...) declare a JsonValue specialisation, in one of two
// forms:
//
// - A representation: the value stands for an integer or a text.
//     template <> struct platform::JsonValue<Money> {
//       static constexpr std::string_view name = "Money";       // for error messages
//       static std::uint64_t To(const Money& m);                // the JSON form
//       static platform::Status From(std::uint64_t n, Money& m);  // back; an error is reported
//     };
//   platform::JsonInteger below serves the common case of a type made from its integer.
// - Full control over the JSON value:
//     static constexpr std::string_view name = "Quantity";
//     static void Encode(const Quantity& q, platform::Json& j);
//     static bool Decode(const platform::Json& j, Quantity& q, platform::JsonContext& ctx);
//   Decode records a failure in `ctx` (TypeError or Fail, see json_decode.h) and returns false.
//
// A JSON null leaves a value type as it is; Decode and From never see it.
//
// Printing follows Go's fmt: a value type with a String() method prints that (a Stringer);
// otherwise a hook's optional `static std::string Print(const T&)`, otherwise the
// representation.

#include <chrono>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <tuple>

#include "platform/error.h"

namespace platform {

using Json = nlohmann::ordered_json;

namespace json_detail {
class Context;
}
// Collects the first decoding error and the path of the value being decoded.
using JsonContext = json_detail::Context;

enum class FieldOption { None, OmitEmpty };
inline constexpr FieldOption OmitEmpty = FieldOption::OmitEmpty;

// One field of a record: its JSON key / printed name and the member it stands for.
template <class C, class M>
struct FieldDesc {
  std::string_view name;
  M C::* member;
  bool omitEmpty = false;
};

template <class C, class M>
constexpr FieldDesc<C, M> Field(std::string_view name, M C::* member,
                                FieldOption option = FieldOption::None) {
  return FieldDesc<C, M>{name, member, option == FieldOption::OmitEmpty};
}

// An embedded record: the base class B of the record.
template <class B>
struct EmbedDesc {
  using type = B;
  std::string_view name;
};

template <class B>
constexpr EmbedDesc<B> Embed(std::string_view name) {
  return EmbedDesc<B>{name};
}

// Specialise with `static constexpr auto fields = std::tuple{Field(...), ...};` and,
// optionally, `static constexpr std::string_view name = "TypeName";`.
template <class T>
struct RecordFields;

template <class T>
concept Record = requires { RecordFields<T>::fields; };

// Specialise for a value type (see the top of this header). The primary template is empty.
template <class T>
struct JsonValue {};

// The hook of a type T made from one integer I (`T(I)`) and giving it back by `Get`.
// The specialisation adds the name:
//   template <> struct platform::JsonValue<TurnID>
//       : platform::JsonInteger<TurnID, std::uint16_t, &TurnID::Uint16> {
//     static constexpr std::string_view name = "TurnID";
//   };
template <class T, class I, I (T::*Get)() const>
struct JsonInteger {
  static I To(const T& v) { return (v.*Get)(); }
  static Status From(I n, T& v) {
    v = T(n);
    return {};
  }
};

// A point in time: JSON text in RFC 3339 with the fraction of a second trimmed of trailing
// zeros, in UTC ("2024-03-07T09:05:30.5Z"); read back also with a numeric offset
// ("2024-03-07T12:05:30+03:00"). Another text fails with `bad time text "<text>"`.
// Prints as Go's time.Time does: "2024-03-07 09:05:30.5 +0000 UTC".
template <>
struct JsonValue<std::chrono::system_clock::time_point> {
  static constexpr std::string_view name = "Time";
  static std::string To(const std::chrono::system_clock::time_point& t);
  static Status From(const std::string& text, std::chrono::system_clock::time_point& t);
  static std::string Print(const std::chrono::system_clock::time_point& t);
};

}  // namespace platform
