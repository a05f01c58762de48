#pragma once
// Reading consecutive TLV wire forms (tag, length, data) out of a byte sequence: the data of a
// structure (STLV) or any other run of values. Pure functions, safe from any thread.

#include <cstdint>
#include <span>
#include <vector>

#include "fiscal_store/tlv/tlv.h"
#include "platform/error.h"

namespace fiscal_store {

// Splits `data` into its values, in order, until it is exhausted; each value's `Len` is its
// length field and `Data` exactly that many bytes. Fails with the first problem met:
//   "TagID read error: Data read error. Expect 2 bytes, got 1 byte(s)"   (one byte left)
//   "Tag length read error: EOF"                                         (no length bytes)
//   "Tag length read error: Data read error. Expect 2 bytes, got 1 byte(s)"
//   "Tag data read error: EOF"                       (a non-zero length and no data bytes)
//   "Error read tag data. Except %d byte(s), got %d byte(s)"             (fewer data bytes)
// An empty sequence gives no values.
platform::Result<std::vector<TLVGeneric>> ReadTLVStream(std::span<const std::uint8_t> data);

}  // namespace fiscal_store
