/*
 * Creates, parses and prints identifiers and loads them from database values and JSON. UUID text
 * from either source goes through UUID::Parse, which brings the accepted spellings to the
 * 36-character form and lets libuuid check it. TurnID::Scan works on its own, taking integers or
 * decimal text and holding the result to 16 bits. Bad input comes back as a failed status.
 */
#include "kxtypes/ids.h"

#include <uuid/uuid.h>

#include <algorithm>
#include <cctype>
#include <limits>

#include "platform/quote.h"

namespace kxtypes {
namespace {

// The size test comes first so that std::equal cannot read past the end of s.
bool startsWithNoCase(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), s.begin(), [](char a, char b) {
           // std::tolower is undefined for negative values other than EOF, which a plain char may
           // hold, hence the casts.
           return std::tolower(static_cast<unsigned char>(a)) ==
                  std::tolower(static_cast<unsigned char>(b));
         });
}

// Go's %+v of a database value in the conversion error.
std::string plainValue(const DBValue& value) {
  return std::visit(
      [](const auto& v) -> std::string {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::monostate>) {
          return "<nil>";
        } else if constexpr (std::is_same_v<T, std::string>) {
          return v;
        } else if constexpr (std::is_same_v<T, std::vector<std::uint8_t>>) {
          // Bytes print as decimal numbers: 1 and 2 give "[1 2]".
          return fmt::format("[{}]", fmt::join(v, " "));
        } else {
          return fmt::format("{}", v);
        }
      },
      value);
}

platform::Status tooBig(auto n) { return platform::Fail(fmt::format("Value {} too big", n)); }

}  // namespace

UUID UUID::New() {
  uuid_t raw;
  uuid_generate_random(raw);
  std::array<std::uint8_t, 16> bytes{};
  std::copy(std::begin(raw), std::end(raw), bytes.begin());
  return UUID(bytes);
}

platform::Result<UUID> UUID::Parse(std::string_view text) {
  std::string canonical;
  // The length alone picks the spelling: 36 is the plain form, 38 has braces, 45 has the
  // nine-character prefix and 32 has no hyphens.
  switch (text.size()) {
    case 36:
      canonical = text;
      break;
    case 38:
      if (text.front() != '{' || text.back() != '}') {
        return platform::Fail("invalid UUID format");
      }
      canonical = text.substr(1, 36);
      break;
    case 45:
      if (!startsWithNoCase(text, "urn:uuid:")) return platform::Fail("invalid UUID format");
      canonical = text.substr(9);
      break;
    case 32:
      // Restores the hyphens between groups of 8, 4, 4, 4 and 12 digits, because uuid_parse
      // accepts only the hyphenated form.
      canonical = fmt::format("{}-{}-{}-{}-{}", text.substr(0, 8), text.substr(8, 4),
                              text.substr(12, 4), text.substr(16, 4), text.substr(20));
      break;
    default:
      return platform::Fail(fmt::format("invalid UUID length: {}", text.size()));
  }
  uuid_t raw;
  // Needs a zero-terminated string, which a string_view does not promise, so the text was copied
  // into canonical. Misplaced hyphens and non-hex digits are caught here.
  if (uuid_parse(canonical.c_str(), raw) != 0) return platform::Fail("invalid UUID format");
  std::array<std::uint8_t, 16> bytes{};
  std::copy(std::begin(raw), std::end(raw), bytes.begin());
  return UUID(bytes);
}

std::string UUID::String() const {
  uuid_t raw;
  std::copy(bytes_.begin(), bytes_.end(), std::begin(raw));
  // Room for 36 characters and the terminating zero.
  char text[37];
  uuid_unparse_lower(raw, text);
  return text;
}

platform::Status DocID::Scan(const DBValue& value) {
  std::string_view text;
  // A database NULL counts as success and leaves the current identifier in place.
  if (std::holds_alternative<std::monostate>(value)) return {};
  if (const auto* blob = std::get_if<std::vector<std::uint8_t>>(&value)) {
    // Sixteen bytes are the raw identifier; a blob of another length is read as text. No spelling
    // that Parse accepts has 16 characters, so the two cannot be confused.
    if (blob->size() == 16) {
      std::array<std::uint8_t, 16> bytes{};
      std::copy(blob->begin(), blob->end(), bytes.begin());
      id_ = kxtypes::UUID(bytes);
      return {};
    }
    text = std::string_view(reinterpret_cast<const char*>(blob->data()), blob->size());
  } else if (const auto* s = std::get_if<std::string>(&value)) {
    // An empty text is no identifier: its parse error is returned like any other's.
    text = *s;
  } else {
    return platform::Fail(fmt::format("unable to scan {} into UUID", plainValue(value)));
  }
  auto parsed = kxtypes::UUID::Parse(text);
  if (!parsed) return std::unexpected(parsed.error());
  id_ = *parsed;
  return {};
}

