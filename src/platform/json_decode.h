#pragma once
// Plain records read from JSON over their current values, the way the device's configuration
// files are read: a record lists its fields once, in a RecordFields specialisation, and that
// list serves decoding (DecodeJSONOver, FromJSON), encoding (EncodeJSON) and Go's "%v" and
// "%+v" texts (PlainV, PlusV).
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
// double, std::vector<T>, std::array<T, N>, std::optional<T>, std::map<K, V>,
// std::shared_ptr<T>, std::weak_ptr<T>, nested and embedded records, and the value types that
// declare a JsonValue hook (see platform/mapping.h, which also describes Field and Embed).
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
// - A std::map takes a JSON object: each key is added or replaced, its value decoded from a
//   default-constructed one; null empties the map. Keys of an integer kind (integers and
//   value types represented by one) are decimal texts; another text is an error.
// - std::shared_ptr: null empties it; otherwise as std::optional. std::weak_ptr is a back
//   reference: written as its target (null when gone), never read (decoding leaves it).
// - A value type with a hook: null leaves it; otherwise the hook decides (platform/mapping.h).
//
// All functions are reentrant; they touch nothing but their arguments.

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/error.h"
#include "platform/go_value.h"
#include "platform/mapping.h"
#include "platform/type_name.h"

namespace platform {

enum class JsonTrailing {
  Ignore,  // one JSON value from the start of the text; anything after it is ignored
  Reject,  // the text must be exactly one JSON value (surrounding white space allowed)
};

// The deepest nesting of arrays and objects a reader of outside JSON (configuration, backups,
// journals, scenarios) follows. The library writes and compares values recursively: a file of
// a hundred thousand brackets would overflow the stack. Every format of this project nests a
// few levels; a scenario's nested TLV values a few dozen.
inline constexpr int kMaxJsonNesting = 128;

// Why `text` nests arrays and objects deeper than `maxDepth`: "JSON nested deeper than 128
// levels"; none otherwise (valid or not: the parser says what else is wrong). One linear pass
// that skips strings, for a reader about to hand the text to the parser.
[[nodiscard]] std::optional<std::string> JsonTooDeep(std::string_view text,
                                                     int maxDepth = kMaxJsonNesting);

namespace json_detail {

using Json = nlohmann::ordered_json;

// The traits and concepts of the printed forms (IsVector, IsMap, ReprHook, Stringer...).
using namespace go_value_detail;

template <class T>
struct IsSharedPtr : std::false_type {};
template <class T>
struct IsSharedPtr<std::shared_ptr<T>> : std::true_type {};
template <class T>
struct IsWeakPtr : std::false_type {};
template <class T>
struct IsWeakPtr<std::weak_ptr<T>> : std::true_type {};
template <class>
inline constexpr bool kUnsupported = false;

// Parses `text` as one JSON value; errors carry the parser's reason and position. Arrays and
// objects nested deeper than kMaxJsonNesting are refused (see JsonTooDeep).
Result<Json> Parse(std::string_view text, JsonTrailing trailing);

// ASCII case-insensitive equality.
bool EqualFold(std::string_view a, std::string_view b);

// Name of the JSON kind of `v`: "string", "number", "bool", "array", "object", "null".
std::string_view KindName(const Json& v);

// Collects the first decode error and the path of the value being decoded.
class Context {
 public:
  // Records "json: cannot unmarshal <kind> into field <path> of type <type><detail>".
  void TypeError(const Json& v, std::string_view type, std::string_view detail = {});
  // The same with the value described by `what` instead of its JSON kind ("number x").
  void TypeErrorFor(std::string_view what, std::string_view type, std::string_view detail = {});
  // Records `message` as it is, as Go's decoder returns the error of a value's own decoder.
  void Fail(std::string message);
  std::size_t Push(std::string_view name);
  std::size_t PushIndex(std::size_t i);
  void Pop(std::size_t mark) { path_.resize(mark); }
  [[nodiscard]] std::optional<Error> TakeError() { return std::move(error_); }

