// Arbitrary bytes as the content of a settings cell file, read the way the cell store reads
// one: the first JSON value into a FileData record, then its byte form. Besides "no crash",
// checks that:
// - a byte form that is produced has the width of its type (text: no substitution byte left);
// - the byte form makes a record again whose file content is well-formed (one line, no raw
//   <, > or &) and reads back to the same record and the same byte form.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "../fuzz_check.h"
#include "db/file_data.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view content(reinterpret_cast<const char*>(data), size);
  auto record = db::DecodeFileData(content);
  if (!record) return 0;
  auto bytes = record->Bytes();
  if (!bytes) {
    FUZZ_CHECK(record->ValueType < 1 || record->ValueType > 4);
    return 0;
  }
  switch (record->ValueType) {
    case 1:
      FUZZ_CHECK(bytes->size() == 1);
      break;
    case 2:
      FUZZ_CHECK(bytes->size() == 2);
      break;
    case 3:
      FUZZ_CHECK(bytes->size() == 4);
      break;
    case 4:
      FUZZ_CHECK(std::find(bytes->begin(), bytes->end(), 0x1A) == bytes->end());
      break;
    default:
      FUZZ_CHECK(false);
  }

  auto again = db::NewFileData(record->ValueType, *bytes);
  FUZZ_CHECK(again.has_value());
  std::string file = db::EncodeFileData(*again);
  FUZZ_CHECK(!file.empty() && file.back() == '\n');
  FUZZ_CHECK(file.find('\n') == file.size() - 1);
  FUZZ_CHECK(file.find_first_of("<>&") == std::string::npos);
  auto back = db::DecodeFileData(file);
  FUZZ_CHECK(back.has_value());
  FUZZ_CHECK(*back == *again);
  auto backBytes = back->Bytes();
  FUZZ_CHECK(backBytes.has_value() && *backBytes == *bytes);
  return 0;
}