// Five digits is the width of 65535, the highest number: 42 gives "00042".
std::string TurnID::String() const { return fmt::format("{:05d}", v_); }

// What a failure leaves behind depends on the input. Rejected integers and unsupported types keep
// the old number, while rejected text overwrites it with 0 for a syntax error or 65535 for a range
// error.
platform::Status TurnID::Scan(const DBValue& value) {
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint16_t>::max();
  if (const auto* n = std::get_if<std::uint64_t>(&value)) {
    if (*n > kMax) return tooBig(*n);
    v_ = static_cast<std::uint16_t>(*n);
    return {};
  }
  if (const auto* n = std::get_if<std::uint32_t>(&value)) {
    if (*n > kMax) return tooBig(*n);
    v_ = static_cast<std::uint16_t>(*n);
    return {};
  }
  if (const auto* n = std::get_if<std::uint16_t>(&value)) {
    v_ = *n;
    return {};
  }
  // SQLite hands every integer over as signed 64-bit.
  if (const auto* n = std::get_if<std::int64_t>(&value)) {
    // Negatives are refused before the cast below, which would turn -1 into 2^64-1.
    if (*n < 0) return platform::Fail(fmt::format("Value {} out of range", *n));
    if (static_cast<std::uint64_t>(*n) > kMax) return tooBig(*n);
    v_ = static_cast<std::uint16_t>(*n);
    return {};
  }
  std::string_view text;
  if (const auto* s = std::get_if<std::string>(&value)) {
    text = *s;
  } else if (const auto* blob = std::get_if<std::vector<std::uint8_t>>(&value)) {
    text = std::string_view(reinterpret_cast<const char*>(blob->data()), blob->size());
  } else {
    return platform::Fail(
        fmt::format("Could not convert value '{}' to byte array", plainValue(value)));
  }
  // Drops one pair of surrounding quotes. A bare pair with nothing inside is too short for this
  // and fails in the loop as a syntax error.
  if (text.size() > 2 && text.front() == '"' && text.back() == '"') {
    text = text.substr(1, text.size() - 2);
  }
  // Digit by digit, as the number parser of the system does: a bad character gives a
  // syntax error, passing 65535 a range error, whichever comes first.
  std::uint32_t parsed = 0;
  for (char c : text) {
    if (c < '0' || c > '9') {
      v_ = 0;
      return platform::Fail(fmt::format("parsing {}: invalid syntax", platform::Quote(text)));
    }
    // Cannot overflow: parsed is at most 65535 here, so the result is at most 655359.
    parsed = parsed * 10 + static_cast<std::uint32_t>(c - '0');
    // Checked after each digit, so "65536x" is a range error, while "6x" is a syntax error.
    if (parsed > kMax) {
      v_ = static_cast<std::uint16_t>(kMax);
      return platform::Fail(fmt::format("parsing {}: value out of range", platform::Quote(text)));
    }
  }
  // The loop does not run for empty text, which would otherwise be stored as turn 0 with success.
  if (text.empty()) {
    v_ = 0;
    return platform::Fail(fmt::format("parsing {}: invalid syntax", platform::Quote(text)));
  }
  v_ = static_cast<std::uint16_t>(parsed);
  return {};
}

}  // namespace kxtypes

platform::Status platform::JsonValue<kxtypes::UUID>::From(const std::string& text,
                                                          kxtypes::UUID& v) {
  auto parsed = kxtypes::UUID::Parse(text);
  if (!parsed) return std::unexpected(parsed.error());
  v = *parsed;
  return {};
}

platform::Status platform::JsonValue<kxtypes::DocID>::From(const std::string& text,
                                                           kxtypes::DocID& v) {
  kxtypes::UUID id;
  // Goes through the UUID reader, so both types accept the same spellings and report the same
  // errors; v changes only on success.
  if (auto st = JsonValue<kxtypes::UUID>::From(text, id); !st) return st;
  v = kxtypes::DocID(id);
  return {};
}
