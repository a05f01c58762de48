#pragma once
// Plain records read from JSON over their current values, the way the device's configuration
// files are read: a record lists its fields once, in a RecordFields specialisation, and that
// list serves decoding (DecodeJSONOver), encoding (EncodeJSON) and the "%+v" text (PlusV).
//
//   struct RS232Configuration { std::string Name; int Speed = 0; int Timeout = 0; };
//   template <> struct platform::RecordFields<RS232Configuration> {
//     static constexpr std::string_view name = "RS232Configuration";  // optional, for messages
//     static constexpr auto fields = std::tuple{
//         platform::Field("Name", &RS232Configuration::Name),
//         platform::Field("Speed", &RS232Configuration::Speed),
//         platform::Field("Timeout", &RS232Configuration::Timeout)};
//   };
//
// Supported field types: std::string, bool, every integer type (range-checked), float and
// double, std::vector<T>, std::array<T, N>, std::optional<T> and nested records.
//
// Decoding rules:
// - A record takes a JSON object; null leaves it alone. Each key is matched to a field name
//   exactly first, otherwise without regard to ASCII letter case; unknown keys are ignored and
//   absent keys keep the current value. Keys are applied in the order of the text.
// - A value of the wrong JSON type, or a number that does not fit the integer field (out of
//   range, negative for an unsigned field, a fraction or exponent), leaves that field as it was;
//   the other keys still apply and the first such error is returned.
// - A text that is not valid JSON changes nothing and the parse error is returned.
// - A JSON array replaces a std::vector: element i below the old size decodes over the old
//   element i, further elements start default-constructed; null empties the vector.
// - A std::array takes as many elements as the JSON array has, the rest become zero (value-
//   initialised), elements beyond N are ignored; null leaves it alone.
// - std::optional: null empties it; otherwise the value decodes over the held value, or over a
//   default-constructed one when empty (a value of the wrong kind leaves it empty).
// - Strings are not base64 for byte vectors: a std::vector<uint8_t> takes a JSON array.
//
// All functions are reentrant; they touch nothing but their arguments.

#include <fmt/format.h>

#include <array>
#include <cmath>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/error.h"
#include "platform/type_name.h"

namespace platform {

// One field of a record: its JSON key / printed name and the member it stands for.
template <class C, class M>
struct FieldDesc {
  std::string_view name;
  M C::*member;
};

template <class C, class M>
constexpr FieldDesc<C, M> Field(std::string_view name, M C::*member) {
  return FieldDesc<C, M>{name, member};
}

// Specialise with `static constexpr auto fields = std::tuple{Field(...), ...};` and,
// optionally, `static constexpr std::string_view name = "TypeName";`.
template <class T>
struct RecordFields;

template <class T>
concept Record = requires {
  RecordFields<T>::fields;
};

enum class JsonTrailing {
  Ignore,  // one JSON value from the start of the text; anything after it is ignored
  Reject,  // the text must be exactly one JSON value (surrounding white space allowed)
};

namespace json_detail {

using Json = nlohmann::ordered_json;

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
template <class>
inline constexpr bool kUnsupported = false;

// Parses `text` as one JSON value; errors carry the parser's reason and position.
Result<Json> Parse(std::string_view text, JsonTrailing trailing);

// ASCII case-insensitive equality.
bool EqualFold(std::string_view a, std::string_view b);

// Go's %v of a floating-point number: shortest round-trip digits, in exponent form when the
// decimal exponent is < -4 or >= 6 (1e+06, 1.5e-05), otherwise plain (123456, 0.0001).
std::string FormatFloat(double v);

// Name of the JSON kind of `v`: "string", "number", "bool", "array", "object", "null".
std::string_view KindName(const Json& v);

// Collects the first decode error and the path of the value being decoded.
class Context {
 public:
  // Records "json: cannot unmarshal <kind> into field <path> of type <type><detail>".
  void TypeError(const Json& v, std::string_view type, std::string_view detail = {});
  std::size_t Push(std::string_view name);
  std::size_t PushIndex(std::size_t i);
  void Pop(std::size_t mark) { path_.resize(mark); }
  std::optional<Error> TakeError() { return std::move(error_); }

