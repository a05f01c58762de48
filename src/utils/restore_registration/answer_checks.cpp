#include "utils/restore_registration/answer_checks.h"

#include <cstddef>

#include "platform/printf.h"
#include "platform/quote.h"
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

}  // namespace utils::restore_registration::detail
