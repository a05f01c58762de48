/*
 * Splits a byte sequence into consecutive tagged values. ReadTLVStream pulls tag, length and data
 * in turn from a byteReader, which keeps the position. The first incomplete element fails the
 * whole call, and the values already read are dropped. Structures are not opened: their members
 * stay as raw bytes in Data.
 */
#include "fiscal_store/tlv/tlv_stream.h"

#include <fmt/format.h>

#include <cstddef>
#include <string>

#include "platform/endian.h"

namespace fiscal_store {
namespace {

// A forward-only reader over the bytes, failing the way a stream reader does: "EOF" when
// nothing is left, a short-read message when something but not enough is.
class byteReader {
 public:
  explicit byteReader(std::span<const std::uint8_t> data) : data_(data) {}

  bool Done() const { return pos_ == data_.size(); }

  platform::Result<std::uint16_t> ReadUint16() {
    std::size_t left = data_.size() - pos_;
    if (left == 0) return platform::Fail("EOF");
    if (left < 2) {
      // The lone byte is consumed, so the reader counts as done after a short read.
      pos_ = data_.size();
      return platform::Fail(fmt::format("Data read error. Expect 2 bytes, got {} byte(s)", left));
    }
    auto v = platform::LoadLE<std::uint16_t>(data_, pos_);
    pos_ += 2;
    return v;
  }

  // Up to n bytes.
  std::span<const std::uint8_t> Read(std::size_t n) {
    // pos_ never passes the end, so the subtraction cannot wrap around.
    std::size_t got = std::min(n, data_.size() - pos_);
    auto out = data_.subspan(pos_, got);
    pos_ += got;
    return out;
  }

 private:
  std::span<const std::uint8_t> data_;
  std::size_t pos_ = 0;
};

}  // namespace

platform::Result<std::vector<TLVGeneric>> ReadTLVStream(std::span<const std::uint8_t> data) {
  byteReader r(data);
  std::vector<TLVGeneric> out;
  while (!r.Done()) {
    auto tag = r.ReadUint16();
    if (!tag) return platform::Fail(fmt::format("TagID read error: {}", tag.error()));
    auto len = r.ReadUint16();
    // Input that ends right after a tag fails here with "EOF"; the tag read above cannot, since
    // Done() was checked first.
    if (!len) return platform::Fail(fmt::format("Tag length read error: {}", len.error()));
    std::span<const std::uint8_t> value;
    // A zero length is valid and yields empty Data. Without this test the empty read would be
    // taken for the end of input.
    if (*len > 0) {
      value = r.Read(*len);
      if (value.empty()) return platform::Fail("Tag data read error: EOF");
      if (value.size() < *len) {
        return platform::Fail(fmt::format("Error read tag data. Except {} byte(s), got {} byte(s)",
                                          *len, value.size()));
      }
    }
    out.emplace_back(*tag, *len, std::vector<std::uint8_t>(value.begin(), value.end()));
  }
  return out;
}

}  // namespace fiscal_store
