#include "platform/quote.h"

#include <fmt/format.h>

#include "platform/printf.h"

namespace platform {

std::string Quote(std::string_view text) { return Sprintf("%q", {PrintfArg(text)}); }

std::string HexBytes(std::span<const std::uint8_t> bytes, bool upper) {
  std::string out;
  out.reserve(bytes.size() * 3);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i > 0) out += ' ';
    out += upper ? fmt::format("{:02X}", bytes[i]) : fmt::format("{:02x}", bytes[i]);
  }
  return out;
}

}  // namespace platform