 private:
  std::string path_;
  std::optional<Error> error_;
};

// A value type whose hook gives the JSON value itself (Encode/Decode); see platform/mapping.h.
// (ReprHook, for a representation, comes with platform/go_value.h.)
template <class T>
concept FullHook = requires(const T& v, T& out, Json& j, const Json& cj, Context& ctx) {
  JsonValue<T>::name;
  JsonValue<T>::Encode(v, j);
  { JsonValue<T>::Decode(cj, out, ctx) } -> std::same_as<bool>;
};

template <class T>
using ReprOf = std::remove_cvref_t<decltype(JsonValue<T>::To(std::declval<const T&>()))>;

// Go's name of the type, as the errors print it: the hooked value types, maps and pointers
// here, everything else by the one namer (platform/type_name.h).
template <class T>
std::string TypeName() {
  if constexpr (ReprHook<T> || FullHook<T>) {
    return std::string(JsonValue<T>::name);
  } else if constexpr (IsVector<T>::value) {
    return "[]" + TypeName<typename T::value_type>();
  } else if constexpr (IsArray<T>::value) {
    return fmt::format("[{}]{}", std::tuple_size_v<T>, TypeName<typename T::value_type>());
  } else if constexpr (IsOptional<T>::value) {
    return "*" + TypeName<typename T::value_type>();
  } else if constexpr (IsMap<T>::value) {
    return "map[" + TypeName<typename T::key_type>() + "]" + TypeName<typename T::mapped_type>();
  } else if constexpr (IsSharedPtr<T>::value || IsWeakPtr<T>::value) {
    return "*" + TypeName<typename T::element_type>();
  } else {
    return platform::TypeName<T>();
  }
}

template <class T>
bool decode(const Json& j, T& out, Context& ctx);

// `typeName()` names the type in error messages.
template <class T, class Name>
bool decodeInteger(const Json& j, T& out, Context& ctx, const Name& typeName) {
  using L = std::numeric_limits<T>;
  if (j.is_number_unsigned()) {
    auto v = j.get<std::uint64_t>();
    if (v > static_cast<std::uint64_t>(L::max())) {
      ctx.TypeError(j, typeName(), " (out of range)");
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
      ctx.TypeError(j, typeName(), " (out of range)");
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
    ctx.TypeError(j, typeName(), huge ? " (out of range)" : " (not an integer)");
    return false;
  }
  ctx.TypeError(j, typeName());
  return false;
}

template <class T>
bool decodeInteger(const Json& j, T& out, Context& ctx) {
  return decodeInteger(j, out, ctx, [] { return TypeName<T>(); });
}

// A value type with a representation: the integer or text is decoded, then handed to From.
template <class T>
bool decodeRepr(const Json& j, T& out, Context& ctx) {
  using R = ReprOf<T>;
  auto typeName = [] { return std::string(JsonValue<T>::name); };
  R repr{};
  if constexpr (std::is_integral_v<R> && !std::is_same_v<R, bool>) {
    if (!decodeInteger(j, repr, ctx, typeName)) return false;
  } else if constexpr (std::is_same_v<R, std::string>) {
    if (!j.is_string()) {
      ctx.TypeError(j, typeName());
      return false;
    }
    repr = j.get_ref<const std::string&>();
  } else {
    static_assert(kUnsupported<T>, "a representation is an integer or a std::string");
  }
  if (auto st = JsonValue<T>::From(repr, out); !st) {
    ctx.Fail(st.error().Message());
    return false;
  }
  return true;
}

// Map keys are texts: a std::string as it is, integers (and value types represented by
// one) in decimal.
template <class K>
std::string keyText(const K& key) {
  if constexpr (std::is_same_v<K, std::string>) {
    return key;
  } else if constexpr (std::is_integral_v<K> && !std::is_same_v<K, bool>) {
    return std::to_string(key);
  } else if constexpr (ReprHook<K>) {
    return keyText(JsonValue<K>::To(key));
  } else {
    static_assert(kUnsupported<K>, "map key type not supported by platform/json_decode.h");
  }
}

template <class K>
bool keyFromText(const std::string& text, K& key) {
  if constexpr (std::is_same_v<K, std::string>) {
    key = text;
    return true;
  } else if constexpr (std::is_integral_v<K> && !std::is_same_v<K, bool>) {
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, key);
    return ec == std::errc() && ptr == end;
  } else if constexpr (ReprHook<K>) {
    ReprOf<K> repr{};
    return keyFromText(text, repr) && JsonValue<K>::From(repr, key).has_value();
  } else {
    static_assert(kUnsupported<K>, "map key type not supported by platform/json_decode.h");
  }
}

// Decodes `value` into the field of `rec` named `key` (exactly, or without regard to ASCII
// case when `fold`), looking into embedded records too. False when no field has that name.
template <class T>
bool decodeField(const Json& value, const std::string& key, bool fold, T& rec, Context& ctx) {
  auto one = [&](const auto& field) {
    using F = std::remove_cvref_t<decltype(field)>;
    if constexpr (IsEmbed<F>::value) {
      return decodeField(value, key, fold, static_cast<typename F::type&>(rec), ctx);
    } else {
      if (fold ? !EqualFold(field.name, key) : field.name != key) return false;
      auto mark = ctx.Push(field.name);
      decode(value, rec.*(field.member), ctx);
      ctx.Pop(mark);
      return true;
    }
  };
  return std::apply([&](const auto&... f) { return (one(f) || ...); }, RecordFields<T>::fields);
}

template <class T>
bool decodeRecord(const Json& j, T& rec, Context& ctx) {
  if (j.is_null()) return true;
  if (!j.is_object()) {
    ctx.TypeError(j, TypeName<T>());
    return false;
  }
  for (auto it = j.begin(); it != j.end(); ++it) {
    if (!decodeField(it.value(), it.key(), false, rec, ctx)) {
      decodeField(it.value(), it.key(), true, rec, ctx);
    }
  }
  return true;
}

template <class T>
bool decode(const Json& j, T& out, Context& ctx) {
  if constexpr (FullHook<T>) {
    if (j.is_null()) return true;
    return JsonValue<T>::Decode(j, out, ctx);
  } else if constexpr (ReprHook<T>) {
    if (j.is_null()) return true;
    return decodeRepr(j, out, ctx);
  } else if constexpr (std::is_same_v<T, bool>) {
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
  } else if constexpr (IsSharedPtr<T>::value) {
    if (j.is_null()) {
      out.reset();
      return true;
    }
    if (out) return decode(j, *out, ctx);
    auto fresh = std::make_shared<typename T::element_type>();
    if (!decode(j, *fresh, ctx)) return false;
    out = std::move(fresh);
    return true;
  } else if constexpr (IsWeakPtr<T>::value) {
    return true;  // a back reference is never read
  } else if constexpr (IsMap<T>::value) {
    using K = typename T::key_type;
    if (j.is_null()) {
      out.clear();
      return true;
    }
    if (!j.is_object()) {
      ctx.TypeError(j, TypeName<T>());
      return false;
    }
    for (auto it = j.begin(); it != j.end(); ++it) {
      K key{};
      if (!keyFromText(it.key(), key)) {
        ctx.TypeErrorFor("number " + it.key(), TypeName<K>());
        continue;
      }
      typename T::mapped_type value{};
      auto mark = ctx.Push(it.key());
      decode(it.value(), value, ctx);
      ctx.Pop(mark);
      out.insert_or_assign(std::move(key), std::move(value));
    }
    return true;
  } else if constexpr (Record<T>) {
    return decodeRecord(j, out, ctx);
  } else {
    static_assert(kUnsupported<T>, "type not supported by platform/json_decode.h");
  }
}

// Go's rule for `omitempty`: false, 0, and an empty text, list, map or optional; a value type
// with a representation by that representation; a record is never empty.
template <class T>
bool isEmpty(const T& v) {
  if constexpr (ReprHook<T>) {
    return isEmpty(JsonValue<T>::To(v));
  } else if constexpr (std::is_same_v<T, std::string> || IsVector<T>::value || IsMap<T>::value) {
    return v.empty();
  } else if constexpr (IsArray<T>::value) {
    return std::tuple_size_v<T> == 0;
  } else if constexpr (IsOptional<T>::value || IsSharedPtr<T>::value) {
    return !v;
  } else if constexpr (std::is_arithmetic_v<T>) {
    return v == T{};
  } else {
    return false;
  }
}

template <class T>
Json toJson(const T& v);

// The fields of record `v` into the object `o`; embedded records add theirs directly.
template <class T>
void putFields(Json& o, const T& v) {
  auto one = [&](const auto& field) {
    using F = std::remove_cvref_t<decltype(field)>;
    if constexpr (IsEmbed<F>::value) {
      putFields(o, static_cast<const typename F::type&>(v));
    } else {
      const auto& member = v.*(field.member);
      if (field.omitEmpty && isEmpty(member)) return;
      o[std::string(field.name)] = toJson(member);
    }
  };
  std::apply([&](const auto&... f) { (one(f), ...); }, RecordFields<T>::fields);
}

template <class T>
Json toJson(const T& v) {
  if constexpr (FullHook<T>) {
    Json j;
    JsonValue<T>::Encode(v, j);
    return j;
  } else if constexpr (ReprHook<T>) {
    return toJson(JsonValue<T>::To(v));
  } else if constexpr (std::is_same_v<T, bool> || std::is_same_v<T, std::string> ||
                       std::is_arithmetic_v<T>) {
    return Json(v);
  } else if constexpr (IsVector<T>::value || IsArray<T>::value) {
    Json a = Json::array();
    for (const auto& e : v) a.push_back(toJson(static_cast<const typename T::value_type&>(e)));
    return a;
  } else if constexpr (IsOptional<T>::value || IsSharedPtr<T>::value) {
    return v ? toJson(*v) : Json(nullptr);
  } else if constexpr (IsWeakPtr<T>::value) {
    auto target = v.lock();
    return target ? toJson(*target) : Json(nullptr);
  } else if constexpr (IsMap<T>::value) {
    // Go writes map keys sorted as texts ("0", "128", "2").
    std::vector<std::pair<std::string, const typename T::mapped_type*>> items;
    items.reserve(v.size());
    for (const auto& [key, value] : v) items.emplace_back(keyText(key), &value);
    std::sort(items.begin(), items.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    Json o = Json::object();
    for (const auto& [key, value] : items) o[key] = toJson(*value);
    return o;
  } else if constexpr (Record<T>) {
    Json o = Json::object();
    putFields(o, v);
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

// Decodes the JSON `text`, exactly one value, into a new T (default-constructed first): Go's
// json.Unmarshal. Fails with the parse error or the first type error.
template <class T>
Result<T> FromJSON(std::string_view text, JsonTrailing trailing = JsonTrailing::Reject) {
  T value{};
  if (auto st = DecodeJSONOver(text, value, trailing); !st) {
    return std::unexpected(std::move(st.error()));
  }
  return value;
}

// Go's "%+v": records {Name:/dev/ttyS1 Speed:115200}, nested {A:{B:1}}, lists and arrays
// [a b] / [{..} {..}] / [3 5], strings as they are (empty prints nothing), bools true/false,
// integers in decimal (also one-byte ones), an empty optional <nil>, maps map[k:v k:v] in key
// order, an embedded record as a field named after it. A value with a String() method prints
// that (Go's Stringer); a value type with a hook prints its Print form or its representation.
template <class T>
std::string PlusV(const T& value) {
  std::string out;
  AppendGoValue(out, value, true);
  return out;
}

// Go's "%v": as PlusV without the field names ({/dev/ttyS1 115200}).
template <class T>
std::string PlainV(const T& value) {
  std::string out;
  AppendGoValue(out, value, false);
  return out;
}

// The format() of a fmt formatter deriving from PlusVFormatter (platform/plus_v_formatter.h):
// "{:+}" writes PlusV(value), "{}" PlainV(value).
template <class T>
fmt::format_context::iterator FormatGoValue(const T& value, bool plus, fmt::format_context& ctx) {
  std::string out;
  AppendGoValue(out, value, plus);
  return std::copy(out.begin(), out.end(), ctx.out());
}

// JSON text made safe to place inside HTML, as Go's encoder writes it: <, > and & become
// \u003c, \u003e and \u0026, the line separators U+2028 and U+2029 \u2028 and \u2029.
// Meant for JSON text, where these characters can stand only inside strings; everything else
// is copied as it is.
std::string EscapeJSONForHTML(std::string_view json);

// Compact JSON of `value`, record keys in field order (map keys sorted as texts); an empty
// optional is null, invalid UTF-8 in strings becomes U+FFFD.
template <class T>
std::string EncodeJSON(const T& value) {
  return json_detail::toJson(value).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace platform
