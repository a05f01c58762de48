#include "platform/json_decode.h"

#include <charconv>
#include <cmath>
#include <exception>
#include <sstream>

namespace platform::json_detail {
namespace {

// nlohmann's messages start with "[json.exception.parse_error.101] "; the tag says nothing
// to the reader of a log line.
std::string parseMessage(const std::exception& e) {
  std::string_view what = e.what();
  if (what.starts_with("[json.exception.")) {
    if (auto close = what.find("] "); close != std::string_view::npos)
      what.remove_prefix(close + 2);
  }
  return fmt::format("json: {}", what);
}

}  // namespace

Result<Json> Parse(std::string_view text, JsonTrailing trailing) {
  try {
    if (trailing == JsonTrailing::Reject) return Json::parse(text.begin(), text.end());
    // The stream reader stops after the first complete value and leaves the rest unread.
    std::istringstream in{std::string(text)};
    Json j;
    in >> j;
    return j;
  } catch (const std::exception& e) {
    return Fail(parseMessage(e));
  }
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

std::string FormatFloat(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "+Inf" : "-Inf";
  char buf[64];
  auto sci = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  std::string_view s(buf, static_cast<std::size_t>(sci.ptr - buf));
  int exp = 0;
  auto e = s.find('e');
  std::from_chars(s.data() + e + (s[e + 1] == '+' ? 2 : 1), s.data() + s.size(), exp);
  if (exp < -4 || exp >= 6) return std::string(s);
  auto fixed = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  return std::string(buf, fixed.ptr);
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

std::string IntegerTypeName(bool isSigned, std::size_t bits, bool isPlainInt) {
  if (isPlainInt) return "int";
  return fmt::format("{}int{}", isSigned ? "" : "u", bits);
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
  path_ += fmt::format("[{}]", i);
  return mark;
}

}  // namespace platform::json_detail
