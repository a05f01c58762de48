#include "platform/json_decode.h"

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <vector>

#include "platform/json_error.h"

namespace platform {

std::string JSONErrorText(std::string_view what) {
  if (what.starts_with("[json.exception.")) {
    if (auto close = what.find("] "); close != std::string_view::npos)
      what.remove_prefix(close + 2);
  }
  return fmt::format("json: {}", what);
}

}  // namespace platform

namespace platform {

std::optional<std::string> JsonTooDeep(std::string_view text, int maxDepth) {
  int depth = 0;
  bool inString = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      if (c == '\\') {
        ++i;  // the escaped character, a quote included
      } else if (c == '"') {
        inString = false;
      }
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > maxDepth) return fmt::format("JSON nested deeper than {} levels", maxDepth);
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return std::nullopt;
}

}  // namespace platform

namespace platform::json_detail {
namespace {

std::string parseMessage(const Json::exception& e) { return JSONErrorText(e.what()); }

// Builds the parsed value straight from the parser's events. An object member is appended
// without the ordered map's look-up of its key, which would make a file with many keys take
// quadratic time; a key written twice is therefore kept twice, and the decoder applies both
// in the order of the text (the later one wins, as for any key met again).
class OrderedBuilder final : public nlohmann::json_sax<Json> {
 public:
  Json root;
  std::string error;

  bool null() override { return put(Json(nullptr)) != nullptr; }
  bool boolean(bool v) override { return put(Json(v)) != nullptr; }
  bool number_integer(number_integer_t v) override { return put(Json(v)) != nullptr; }
  bool number_unsigned(number_unsigned_t v) override { return put(Json(v)) != nullptr; }
  bool number_float(number_float_t v, const string_t&) override { return put(Json(v)) != nullptr; }
  bool string(string_t& v) override { return put(Json(std::move(v))) != nullptr; }
  bool binary(binary_t& v) override { return put(Json::binary(std::move(v))) != nullptr; }
  bool start_object(std::size_t) override { return open(Json::object()); }
  bool key(string_t& k) override {
    key_ = std::move(k);
    return true;
  }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(Json::array()); }
  bool end_array() override { return close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override {
    error = parseMessage(e);
    return false;
  }

 private:
  Json* put(Json&& v) {
    if (open_.empty()) {
      root = std::move(v);
      return &root;
    }
    Json& parent = *open_.back();
    if (parent.is_array()) {
      auto& items = parent.get_ref<Json::array_t&>();
      items.push_back(std::move(v));
      return &items.back();
    }
    auto& members = static_cast<Json::object_t::Container&>(parent.get_ref<Json::object_t&>());
    members.emplace_back(std::move(key_), std::move(v));
    return &members.back().second;
  }
  bool open(Json&& container) {
    if (open_.size() >= static_cast<std::size_t>(kMaxJsonNesting)) {
      error = fmt::format("JSON nested deeper than {} levels", kMaxJsonNesting);
      return false;
    }
    // Only the innermost open container grows, so the pointers to its ancestors stay valid.
    open_.push_back(put(std::move(container)));
    return true;
  }
  bool close() {
    open_.pop_back();
    return true;
  }

  std::vector<Json*> open_;
  string_t key_;
};

}  // namespace

Result<Json> Parse(std::string_view text, JsonTrailing trailing) {
  OrderedBuilder builder;
  try {
    // Without strict parsing the parser stops after the first complete value and leaves the
    // rest unread.
    const bool strict = trailing == JsonTrailing::Reject;
    if (!Json::sax_parse(text.begin(), text.end(), &builder, Json::input_format_t::json, strict)) {
      return Fail(builder.error.empty() ? std::string("json: parse error") : builder.error);
    }
  } catch (const Json::exception& e) {
    // Only the library's own errors are a reason in a text; anything else (out of memory)
    // goes on up as it is.
    return Fail(parseMessage(e));
  }
  return std::move(builder.root);
}

bool EqualFold(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

std::string_view KindName(const Json& v) {
  switch (v.type()) {
    case Json::value_t::string:
      return "string";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float:
      return "number";
    case Json::value_t::boolean:
      return "bool";
    case Json::value_t::array:
      return "array";
    case Json::value_t::object:
      return "object";
    default:
      return "null";
  }
}

void Context::TypeError(const Json& v, std::string_view type, std::string_view detail) {
  TypeErrorFor(KindName(v), type, detail);
}

void Context::TypeErrorFor(std::string_view what, std::string_view type, std::string_view detail) {
  if (error_) return;  // the first error is the one reported
  if (path_.empty()) {
    error_ =
        Error(fmt::format("json: cannot unmarshal {} into value of type {}{}", what, type, detail));
  } else {
    error_ = Error(fmt::format("json: cannot unmarshal {} into field {} of type {}{}", what, path_,
                               type, detail));
  }
}

void Context::Fail(std::string message) {
  if (!error_) error_ = Error(std::move(message));
}

std::size_t Context::Push(std::string_view name) {
  std::size_t mark = path_.size();
  if (!path_.empty()) path_ += '.';
  path_ += name;
  return mark;
}

std::size_t Context::PushIndex(std::size_t i) {
  std::size_t mark = path_.size();
  char digits[24];
  auto end = std::to_chars(std::begin(digits), std::end(digits), i).ptr;
  path_ += '[';
  path_.append(digits, end);
  path_ += ']';
  return mark;
}

}  // namespace platform::json_detail

namespace platform {

std::string EscapeJSONForHTML(std::string_view json) {
  std::string out;
  out.reserve(json.size() + 16);
  for (std::size_t i = 0; i < json.size(); ++i) {
    const char c = json[i];
    if (c == '<') {
      out += "\\u003c";
    } else if (c == '>') {
      out += "\\u003e";
    } else if (c == '&') {
      out += "\\u0026";
    } else if (c == '\xE2' && i + 2 < json.size() && json[i + 1] == '\x80' &&
               (json[i + 2] == '\xA8' || json[i + 2] == '\xA9')) {
      out += json[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace platform
