// Tag2VLN on arbitrary bytes: it fails only for more than 8 bytes, and re-encoding what it
// decoded gives the input without its high zero bytes.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "../fuzz_check.h"
#include "fiscal_store/tlv/tlv.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::span<const std::uint8_t> in(data, size);
  auto v = fiscal_store::Tag2VLN(1020, in);
  if (size > 8) {
    FUZZ_CHECK(!v.has_value());
    FUZZ_CHECK(v.error().Message() ==
               "Tag 1020 (VLN) length error. Expect <=8, got " + std::to_string(size));
    return 0;
  }
  FUZZ_CHECK(v.has_value());
  FUZZ_CHECK(v->Value.Exponent() == 0);
  std::vector<std::uint8_t> wire = v->ToByteArray();
  std::vector<std::uint8_t> kept(in.begin(), in.end());
  while (kept.size() > 1 && kept.back() == 0) kept.pop_back();
  if (kept.empty()) kept.push_back(0);
  // A negative number always keeps 8 bytes.
  if (size == 8 && (data[7] & 0x80) != 0) kept.assign(in.begin(), in.end());
  FUZZ_CHECK(wire.size() == 4 + kept.size());
  FUZZ_CHECK(wire[2] == kept.size() && wire[3] == 0);
  FUZZ_CHECK(std::vector<std::uint8_t>(wire.begin() + 4, wire.end()) == kept);
  (void)v->String();
  return 0;
}
