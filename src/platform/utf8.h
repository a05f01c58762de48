#pragma once
// UTF-8 by the rules of RFC 3629 (no overlong forms, no surrogates, nothing above U+10FFFF),
// read the way Go reads it: a byte that does not start a valid sequence is one character of
// its own, U+FFFD.

#include <cstddef>
#include <string>
#include <string_view>

namespace platform::utf8 {

inline constexpr char32_t kRuneError = 0xFFFD;
inline constexpr char32_t kMaxRune = 0x10FFFF;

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

// The character at s[i], U+FFFD for a malformed byte (Go's utf8.DecodeRuneInString).
inline Decoded DecodeRune(std::string_view s, std::size_t i) {
  Decoded d = Decode(s, i);
  if (!d.valid) d.c = kRuneError;
  return d;
}

// The characters of s, each malformed byte counted as one (Go's utf8.RuneCountInString).
inline std::size_t Count(std::string_view s) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < s.size(); ++n) {
    i += static_cast<unsigned char>(s[i]) < 0x80 ? 1 : Decode(s, i).width;
  }
  return n;
}

// Whether c is a Unicode scalar value: not a surrogate, not above U+10FFFF.
constexpr bool ValidRune(char32_t c) { return c <= kMaxRune && !(c >= 0xD800 && c <= 0xDFFF); }

// Appends the UTF-8 form of c; a value that is no character is written as U+FFFD.
inline void Append(std::string& out, char32_t c) {
  if (!ValidRune(c)) c = kRuneError;
  if (c < 0x80) {
    out += static_cast<char>(c);
    return;
  }
  char buf[4];
  std::size_t n;
  if (c < 0x800) {
    buf[0] = static_cast<char>(0xC0 | (c >> 6));
    n = 2;
  } else if (c < 0x10000) {
    buf[0] = static_cast<char>(0xE0 | (c >> 12));
    n = 3;
  } else {
    buf[0] = static_cast<char>(0xF0 | (c >> 18));
    n = 4;
  }
  for (std::size_t k = n - 1; k > 0; --k, c >>= 6) buf[k] = static_cast<char>(0x80 | (c & 0x3F));
  out.append(buf, n);
}

}  // namespace platform::utf8
