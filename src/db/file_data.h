#pragma once
// The content of one settings cell file: the cell's value-type code and its value, kept in
// the field of its type. On disk it is one compact JSON object followed by a line feed, keys
// in field order, a zero or empty field left out, and <, > and & written as \u003c, \u003e
// and \u0026:
//   {"value_type":4,"string":"ОТДЕЛ 1"}
//   {"value_type":1}                      a uint8 cell holding 0
//   {"value_type":3,"uint32":3735928559}
// Plain values and pure functions; safe from any thread.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "platform/error.h"
#include "platform/json_decode.h"

namespace db {

struct FileData {
  int ValueType = 0;              // "value_type": 1 uint8, 2 uint16, 3 uint32, 4 string
  std::uint8_t Uint8Value = 0;    // "uint8"
  std::uint16_t Uint16Value = 0;  // "uint16"
  std::uint32_t Uint32Value = 0;  // "uint32"
  std::string StringValue;        // "string", UTF-8

  // The cell's byte form: 1, 2 or 4 bytes little-endian, or the text in Windows-1251 where a
  // character the code page lacks, and the character U+001A itself, become a space (0x20).
  // Error "bad table value type <code>" for a code other than 1 to 4 (0 included).
  platform::Result<std::vector<std::uint8_t>> Bytes() const;

  friend bool operator==(const FileData&, const FileData&) = default;
};

// The record of a cell of type `valueType` from its byte form: the first byte, the first two
// or four bytes little-endian, or all bytes decoded from Windows-1251. Errors: "bad table
// value type <code>" for another code; "short table value: type <code> needs <n> bytes, got
// <m>" when the byte form is narrower than its type.
platform::Result<FileData> NewFileData(int valueType, std::span<const std::uint8_t> value);

// The exact file content of `data`, line feed included.
std::string EncodeFileData(const FileData& data);

// Reads the first JSON value of a cell file's content into a zeroed record. Unknown keys are
// ignored, missing keys stay zero, key names match without regard to ASCII case. Errors: the
// JSON parser's text ("json: ...") or the first value of a wrong kind or range ("json: cannot
// unmarshal ..."). The value-type code is not checked here (Bytes does that).
platform::Result<FileData> DecodeFileData(std::string_view content);

}  // namespace db

template <>
struct platform::RecordFields<db::FileData> {
  static constexpr std::string_view name = "FileData";
  static constexpr auto fields = std::tuple{platform::Field("value_type", &db::FileData::ValueType),
                                            platform::Field("uint8", &db::FileData::Uint8Value),
                                            platform::Field("uint16", &db::FileData::Uint16Value),
                                            platform::Field("uint32", &db::FileData::Uint32Value),
                                            platform::Field("string", &db::FileData::StringValue)};
};
