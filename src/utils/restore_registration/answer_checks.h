#pragma once
// Inside the restore_registration package (and its tests): what the dialog checks in a text
// before it goes into the tables, and how it shows a text on the console.
//
// A text goes twice into one byte per character: Windows-1251 in the settings cells and CP866
// in the drive's TLV values. A character either code page lacks would be stored as the
// substitution byte, so such a text is not taken.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace utils::restore_registration::detail {

// The text as the console shows it: control characters other than tab and line feed escaped
// as %q escapes them ("\r", "\x1b", "\u009b"), each byte that is not part of valid UTF-8 as
// "\xff"; everything else as it stands. Only for showing: the value itself is not changed.
std::string shown(std::string_view text);

// Why the first character of `text` that Windows-1251 or CP866 cannot hold is refused
// ("символа '日' (U+65E5) нет в кодировках Windows-1251 (таблицы) и CP866 (ФН)"), or of the
// first byte that is not UTF-8; none when every character fits both code pages.
[[nodiscard]] std::optional<std::string> unheldCharacter(std::string_view text);

// The first control character of `text` (C0 ones, tab included, DEL and the C1 ones), which no
// value typed or written back may hold: it would reach receipts, the printer and terminals.
// "управляющего символа '\x1b' (U+001B) в значении быть не может"; none when there is none.
[[nodiscard]] std::optional<std::string> controlCharacter(std::string_view text);

// Serial numbers are compared as the registration number's control digits take numbers:
// left-padded with zeros to the serial number's 20 characters.
inline constexpr std::size_t kSerialLength = 20;

// Whether two serial numbers are the same number: blanks trimmed and zeros added on the left
// up to 20 characters; a longer one is compared as it is.
[[nodiscard]] bool sameSerialNumber(std::string_view a, std::string_view b);

// Why `text` is too long for a tag whose values take at most `maxLength` characters (one byte
// each in both code pages): "длина 13 больше допустимой (12)"; none when it fits or when
// `maxLength` is not positive (no limit known). Trailing blanks, which drives pad fixed-width
// values with, are not counted.
[[nodiscard]] std::optional<std::string> overLength(std::string_view text, int maxLength);

}  // namespace utils::restore_registration::detail
