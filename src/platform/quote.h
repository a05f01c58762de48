#pragma once
// Go's strconv quoting (what %q prints) and blank-separated hex bytes, shared by log lines and
// the run-time formatter.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace platform {

// Double-quoted and escaped as Go's strconv.Quote does it: \a \b \f \n \r \t \v, \" and \\,
// other control and non-printable characters as \x1a, \u00a0 or \U000e0001, each byte that is
// not part of valid UTF-8 as \xNN; printable characters stay as they are.
std::string Quote(std::string_view text);

// Like Quote, but every character outside printable ASCII is escaped (strconv.QuoteToASCII).
std::string QuoteToASCII(std::string_view text);

// One character between single quotes (strconv.QuoteRune): 'К', '\n', '\''; a value that is
// no character (a surrogate, above U+10FFFF) is quoted as U+FFFD. With `ascii`, everything
// outside printable ASCII is escaped.
std::string QuoteRune(char32_t c, bool ascii = false);

// Whether the text can stand between back quotes unchanged: no control characters but tab,
// no back quote, no malformed UTF-8 and no byte order mark (strconv.CanBackquote).
bool CanBackquote(std::string_view text);

// Go's strconv.IsPrint: letters, marks, numbers, punctuation, symbols and the ASCII space.
bool IsPrint(char32_t c);

// Bytes in hexadecimal separated by blanks: "04 01 00 30" (upper case) or "0a ff".
std::string HexBytes(std::span<const std::uint8_t> bytes, bool upper = true);

}  // namespace platform
