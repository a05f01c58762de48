#pragma once
// Strict reading of JSON from outside (backups, journals, scenarios): a value together with
// the path that names it, objects whose keys are known and partly required, typed values with
// ranges, and errors that say where the value stands.
//
//   auto doc = platform::ParseJson(text);                       // one value, nesting bounded
//   if (!doc) return ...;
//   auto fault = platform::JsonAt(*doc).Object({platform::Required("kind"), "at", "ms"});
//   if (!fault) return ...;            // "x: unknown key", "top level: missing \"kind\""
//   std::uint16_t ms = 0;
//   fault->Read("ms", ms, 0, 60000);   // "ms: must be a whole number from 0 to 60000"
//   return fault->Finish(ms);
//
// Paths: the document itself is "" (its errors say "top level"), an object's member adds
// ".key" ("faults[2].after"), a list's element "[i]".
//
// A JsonAt refers to the parsed value; the value must outlive it and every JsonAt and
// JsonObject made from it. Nothing here keeps state beyond its own object; reentrant.

#include <fmt/format.h>

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/error.h"

namespace platform {

using OrderedJson = nlohmann::ordered_json;

// What ParseJson does with a key an object of the text has twice.
enum class JsonRepeatedKeys {
  Keep,      // both are kept, and JsonAt::Object and JsonAt::Members refuse the object
  LastWins,  // the later value replaces the earlier one, at the earlier one's place
};

// Parses `text` as exactly one JSON value (white space around it allowed). Errors: "JSON
// nested deeper than 128 levels" (see kMaxJsonNesting in platform/json_decode.h) or the
// parser's "json: <reason>". An object's keys keep the order of the text.
Result<OrderedJson> ParseJson(std::string_view text,
                              JsonRepeatedKeys repeated = JsonRepeatedKeys::Keep);

// A key an object may have; Required() makes one it must have.
struct JsonKey {
  constexpr JsonKey(const char* key) : name(key) {}  // NOLINT: a plain name is an optional key
  constexpr JsonKey(std::string_view key, bool must, std::string_view why)
      : name(key), required(must), missing(why) {}

  std::string_view name;
  bool required = false;
  // Said after `missing "<name>"` when the key is absent: "(the 1-based request it hits)".
  std::string_view missing;
};

constexpr JsonKey Required(std::string_view name, std::string_view why = {}) {
  return JsonKey(name, true, why);
}

// Whether JsonAt::Object refuses keys it was not given.
enum class JsonUnknownKeys { Refuse, Allow };

class JsonObject;

namespace json_object_detail {
template <class T>
inline constexpr bool kIsOptional = false;
template <class T>
inline constexpr bool kIsOptional<std::optional<T>> = true;
}  // namespace json_object_detail

// A value of a document and its path.
class JsonAt {
 public:
  explicit JsonAt(const OrderedJson& value, std::string path = {})
      : value_(&value), path_(std::move(path)) {}

  const OrderedJson& Value() const { return *value_; }
  const std::string& Path() const { return path_; }
  bool IsNull() const { return value_->is_null(); }

  // The error "<path>: <what>" ("top level: <what>" for the document itself).
  Error Fail(std::string_view what) const;

  // "must be true or false"
  Result<bool> Bool() const;
  // "must be <mustBe>"
  Result<std::string> Text(std::string_view mustBe = "a text") const;
  // An integer written as one (no fraction, no exponent) from `min` to `max`: "must be a
  // whole number from <min> to <max>".
  template <std::integral T>
    requires(!std::same_as<T, bool>)
  Result<T> Integer(T min = std::numeric_limits<T>::lowest(),
                    T max = std::numeric_limits<T>::max()) const;
  // The elements of a list, each with its path: "must be <mustBe>".
  Result<std::vector<JsonAt>> List(std::string_view mustBe = "a list") const;
  // The members of an object whose keys are data (a map), in the order of the text, each with
  // its path: "must be <mustBe>", "<path>.<key>: given twice".
  Result<std::vector<std::pair<std::string, JsonAt>>> Members(
      std::string_view mustBe = "an object") const;
  // The object with the keys `keys`. Errors, in this order: "must be an object", for the first
  // key of the text it was not given (unless `unknown` allows them) "<path>.<key>: unknown
  // key", for a key written twice "<path>.<key>: given twice", for the first required key
  // (in the order of `keys`) it lacks "missing \"<key>\"" and its `missing` text.
  Result<JsonObject> Object(std::initializer_list<JsonKey> keys,
                            JsonUnknownKeys unknown = JsonUnknownKeys::Refuse) const;

  // The value and path of member `key` of an object, or of element `index` of a list; the
  // value is null when there is no such member or element.
  JsonAt Member(std::string_view key) const;
  JsonAt Element(std::size_t index) const;

