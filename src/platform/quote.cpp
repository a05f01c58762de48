/*
 * Turns text, single characters and bytes into printable forms. Both text quoters share one loop
 * that decodes a character at a time: valid ones go through appendEscaped, as does QuoteRune's
 * single character, while malformed bytes become hex directly. CanBackquote only inspects its
 * text, and HexBytes leaves the work to Sprintf.
 */
#include "platform/quote.h"

#include <fmt/format.h>

#include "platform/printf.h"
#include "platform/utf8.h"

namespace platform {
namespace {

constexpr std::string_view kLowerHex = "0123456789abcdef";

void appendHexByte(std::string& out, unsigned char b) {
  out += "\\x";
  out += kLowerHex[b >> 4];
  out += kLowerHex[b & 0xF];
}

// strconv's appendEscapedRune: one character inside `quote` marks.
void appendEscaped(std::string& out, char32_t c, char quote, bool ascii) {
  // Only the surrounding mark is escaped, so an apostrophe inside double quotes stays bare.
  if (c == static_cast<char32_t>(quote) || c == '\\') {
    out += '\\';
    out += static_cast<char>(c);
    return;
  }
  if (ascii ? c < 0x80 && IsPrint(c) : IsPrint(c)) {
    utf8::Append(out, c);
    return;
  }
  switch (c) {
    case '\a':
      out += "\\a";
      return;
    case '\b':
      out += "\\b";
      return;
    case '\f':
      out += "\\f";
      return;
    case '\n':
      out += "\\n";
      return;
    case '\r':
      out += "\\r";
      return;
    case '\t':
      out += "\\t";
      return;
    case '\v':
      out += "\\v";
      return;
    default:
      break;
  }
  // U+0080 and above skip this branch, since \x80 would read as a raw byte.
  if (c < ' ' || c == 0x7F) {
    appendHexByte(out, static_cast<unsigned char>(c));
    return;
  }
  if (!utf8::ValidRune(c)) c = utf8::kRuneError;
  int digits = c < 0x10000 ? 4 : 8;
  out += c < 0x10000 ? "\\u" : "\\U";
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out += kLowerHex[(c >> shift) & 0xF];
}

std::string quote(std::string_view text, bool ascii) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  for (std::size_t i = 0; i < text.size();) {
    auto d = utf8::Decode(text, i);
    if (d.valid) {
      appendEscaped(out, d.c, '"', ascii);
    } else {
      // Writes the original byte, not U+FFFD, so the malformed input stays visible.
      appendHexByte(out, static_cast<unsigned char>(text[i]));
    }
    i += d.width;
  }
  out += '"';
  return out;
}

}  // namespace

// fmt's table of printable characters is the same set as Go's strconv.IsPrint (both follow the
// Unicode categories L, M, N, P and S; checked over every code point against Go 1.19).
bool IsPrint(char32_t c) { return fmt::detail::is_printable(static_cast<std::uint32_t>(c)); }

std::string Quote(std::string_view text) { return quote(text, false); }

std::string QuoteToASCII(std::string_view text) { return quote(text, true); }

std::string QuoteRune(char32_t c, bool ascii) {
  std::string out = "'";
  // Replaced before the call because appendEscaped tests printability before validity.
  appendEscaped(out, utf8::ValidRune(c) ? c : utf8::kRuneError, '\'', ascii);
  out += '\'';
  return out;
}

bool CanBackquote(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    auto d = utf8::Decode(text, i);
    i += d.width;
    // Multi-byte characters pass even when IsPrint rejects them, such as U+00A0.
    if (d.width > 1) {
      if (d.c == 0xFEFF) return false;
      continue;
    }
    if (!d.valid || (d.c < ' ' && d.c != '\t') || d.c == '`' || d.c == 0x7F) return false;
  }
  return true;
}

std::string HexBytes(std::span<const std::uint8_t> bytes, bool upper) {
  // The space flag separates the bytes; the braces make them one argument, which copies them.
  return Sprintf(upper ? "% X" : "% x", {bytes});
}

}  // namespace platform
