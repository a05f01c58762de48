#include "db/file_data.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "kxtypes/tables/tables.h"
#include "platform/codepage.h"
#include "platform/endian.h"
#include "platform/json_decode.h"

namespace db {
namespace {

platform::Error badType(int valueType) {
  return platform::Error(fmt::format("bad table value type {}", valueType));
}

}  // namespace

platform::Result<std::vector<std::uint8_t>> FileData::Bytes() const {
  switch (ValueType) {
    case 1:
      return std::vector<std::uint8_t>{Uint8Value};
    case 2: {
      std::vector<std::uint8_t> out;
      platform::AppendLE(out, Uint16Value);
      return out;
    }
    case 3: {
      std::vector<std::uint8_t> out;
      platform::AppendLE(out, Uint32Value);
      return out;
    }
    case 4: {
      // The encoder reports no error: an unrepresentable character is its substitution byte,
      // which the byte form cannot carry and shows as a space.
      auto bytes = platform::EncodeWindows1251(StringValue);
      for (auto& b : bytes) {
        if (b == platform::kSubstitutionByte) b = 0x20;
      }
      return bytes;
    }
    default:
      return std::unexpected(badType(ValueType));
  }
}

platform::Result<FileData> NewFileData(int valueType, std::span<const std::uint8_t> value) {
  FileData d;
  d.ValueType = valueType;
  switch (valueType) {
    case 1:
    case 2:
    case 3:
      break;
    case 4:
      d.StringValue = platform::DecodeWindows1251(value);
      return d;
    default:
      return std::unexpected(badType(valueType));
  }
  // A byte form narrower than its type cannot be read; it is refused instead of read past.
  if (auto st = kxtypes::tables::CheckByteForm(valueType, value.size()); !st) {
    return std::unexpected(std::move(st.error()));
  }
  if (valueType == 1) d.Uint8Value = platform::LoadLE<std::uint8_t>(value);
  if (valueType == 2) d.Uint16Value = platform::LoadLE<std::uint16_t>(value);
  if (valueType == 3) d.Uint32Value = platform::LoadLE<std::uint32_t>(value);
  return d;
}

std::string EncodeFileData(const FileData& data) {
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  if (data.ValueType != 0) j["value_type"] = data.ValueType;
  if (data.Uint8Value != 0) j["uint8"] = data.Uint8Value;
  if (data.Uint16Value != 0) j["uint16"] = data.Uint16Value;
  if (data.Uint32Value != 0) j["uint32"] = data.Uint32Value;
  if (!data.StringValue.empty()) j["string"] = data.StringValue;
  // Invalid UTF-8 in the text becomes U+FFFD instead of an exception.
  std::string out =
      platform::EscapeJSONForHTML(j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  out += '\n';
  return out;
}

platform::Result<FileData> DecodeFileData(std::string_view content) {
  FileData d;
  if (auto st = platform::DecodeJSONOver(content, d, platform::JsonTrailing::Ignore); !st) {
    return std::unexpected(st.error());
  }
  return d;
}

}  // namespace db
