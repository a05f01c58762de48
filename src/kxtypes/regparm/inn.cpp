#include "kxtypes/regparm/inn.h"

#include <re2/re2.h>

#include <cstdint>
#include <initializer_list>

namespace kxtypes::regparm {

namespace {

// Length of the white-space character at the start of `s` (ASCII or Unicode White_Space in
// UTF-8), or 0.
std::size_t spaceLength(std::string_view s) {
  auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  if (s.empty()) return 0;
  switch (b(0)) {
    case ' ':
    case '\t':
    case '\n':
    case '\v':
    case '\f':
    case '\r':
      return 1;
    default:
      break;
  }
  if (s.size() >= 2 && b(0) == 0xC2 && (b(1) == 0x85 || b(1) == 0xA0)) return 2;  // U+0085, U+00A0
  if (s.size() >= 3) {
    std::uint32_t c = ((b(0) & 0x0Fu) << 12) | ((b(1) & 0x3Fu) << 6) | (b(2) & 0x3Fu);
    if ((b(0) & 0xF0) == 0xE0 && (b(1) & 0xC0) == 0x80 && (b(2) & 0xC0) == 0x80 &&
        (c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000)) {
      return 3;
    }
  }
  return 0;
}

}  // namespace

bool IsBlank(std::string_view text) {
  while (!text.empty()) {
    std::size_t n = spaceLength(text);
    if (n == 0) return false;
    text.remove_prefix(n);
  }
  return true;
}

platform::Status INN::Validate() const {
  // Anchored per alternative: "$" matches only at the very end, so a trailing blank or
  // line break fails.
  static const RE2 pattern("(^[0-9]{10}$)|(^[0-9]{12}$)");
  if (!RE2::PartialMatch(text_, pattern)) {
    return platform::Fail("ИНН не соответствует регулярному выражению");
  }
  return {};
}

namespace {

// The check digit of `digits` with the weights `w`, one weight per digit.
int checkDigit(std::string_view digits, std::initializer_list<int> w) {
  int sum = 0;
  std::size_t i = 0;
  for (int weight : w) sum += weight * (digits[i++] - '0');
  return sum % 11 % 10;
}

}  // namespace

bool INN::CheckDigitsValid() const {
  const std::string_view d = text_;
  if (d.size() != 10 && d.size() != 12) return false;
  for (char c : d) {
    if (c < '0' || c > '9') return false;
  }
  if (d.size() == 10) return checkDigit(d, {2, 4, 10, 3, 5, 9, 4, 6, 8}) == d[9] - '0';
  return checkDigit(d, {7, 2, 4, 10, 3, 5, 9, 4, 6, 8}) == d[10] - '0' &&
         checkDigit(d, {3, 7, 2, 4, 10, 3, 5, 9, 4, 6, 8}) == d[11] - '0';
}

}  // namespace kxtypes::regparm
