/*
 * Turns value type codes into names, byte widths and error texts for the settings tables.
 * CheckByteForm relies on Width, which gives 0 for text, Any and unknown codes, so those pass at
 * any size.
 */
#include "kxtypes/tables/tables.h"

#include <fmt/format.h>

namespace kxtypes::tables {

std::vector<std::uint8_t> Bytes(ValueType t) { return {static_cast<std::uint8_t>(t)}; }

std::string String(ValueType t) {
  switch (t) {
    case ValueType::Any:
      return "any";
    case ValueType::Uint8:
      return "uint8";
    case ValueType::Uint16:
      return "uint16";
    case ValueType::Uint32:
      return "uint32";
    case ValueType::String:
      return "string";
  }
  return fmt::format("ValueType({})", Code(t));
}

std::size_t Width(ValueType t) {
  switch (t) {
    case ValueType::Uint8:
      return 1;
    case ValueType::Uint16:
      return 2;
    case ValueType::Uint32:
      return 4;
    default:
      return 0;
  }
}

platform::Status CheckByteForm(int valueType, std::size_t size) {
  // The range test comes before the cast because ValueType has eight bits: 257 would otherwise
  // become 1 and be checked as Uint8. Code 3 with 2 bytes needs 4 and fails.
  const std::size_t width =
      valueType >= 0 && valueType <= 0xFF ? Width(static_cast<ValueType>(valueType)) : 0;
  if (size < width) {
    return platform::Fail(
        fmt::format("short table value: type {} needs {} bytes, got {}", valueType, width, size));
  }
  return {};
}

Getters::~Getters() = default;

platform::Error ValueTypeMismatch(ValueType requested, int stored) {
  return platform::Error(
      fmt::format("Value type {} != stored value type {}", Code(requested), stored));
}

}  // namespace kxtypes::tables
