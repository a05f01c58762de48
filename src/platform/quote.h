#pragma once
// Text forms shared by log lines: a double-quoted escaped text and blank-separated hex bytes.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace platform {

// Double-quoted and escaped: control and non-printable characters as \n, \t, \u00a0 and the
// like, bytes that are not valid UTF-8 as \xNN; printable characters stay as they are.
std::string Quote(std::string_view text);

// Bytes in hexadecimal separated by blanks: "04 01 00 30" (upper case) or "04 01 00 30".
std::string HexBytes(std::span<const std::uint8_t> bytes, bool upper = true);

}  // namespace platform
