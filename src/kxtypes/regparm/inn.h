#pragma once
// A taxpayer number (ИНН) as text.

#include <fmt/format.h>

#include <compare>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

#include "platform/error.h"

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

  friend auto operator<=>(const INN&, const INN&) = default;

 private:
  std::string text_;
};

// JSON: the text.
void to_json(nlohmann::json& j, const INN& v);
void from_json(const nlohmann::json& j, INN& v);

}  // namespace kxtypes::regparm

template <>
struct fmt::formatter<kxtypes::regparm::INN> : fmt::formatter<std::string_view> {
  auto format(const kxtypes::regparm::INN& v, fmt::format_context& ctx) const {
    return fmt::formatter<std::string_view>::format(v.String(), ctx);
  }
};
