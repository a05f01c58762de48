// Nested TLV bytes: the stream reader splits a structure's data into values, each value's data
// is tried as a nested structure again (to a bounded depth) and as every number kind. A
// stream that reads back must re-encode to exactly the input bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "../fuzz_check.h"
#include "fiscal_store/tlv/tlv.h"
#include "fiscal_store/tlv/tlv_stream.h"

namespace {

void decode(std::span<const std::uint8_t> data, int depth) {
  auto values = fiscal_store::ReadTLVStream(data);
  if (!values) return;
  std::vector<std::uint8_t> again;
  for (const auto& v : *values) {
    FUZZ_CHECK(v.Data.size() == v.Len);
    auto wire = v.ToByteArray();
    again.insert(again.end(), wire.begin(), wire.end());
    (void)fiscal_store::Tag2VLN(v.Tag, v.Data);
    if (auto f = fiscal_store::Tag2FVLN(v.Tag, v.Data)) (void)f->ToByteArray();
    if (depth < 8 && !v.Data.empty()) decode(v.Data, depth + 1);
  }
  FUZZ_CHECK(again.size() == data.size());
  FUZZ_CHECK(std::equal(again.begin(), again.end(), data.begin()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  decode(std::span<const std::uint8_t>(data, size), 0);
  return 0;
}
