#pragma once
// A taxpayer number (ИНН) as text.

#include <fmt/format.h>

#include <compare>
#include <string>
#include <string_view>

#include "platform/error.h"
#include "platform/mapping.h"

namespace kxtypes::regparm {

// True when `text` is empty after removing leading and trailing white space (Unicode white
// space in UTF-8, as Go's strings.TrimSpace counts it).
bool IsBlank(std::string_view text);

class INN {
 public:
  INN() = default;
  explicit INN(std::string text) : text_(std::move(text)) {}

  // The text unchanged.
  const std::string& String() const { return text_; }
  // Empty after removing leading and trailing white space.
  bool IsEmpty() const { return IsBlank(text_); }
  // Exactly 10 or exactly 12 decimal digits, else "ИНН не соответствует регулярному
  // выражению". Check digits are not verified.
  platform::Status Validate() const;
  bool IsValid() const { return Validate().has_value(); }
  // Exactly 10 or 12 decimal digits whose check digits (the last one, or the last two) are
  // right: each a weighted sum of the digits before it, modulo 11, then modulo 10.
  bool CheckDigitsValid() const;

  friend auto operator<=>(const INN&, const INN&) = default;

 private:
  std::string text_;
};

}  // namespace kxtypes::regparm

// JSON: the text.
template <>
struct platform::JsonValue<kxtypes::regparm::INN> {
  static constexpr std::string_view name = "INN";
  static std::string To(const kxtypes::regparm::INN& v) { return v.String(); }
  static platform::Status From(const std::string& text, kxtypes::regparm::INN& v) {
    v = kxtypes::regparm::INN(text);
    return {};
  }
};

template <>
struct fmt::formatter<kxtypes::regparm::INN> : fmt::formatter<std::string_view> {
  auto format(const kxtypes::regparm::INN& v, fmt::format_context& ctx) const {
    return fmt::formatter<std::string_view>::format(v.String(), ctx);
  }
};
