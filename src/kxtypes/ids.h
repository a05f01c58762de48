#pragma once
// Identifiers of documents (a UUID) and turns (the turn number), with the forms in which the
// document database stores and reads them. Plain values; safe from any thread.

#include <fmt/format.h>

#include <array>
#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/error.h"
#include "platform/mapping.h"

namespace kxtypes {

// A value as a database column hands it over: NULL, an integer, a floating-point number, a
// text or a blob. The unsigned alternatives serve callers that hold such numbers.
using DBValue = std::variant<std::monostate, std::int64_t, std::uint64_t, std::uint32_t,
                             std::uint16_t, double, std::string, std::vector<std::uint8_t>>;

// 16 bytes; the zero value is the nil UUID.
class UUID {
 public:
  constexpr UUID() = default;
  constexpr explicit UUID(const std::array<std::uint8_t, 16>& bytes) : bytes_(bytes) {}

  // A new random (version 4) UUID.
  static UUID New();
  // The canonical form "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx", also with surrounding braces,
  // with the prefix "urn:uuid:", or as 32 hexadecimal digits; either case. Errors:
  // "invalid UUID length: <n>", "invalid UUID format".
  static platform::Result<UUID> Parse(std::string_view text);

  // Canonical form, lower case, 36 characters.
  std::string String() const;
  const std::array<std::uint8_t, 16>& Bytes() const { return bytes_; }
  bool IsNil() const { return *this == UUID(); }

  friend constexpr auto operator<=>(const UUID&, const UUID&) = default;

 private:
  std::array<std::uint8_t, 16> bytes_{};
};

class DocID {
 public:
  constexpr DocID() = default;
  constexpr explicit DocID(const UUID& id) : id_(id) {}

  // A new random identifier.
  static DocID New() { return DocID(kxtypes::UUID::New()); }

  std::string String() const { return id_.String(); }
  const kxtypes::UUID& Id() const { return id_; }
  // The database form: the canonical text.
  std::string Value() const { return String(); }
  // Reads a database value: the 16 raw bytes, or a text form of a UUID (see UUID::Parse; a
  // blob of another length counts as text). NULL, an empty text or an empty blob leave the
  // identifier as it is. A parse error, or a value of another kind ("unable to scan <kind>
  // into UUID"), leaves it unchanged and is returned.
  platform::Status Scan(const DBValue& value);

  friend constexpr auto operator<=>(const DocID&, const DocID&) = default;

 private:
  kxtypes::UUID id_;
};

// The number of a turn.
class TurnID {
 public:
  constexpr TurnID() = default;
  constexpr explicit TurnID(std::uint16_t v) : v_(v) {}

  constexpr std::uint16_t Uint16() const { return v_; }
  // Decimal, zero-padded to five digits: "00007".
  std::string String() const;
  // The database form: String().
  std::string Value() const { return String(); }
  // Reads a database value:
  //  - a number: more than 65535 gives "Value <n> too big" (a negative one "Value <n> out of
  //    range") and keeps the identifier; otherwise it is stored;
  //  - a text or blob: one longer than 2 bytes that starts and ends with a double quote loses
  //    both quotes; the rest is parsed as an unsigned decimal of at most 16 bits. The
  //    identifier receives the result, 0 after a syntax error ("parsing <quoted>: invalid
  //    syntax") and 65535 after an overflow ("parsing <quoted>: value out of range"), and the
  //    error is returned;
  //  - anything else: "Could not convert value '<value>' to byte array".
  platform::Status Scan(const DBValue& value);

  friend constexpr auto operator<=>(TurnID, TurnID) = default;

 private:
  std::uint16_t v_ = 0;
};

}  // namespace kxtypes

// JSON: UUID and DocID as their canonical text (read back in any form UUID::Parse takes, its
// error reported), TurnID as its number.
template <>
struct platform::JsonValue<kxtypes::UUID> {
  static constexpr std::string_view name = "UUID";
  static std::string To(const kxtypes::UUID& v) { return v.String(); }
  static platform::Status From(const std::string& text, kxtypes::UUID& v);
};
template <>
struct platform::JsonValue<kxtypes::DocID> {
  static constexpr std::string_view name = "DocID";
  static std::string To(const kxtypes::DocID& v) { return v.String(); }
  static platform::Status From(const std::string& text, kxtypes::DocID& v);
};
template <>
struct platform::JsonValue<kxtypes::TurnID>
    : platform::JsonInteger<kxtypes::TurnID, std::uint16_t, &kxtypes::TurnID::Uint16> {
  static constexpr std::string_view name = "TurnID";
};

template <class T>
  requires std::same_as<T, kxtypes::UUID> || std::same_as<T, kxtypes::DocID> ||
           std::same_as<T, kxtypes::TurnID>
struct fmt::formatter<T> : fmt::formatter<std::string_view> {
  auto format(const T& v, fmt::format_context& ctx) const {
    return fmt::formatter<std::string_view>::format(v.String(), ctx);
  }
};
