#pragma once
// White space trimmed from both ends of a text (blanks, tabs, line breaks, vertical tabs and
// form feeds; ASCII only).
#include <string_view>

namespace platform {

inline std::string_view TrimSpace(std::string_view s) {
  constexpr std::string_view kSpace = " \t\r\n\v\f";
  const auto first = s.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(kSpace) - first + 1);
}

}  // namespace platform
