// Tag2FVLN on arbitrary bytes: it fails for no bytes or more than 9, and otherwise decodes to a
// value that encodes back to the input (zero always as 00 00).
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "../fuzz_check.h"
#include "fiscal_store/tlv/tlv.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::span<const std::uint8_t> in(data, size);
  auto v = fiscal_store::Tag2FVLN(1023, in);
  if (size == 0 || size > 9) {
    FUZZ_CHECK(!v.has_value());
    FUZZ_CHECK(v.error().Message().starts_with("Tag 1023 (FVLN) length error. Expect "));
    return 0;
  }
  FUZZ_CHECK(v.has_value());
  FUZZ_CHECK(v->Value.Exponent() == -static_cast<std::int32_t>(data[0]));
  std::vector<std::uint8_t> digits(in.begin() + 1, in.end());
  while (!digits.empty() && digits.back() == 0) digits.pop_back();
  if (size == 9 && (data[8] & 0x80) != 0) digits.assign(in.begin() + 1, in.end());
  std::vector<std::uint8_t> want;
  if (digits.empty()) {
    want = {0, 0};
  } else {
    want.push_back(data[0]);
    want.insert(want.end(), digits.begin(), digits.end());
  }
  std::vector<std::uint8_t> wire = v->ToByteArray();
  FUZZ_CHECK(wire.size() == 4 + want.size());
  FUZZ_CHECK(std::vector<std::uint8_t>(wire.begin() + 4, wire.end()) == want);
  FUZZ_CHECK(fiscal_store::FVLNDigitsOf(v->Value).Exact);
  (void)v->String();
  (void)v->Value.Float64();
  return 0;
}
