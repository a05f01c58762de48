// Reading the dictionary file straight from the JSON parser's events into the entry records,
// without building the parsed document first: the dictionary is read at every start, and the
// document tree would cost more than the records themselves. The rules are those of the
// project's JSON decoding (platform/json_decode.h): keys match exactly, else without regard to
// ASCII case; unknown keys are skipped whatever they hold; null leaves a field as it is; the
// first value of a wrong kind or range is the error, the well-typed ones are kept.
#include <fmt/format.h>

#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <variant>
#include <vector>

#include "fn/tags/tags.h"
#include "platform/json_decode.h"
#include "platform/json_error.h"

namespace fn::tags::detail {
namespace {

using Json = nlohmann::json;

// One scalar event of the parser.
using Scalar = std::variant<std::nullptr_t, bool, std::int64_t, std::uint64_t, double, std::string>;

std::string_view kindName(const Scalar& v) {
  switch (v.index()) {
    case 0:
      return "null";
    case 1:
      return "bool";
    case 5:
      return "string";
    default:
      return "number";
  }
}

// Sets `member` from `v`; the error text when the kind or range does not fit.
template <class M>
std::optional<std::string> assign(M& member, const Scalar& v) {
  if (std::holds_alternative<std::nullptr_t>(v)) return std::nullopt;  // null changes nothing
  if constexpr (std::is_same_v<M, std::string>) {
    if (const auto* s = std::get_if<std::string>(&v)) {
      member = *s;
      return std::nullopt;
    }
    return "string";
  } else if constexpr (std::is_same_v<M, bool>) {
    if (const auto* b = std::get_if<bool>(&v)) {
      member = *b;
      return std::nullopt;
    }
    return "bool";
  } else {
    // int, TagID and Source: integers in the range of int.
    std::int64_t n = 0;
    if (const auto* i = std::get_if<std::int64_t>(&v)) {
      n = *i;
    } else if (const auto* u = std::get_if<std::uint64_t>(&v)) {
      if (*u > static_cast<std::uint64_t>(std::numeric_limits<int>::max()))
        return "int (out of range)";
      n = static_cast<std::int64_t>(*u);
    } else if (std::holds_alternative<double>(v)) {
      return "int (not an integer)";
    } else {
      return "int";
    }
    if (n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max()) {
      return "int (out of range)";
    }
    if constexpr (std::is_same_v<M, int>) {
      member = static_cast<int>(n);
    } else {
      member.value = static_cast<int>(n);
    }
    return std::nullopt;
  }
}

// The index of the field of R named `key` (exactly, else without regard to case), or -1.
template <class R>
int fieldIndex(std::string_view key) {
  int found = -1;
  int i = 0;
  std::apply([&](const auto&... f) { ((f.name == key&& found < 0 ? found = i : 0, ++i), ...); },
             platform::RecordFields<R>::fields);
  if (found >= 0) return found;
  i = 0;
  std::apply(
      [&](const auto&... f) {
        ((platform::json_detail::EqualFold(f.name, key)&& found < 0 ? found = i : 0, ++i), ...);
      },
      platform::RecordFields<R>::fields);
  return found;
}

// Calls `fn(field)` with the field of R at `index`.
template <class R, class Fn>
void withField(int index, Fn&& fn) {
  int i = 0;
  std::apply([&](const auto&... f) { ((i++ == index ? fn(f) : void()), ...); },
             platform::RecordFields<R>::fields);
}

constexpr std::size_t kEntriesExpected = 192;

class Reader final : public nlohmann::json_sax<Json> {
 public:
  std::vector<TagEntry> entries;
  std::optional<std::string> error;  // the first type error
  std::string parseError;

  bool null() override { return scalar(nullptr); }
  bool boolean(bool v) override { return scalar(v); }
  bool number_integer(number_integer_t v) override { return scalar(std::int64_t{v}); }
  bool number_unsigned(number_unsigned_t v) override { return scalar(std::uint64_t{v}); }
  bool number_float(number_float_t v, const string_t&) override { return scalar(double{v}); }
  bool string(string_t& v) override { return scalar(std::move(v)); }
  bool binary(binary_t&) override { return scalar(nullptr); }

  bool start_object(std::size_t) override {
    if (skipping()) return ++skip_, true;
    switch (level_) {
      case Level::List:
        // Room for a dictionary the size of the shipped one (167 entries) from the start: a
        // list grown step by step leaves each step's old block behind in the heap.
        if (entries.empty()) entries.reserve(kEntriesExpected);
        entries.emplace_back();
        level_ = Level::Entry;
        return true;
      case Level::Children:
        entries.back().TagIDs.emplace_back();
        level_ = Level::Child;
        return true;
      case Level::Entry:
      case Level::Child:
        // A record where the field holds a scalar (or an unknown key): a kind error for a
        // known field, skipped either way.
        if (field_ >= 0) kindError("object");
        ++skip_;
        return true;
      case Level::Top:
        return typeErrorTop("object");
    }
    return true;
  }