 private:
  const OrderedJson* value_;
  std::string path_;
};

// An object whose keys JsonAt::Object checked. Values are read by key; the first error met
// is kept and every read after it does nothing, so a reader reads its keys one after another
// and asks once, at the end, through Finish.
class JsonObject {
 public:
  const std::string& Path() const { return at_.Path(); }
  bool Has(std::string_view key) const;
  // Member `key`, when the object has it.
  std::optional<JsonAt> Get(std::string_view key) const;
  // Member `key`, which the object must have (a required key, or one Has() confirmed).
  JsonAt Need(std::string_view key) const { return at_.Member(key); }
  // The first key of the text that was not among the object's keys, if any (with
  // JsonUnknownKeys::Allow).
  std::optional<std::string_view> FirstUnknown() const;

  // When the object has `key` and no error was met yet, `out` takes the value `read(value)`
  // gives (a Result of something `out` takes), or the error is kept. `out` is left as it is
  // otherwise.
  template <class T, class F>
    requires std::invocable<F&, const JsonAt&>
  void Read(std::string_view key, T& out, F&& read);
  // The same with the value's own reading: a bool, a text, an integer within the range of T
  // (or from `min` to `max`), or a std::optional of one of them, which null empties.
  template <class T>
  void Read(std::string_view key, T& out);
  template <std::integral T>
  void Read(std::string_view key, T& out, std::type_identity_t<T> min, std::type_identity_t<T> max);

  // Keeps `error` (unless an error was met already).
  void Fail(Error error);
  // Keeps "<path>: <what>" for the object itself, or "<path>.<key>: <what>" for a key.
  void Fail(std::string_view what) { Fail(at_.Fail(what)); }
  void FailAt(std::string_view key, std::string_view what) { Fail(at_.Member(key).Fail(what)); }

  bool Ok() const { return !error_; }
  const std::optional<Error>& FirstError() const { return error_; }
  // `value`, or the first error met.
  template <class T>
  Result<T> Finish(T value) {
    if (error_) return std::unexpected(*error_);
    return value;
  }
  Status Finish() {
    if (error_) return std::unexpected(*error_);
    return {};
  }

 private:
  friend class JsonAt;
  JsonObject(JsonAt at, std::vector<std::string_view> unknown)
      : at_(std::move(at)), unknown_(std::move(unknown)) {}

  template <class T>
  static Result<T> readValue(const JsonAt& at);

  JsonAt at_;
  std::vector<std::string_view> unknown_;
  std::optional<Error> error_;
};

template <std::integral T>
  requires(!std::same_as<T, bool>)
Result<T> JsonAt::Integer(T min, T max) const {
  const auto within = [&](auto v) -> std::optional<T> {
    if (std::cmp_less(v, min) || std::cmp_greater(v, max)) return std::nullopt;
    return static_cast<T>(v);
  };
  std::optional<T> v;
  if (value_->is_number_unsigned()) {
    v = within(value_->get<std::uint64_t>());
  } else if (value_->is_number_integer()) {
    v = within(value_->get<std::int64_t>());
  }
  // A one-byte type prints as a number here, not as a character.
  if (!v) {
    return std::unexpected(Fail(fmt::format("must be a whole number from {} to {}", +min, +max)));
  }
  return *v;
}

template <class T>
Result<T> JsonObject::readValue(const JsonAt& at) {
  if constexpr (std::same_as<T, bool>) {
    return at.Bool();
  } else if constexpr (std::same_as<T, std::string>) {
    return at.Text();
  } else if constexpr (std::integral<T>) {
    return at.Integer<T>();
  } else {
    static_assert(std::same_as<T, void>, "JsonObject::Read reads bools, texts and integers");
  }
}

template <class T, class F>
  requires std::invocable<F&, const JsonAt&>
void JsonObject::Read(std::string_view key, T& out, F&& read) {
  if (error_) return;
  auto at = Get(key);
  if (!at) return;
  auto value = read(*at);
  if (!value) {
    error_ = std::move(value.error());
    return;
  }
  out = std::move(*value);
}

template <class T>
void JsonObject::Read(std::string_view key, T& out) {
  if constexpr (json_object_detail::kIsOptional<T>) {
    using V = typename T::value_type;
    Read(key, out, [](const JsonAt& at) -> Result<T> {
      if (at.IsNull()) return T{};
      auto v = readValue<V>(at);
      if (!v) return std::unexpected(std::move(v.error()));
      return T(std::move(*v));
    });
  } else {
    Read(key, out, [](const JsonAt& at) { return readValue<T>(at); });
  }
}

template <std::integral T>
void JsonObject::Read(std::string_view key, T& out, std::type_identity_t<T> min,
                      std::type_identity_t<T> max) {
  Read(key, out, [&](const JsonAt& at) { return at.Integer<T>(min, max); });
}

}  // namespace platform
