#pragma once
// Decoding one UTF-8 sequence, by the rules of RFC 3629: no overlong forms, no surrogates,
// nothing above U+10FFFF.

#include <cstddef>
#include <string_view>

namespace platform::utf8 {

struct Decoded {
  char32_t c;         // the character; 0 for a malformed byte
  std::size_t width;  // the bytes it takes; 1 for a malformed byte
  bool valid;
};

// The sequence starting at s[i] (i < s.size()).
inline Decoded Decode(std::string_view s, std::size_t i) {
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
  unsigned char b0 = byte(0);
  if (b0 < 0x80) return {b0, 1, true};
  std::size_t n;
  char32_t c;
  unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    n = 2, c = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    n = 3, c = b0 & 0x0F;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;  // no surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    n = 4, c = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
  } else {
    return {0, 1, false};
  }
  if (i + n > s.size()) return {0, 1, false};
  for (std::size_t k = 1; k < n; ++k) {
    unsigned char b = byte(k);
    if (k == 1 ? (b < lo || b > hi) : (b & 0xC0) != 0x80) return {0, 1, false};
    c = (c << 6) | (b & 0x3F);
  }
  return {c, n, true};
}

}  // namespace platform::utf8