 private:
  std::string path_;
  std::optional<Error> error_;
};

// Go's name of the type, as the errors print it (platform/type_name.h).
template <class T>
std::string TypeName() {
  return platform::TypeName<T>();
}

template <class T>
bool decode(const Json& j, T& out, Context& ctx);

template <class T>
bool decodeInteger(const Json& j, T& out, Context& ctx) {
  using L = std::numeric_limits<T>;
  if (j.is_number_unsigned()) {
    auto v = j.get<std::uint64_t>();
    if (v > static_cast<std::uint64_t>(L::max())) {
      ctx.TypeError(j, TypeName<T>(), " (out of range)");
      return false;
    }
    out = static_cast<T>(v);
    return true;
  }
  if (j.is_number_integer()) {
    auto v = j.get<std::int64_t>();
    bool fits =
        std::is_signed_v<T>
            ? v >= static_cast<std::int64_t>(L::min()) && v <= static_cast<std::int64_t>(L::max())
            : v >= 0 && static_cast<std::uint64_t>(v) <= static_cast<std::uint64_t>(L::max());
    if (!fits) {
      ctx.TypeError(j, TypeName<T>(), " (out of range)");
      return false;
    }
    out = static_cast<T>(v);
    return true;
  }
  if (j.is_number_float()) {
    // Integers beyond 64 bits arrive as floats; anything written with a fraction or an
    // exponent is not an integer literal.
    double d = j.get<double>();
    bool huge = std::isfinite(d) && std::trunc(d) == d && std::fabs(d) >= 9.2e18;
    ctx.TypeError(j, TypeName<T>(), huge ? " (out of range)" : " (not an integer)");
    return false;
  }
  ctx.TypeError(j, TypeName<T>());
  return false;
}

template <class T>
bool decodeRecord(const Json& j, T& rec, Context& ctx) {
  if (j.is_null()) return true;
  if (!j.is_object()) {
    ctx.TypeError(j, TypeName<T>());
    return false;
  }
  constexpr auto& fields = RecordFields<T>::fields;
  constexpr auto names = std::apply(
      [](const auto&... f) { return std::array<std::string_view, sizeof...(f)>{f.name...}; },
      fields);
  for (auto it = j.begin(); it != j.end(); ++it) {
    const std::string& key = it.key();
    std::size_t idx = names.size();
    for (std::size_t i = 0; i < names.size() && idx == names.size(); ++i) {
      if (names[i] == key) idx = i;
    }
    for (std::size_t i = 0; i < names.size() && idx == names.size(); ++i) {
      if (EqualFold(names[i], key)) idx = i;
    }
    if (idx == names.size()) continue;
    std::apply(
        [&](const auto&... f) {
          std::size_t i = 0;
          auto one = [&](const auto& field) {
            if (i++ != idx) return;
            auto mark = ctx.Push(field.name);
            decode(it.value(), rec.*(field.member), ctx);
            ctx.Pop(mark);
          };
          (one(f), ...);
        },
        fields);
  }
  return true;
}

template <class T>
bool decode(const Json& j, T& out, Context& ctx) {
  if constexpr (std::is_same_v<T, bool>) {
    if (j.is_null()) return true;
    if (!j.is_boolean()) {
      ctx.TypeError(j, TypeName<T>());
      return false;
    }
    out = j.get<bool>();
    return true;
  } else if constexpr (std::is_same_v<T, std::string>) {
    if (j.is_null()) return true;
    if (!j.is_string()) {
      ctx.TypeError(j, TypeName<T>());
      return false;
    }
    out = j.get_ref<const std::string&>();
    return true;
  } else if constexpr (std::is_integral_v<T>) {
    if (j.is_null()) return true;
    return decodeInteger(j, out, ctx);
  } else if constexpr (std::is_floating_point_v<T>) {
    if (j.is_null()) return true;
    if (!j.is_number()) {
      ctx.TypeError(j, TypeName<T>());
      return false;
    }
    double d = j.get<double>();
    if (std::fabs(d) > static_cast<double>(std::numeric_limits<T>::max())) {
      ctx.TypeError(j, TypeName<T>(), " (out of range)");
      return false;
    }
    out = static_cast<T>(d);
    return true;
  } else if constexpr (IsVector<T>::value) {
    using E = typename T::value_type;
    if (j.is_null()) {
      out.clear();
      return true;
    }
    if (!j.is_array()) {
      ctx.TypeError(j, TypeName<T>());
      return false;
    }
    out.resize(j.size());  // keeps the old elements below the new size
    for (std::size_t i = 0; i < j.size(); ++i) {
      auto mark = ctx.PushIndex(i);
      if constexpr (std::is_same_v<E, bool>) {
        bool b = out[i];
        decode(j[i], b, ctx);
        out[i] = b;
      } else {
        decode(j[i], out[i], ctx);
      }
      ctx.Pop(mark);
    }
    return true;
  } else if constexpr (IsArray<T>::value) {
    using E = typename T::value_type;
    if (j.is_null()) return true;
    if (!j.is_array()) {
      ctx.TypeError(j, TypeName<T>());
      return false;
    }
    for (std::size_t i = 0; i < out.size(); ++i) {
      if (i < j.size()) {
        auto mark = ctx.PushIndex(i);
        decode(j[i], out[i], ctx);
        ctx.Pop(mark);
      } else {
        out[i] = E{};
      }
    }
    return true;
  } else if constexpr (IsOptional<T>::value) {
    if (j.is_null()) {
      out.reset();
      return true;
    }
    if (out.has_value()) return decode(j, *out, ctx);
    typename T::value_type fresh{};
    if (!decode(j, fresh, ctx)) return false;
    out = std::move(fresh);
    return true;
  } else if constexpr (Record<T>) {
    return decodeRecord(j, out, ctx);
  } else {
    static_assert(kUnsupported<T>, "type not supported by platform/json_decode.h");
  }
}

template <class T>
void appendPlusV(std::string& out, const T& v) {
  if constexpr (std::is_same_v<T, bool>) {
    out += v ? "true" : "false";
  } else if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, std::string_view>) {
    out += v;
  } else if constexpr (std::is_integral_v<T>) {
    out += fmt::format(
        "{}", static_cast<std::conditional_t<std::is_signed_v<T>, std::int64_t, std::uint64_t>>(v));
  } else if constexpr (std::is_floating_point_v<T>) {
    out += FormatFloat(static_cast<double>(v));
  } else if constexpr (IsVector<T>::value || IsArray<T>::value) {
    out += '[';
    bool first = true;
    for (const auto& e : v) {
      if (!first) out += ' ';
      first = false;
      appendPlusV(out, static_cast<const typename T::value_type&>(e));
    }
    out += ']';
  } else if constexpr (IsOptional<T>::value) {
    if (v.has_value()) {
      appendPlusV(out, *v);
    } else {
      out += "<nil>";
    }
  } else if constexpr (Record<T>) {
    out += '{';
    std::apply(
        [&](const auto&... f) {
          bool first = true;
          auto one = [&](const auto& field) {
            if (!first) out += ' ';
            first = false;
            out += field.name;
            out += ':';
            appendPlusV(out, v.*(field.member));
          };
          (one(f), ...);
        },
        RecordFields<T>::fields);
    out += '}';
  } else {
    static_assert(kUnsupported<T>, "type not supported by platform/json_decode.h");
  }
}

template <class T>
Json toJson(const T& v) {
  if constexpr (std::is_same_v<T, bool> || std::is_same_v<T, std::string> ||
                std::is_arithmetic_v<T>) {
    return Json(v);
  } else if constexpr (IsVector<T>::value || IsArray<T>::value) {
    Json a = Json::array();
    for (const auto& e : v) a.push_back(toJson(static_cast<const typename T::value_type&>(e)));
    return a;
  } else if constexpr (IsOptional<T>::value) {
    return v.has_value() ? toJson(*v) : Json(nullptr);
  } else if constexpr (Record<T>) {
    Json o = Json::object();
    std::apply([&](const auto&... f) { ((o[std::string(f.name)] = toJson(v.*(f.member))), ...); },
               RecordFields<T>::fields);
    return o;
  } else {
    static_assert(kUnsupported<T>, "type not supported by platform/json_decode.h");
  }
}

}  // namespace json_detail

// Decodes the JSON `text` over `record` (see the rules at the top of this header). Returns the
// parse error (record untouched) or the first type error (the well-typed keys applied).
template <class T>
Status DecodeJSONOver(std::string_view text, T& record,
                      JsonTrailing trailing = JsonTrailing::Ignore) {
  auto parsed = json_detail::Parse(text, trailing);
  if (!parsed) return std::unexpected(std::move(parsed.error()));
  json_detail::Context ctx;
  json_detail::decode(*parsed, record, ctx);
  if (auto err = ctx.TakeError()) return std::unexpected(std::move(*err));
  return {};
}

// Go's "%+v": records {Name:/dev/ttyS1 Speed:115200}, nested {A:{B:1}}, lists and arrays
// [a b] / [{..} {..}] / [3 5], strings as they are (empty prints nothing), bools true/false,
// integers in decimal (also one-byte ones), an empty optional <nil>.
template <class T>
std::string PlusV(const T& value) {
  std::string out;
  json_detail::appendPlusV(out, value);
  return out;
}

// Compact JSON of `value`, record keys in field order; an empty optional is null, invalid
// UTF-8 in strings becomes U+FFFD.
template <class T>
std::string EncodeJSON(const T& value) {
  return json_detail::toJson(value).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace platform
