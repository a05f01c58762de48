#include "utils/restore_registration/answer_checks.h"

#include <cstddef>
#include <cstdint>
#include <vector>

#include "kxtypes/regparm/registration_parameters.h"
#include "platform/codepage.h"
#include "platform/printf.h"
#include "platform/quote.h"
#include "platform/trim.h"
#include "platform/utf8.h"

namespace utils::restore_registration::detail {
namespace {

// C0 controls but tab and line feed, DEL and the C1 controls: what a terminal may act on.
constexpr bool escaped(char32_t c) {
  return (c < 0x20 && c != '\t' && c != '\n') || (c >= 0x7F && c <= 0x9F);
}

std::string byteText(char b) {
  return platform::Sprintf("\\x%02x", {static_cast<unsigned>(static_cast<unsigned char>(b))});
}

}  // namespace

std::string shown(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto d = platform::utf8::Decode(text, i);
    if (!d.valid) {
      out += byteText(text[i]);
    } else if (escaped(d.c)) {
      const std::string quoted = platform::QuoteRune(d.c);  // '\x1b' with its quotes
      out.append(quoted, 1, quoted.size() - 2);
    } else {
      out.append(text.substr(i, d.width));
    }
    i += d.width;
  }
  return out;
}

std::optional<std::string> unheldCharacter(std::string_view text) {
  // Both encoders write one byte for each step of the UTF-8 decoder, so the k-th byte belongs
  // to the k-th character; a character the code page lacks is written as the substitution
  // byte, which otherwise stands only for U+001A itself.
  const std::vector<std::uint8_t> table = platform::EncodeWindows1251(text);
  const std::vector<std::uint8_t> drive = platform::EncodeCP866(text);
  std::size_t k = 0;
  for (std::size_t i = 0; i < text.size(); ++k) {
    const auto d = platform::utf8::Decode(text, i);
    if (!d.valid) {
      return platform::Sprintf("байт 0x%02X не образует символ UTF-8",
                               {static_cast<unsigned>(static_cast<unsigned char>(text[i]))});
    }
    i += d.width;
    if (d.c == platform::kSubstitutionByte) continue;
    const bool inTable = table[k] != platform::kSubstitutionByte;
    const bool inDrive = drive[k] != platform::kSubstitutionByte;
    if (inTable && inDrive) continue;
    const char* where = !inTable && !inDrive ? "кодировках Windows-1251 (таблицы) и CP866 (ФН)"
                        : !inTable           ? "кодировке Windows-1251 (таблицы)"
                                             : "кодировке CP866 (ФН)";
    return platform::Sprintf("символа %s (U+%04X) нет в %s",
                             {platform::QuoteRune(d.c), static_cast<std::uint32_t>(d.c), where});
  }
  return std::nullopt;
}

std::optional<std::string> controlCharacter(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto d = platform::utf8::Decode(text, i);
    if (d.valid && (d.c < 0x20 || (d.c >= 0x7F && d.c <= 0x9F))) {
      return platform::Sprintf("управляющего символа %s (U+%04X) в значении быть не может",
                               {platform::QuoteRune(d.c), static_cast<std::uint32_t>(d.c)});
    }
    i += d.width;
  }
  return std::nullopt;
}

bool sameSerialNumber(std::string_view a, std::string_view b) {
  a = platform::TrimSpace(a);
  b = platform::TrimSpace(b);
  if (a.size() > kSerialLength || b.size() > kSerialLength) return a == b;
  return kxtypes::regparm::ZeroPadded(a, kSerialLength) ==
         kxtypes::regparm::ZeroPadded(b, kSerialLength);
}

std::optional<std::string> overLength(std::string_view text, int maxLength) {
  if (maxLength <= 0) return std::nullopt;
  // Drives pad fixed-width values (the registration number, the INNs) with trailing blanks:
  // the padding is no part of the value's length.
  const std::size_t end = text.find_last_not_of(' ');
  text = end == std::string_view::npos ? std::string_view() : text.substr(0, end + 1);
  const std::size_t length = platform::utf8::Count(text);
  if (length <= static_cast<std::size_t>(maxLength)) return std::nullopt;
  return platform::Sprintf("длина %d больше допустимой (%d)", {length, maxLength});
}

}  // namespace utils::restore_registration::detail