  bool end_object() override {
    if (skipping()) return --skip_, true;
    // The type text is read here only: the code goes by the type it names.
    if (level_ == Level::Entry) entries.back().Type = TypeOf(entries.back().TagType);
    level_ = level_ == Level::Child ? Level::Children : Level::List;
    field_ = -1;
    return true;
  }

  bool start_array(std::size_t) override {
    if (skipping()) return ++skip_, true;
    switch (level_) {
      case Level::Top:
        level_ = Level::List;
        return true;
      case Level::Entry:
        if (field_ == tagsField()) {
          level_ = Level::Children;
          return true;
        }
        if (field_ >= 0) kindError("array");
        ++skip_;
        return true;
      default:
        if (level_ == Level::Child && field_ >= 0) kindError("array");
        if (level_ == Level::List) kindError("array");
        ++skip_;
        return true;
    }
  }

  bool end_array() override {
    if (skipping()) return --skip_, true;
    if (level_ == Level::Children) {
      level_ = Level::Entry;
      field_ = -1;
    } else {
      level_ = Level::Top;
    }
    return true;
  }

  bool key(string_t& k) override {
    if (skipping()) return true;
    field_ = level_ == Level::Entry ? fieldIndex<TagEntry>(k) : fieldIndex<tagDoc>(k);
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override {
    parseError = platform::JSONErrorText(e.what());
    return false;
  }

 private:
  enum class Level { Top, List, Entry, Children, Child };

  static int tagsField() {
    static const int index = fieldIndex<TagEntry>("tags");
    return index;
  }

  bool skipping() const { return skip_ > 0; }

  bool typeErrorTop(std::string_view kind) {
    if (!error) {
      error = fmt::format("json: cannot unmarshal {} into value of type []tags.Tag", kind);
    }
    ++skip_;
    return true;
  }

  void kindError(std::string_view kind) {
    if (error) return;
    std::string name;
    if (level_ == Level::Entry) {
      withField<TagEntry>(field_, [&](const auto& f) { name = std::string(f.name); });
    } else if (level_ == Level::Child) {
      withField<tagDoc>(field_, [&](const auto& f) { name = "tags." + std::string(f.name); });
    } else {
      error = fmt::format("json: cannot unmarshal {} into value of type tags.Tag", kind);
      return;
    }
    error = fmt::format("json: cannot unmarshal {} into field {}", kind, name);
  }

  template <class V>
  bool scalar(V&& raw) {
    if (skipping()) return true;
    const Scalar v(std::forward<V>(raw));
    if (level_ == Level::Top || level_ == Level::List || level_ == Level::Children) {
      if (!std::holds_alternative<std::nullptr_t>(v)) kindError(kindName(v));
      return true;
    }
    if (field_ < 0) return true;  // an unknown key
    std::optional<std::string> wrong;
    std::string name;
    const auto set = [&](auto& record) {
      using R = std::decay_t<decltype(record)>;
      withField<R>(field_, [&](const auto& f) {
        using M = std::decay_t<decltype(record.*(f.member))>;
        if constexpr (std::is_same_v<M, tagsDocList>) {
          if (!std::holds_alternative<std::nullptr_t>(v)) wrong = "[]tags.tagDoc";
        } else {
          wrong = assign(record.*(f.member), v);
        }
        name = std::string(f.name);
      });
    };
    if (level_ == Level::Entry) {
      set(entries.back());
    } else {
      set(entries.back().TagIDs.back());
      name = "tags." + name;
    }
    if (wrong && !error) {
      error = fmt::format("json: cannot unmarshal {} into field {} of type {}", kindName(v), name,
                          *wrong);
    }
    return true;
  }

  Level level_ = Level::Top;
  int field_ = -1;
  int skip_ = 0;
};

}  // namespace

platform::Result<std::vector<TagEntry>> ReadDictionary(std::string_view text) {
  Reader reader;
  try {
    if (!Json::sax_parse(text.begin(), text.end(), &reader, Json::input_format_t::json, true)) {
      return platform::Fail(reader.parseError.empty() ? "json: parse error" : reader.parseError);
    }
  } catch (const Json::exception& e) {
    return platform::Fail(fmt::format("json: {}", e.what()));
  }
  if (reader.error) return platform::Fail(*reader.error);
  return std::move(reader.entries);
}

}  // namespace fn::tags::detail
