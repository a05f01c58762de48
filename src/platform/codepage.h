#pragma once
// The two single-byte Cyrillic code pages of the register: CP866 (text inside the fiscal
// drive's TLV values) and Windows-1251 (the byte form of text settings cells). Both are
// converted with tables of our own, so nothing depends on the C library's iconv modules.
//
// Bytes 0x00..0x7F are ASCII in both code pages. Pure functions, safe from any thread.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The byte written for a character that the code page cannot represent, and for every byte
// of malformed UTF-8 input. It is also the code of U+001A itself, so the two cannot be told
// apart after encoding.
inline constexpr std::uint8_t kSubstitutionByte = 0x1A;

// Bytes to UTF-8. Every CP866 byte has a character.
std::string DecodeCP866(std::span<const std::uint8_t> bytes);
// Bytes to UTF-8. Byte 0x98 has no character in Windows-1251 and decodes to U+FFFD.
std::string DecodeWindows1251(std::span<const std::uint8_t> bytes);

// UTF-8 to bytes, one byte per character. A character that the code page cannot represent
// becomes kSubstitutionByte, and so does each byte of malformed UTF-8 (a stray continuation
// byte, a truncated or overlong sequence, an encoded surrogate, a value above U+10FFFF).
std::vector<std::uint8_t> EncodeCP866(std::string_view utf8);
std::vector<std::uint8_t> EncodeWindows1251(std::string_view utf8);

}  // namespace platform
