#pragma once
// TLV values of the fiscal drive: a tag number, a data length and the data, all numbers
// little-endian:
//   tag (2 bytes) | length N (2 bytes) | data (N bytes)
// One value type per kind of data; each writes its own wire form (ToByteArray) and a
// diagnostic line (String). A structure (STLV) holds further values, to any depth.
//
// Values are plain data, not synchronised. An STLV shares its members through TLVRef: it never
// copies a member appended by reference, and a member changed after being appended is
// written as it is at encoding time. A structure must not (directly or through members)
// contain itself.

#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/decimal.h"
#include "platform/error.h"
#include "platform/fvln.h"

namespace fiscal_store {

// The interface every value type offers.
class TLV {
 public:
  virtual ~TLV() = default;
  // A one-line diagnostic form (an STLV spans several lines).
  virtual std::string String() const = 0;
  // The wire form as a new byte sequence.
  virtual std::vector<std::uint8_t> ToByteArray() const = 0;

 protected:
  TLV() = default;
  TLV(const TLV&) = default;
  TLV& operator=(const TLV&) = default;
};

// A shared reference to a value, as held by an STLV.
using TLVRef = std::shared_ptr<TLV>;

// Bytes as they came: `Len` and `Data` are written as stored; the length is not recomputed
// from `Data` (a value read from the archive may carry more bytes than its length says).
struct TLVGeneric final : TLV {
  TLVGeneric() = default;
  TLVGeneric(std::uint16_t tag, std::uint16_t len, std::vector<std::uint8_t> data)
      : Tag(tag), Len(len), Data(std::move(data)) {}

  std::uint16_t Tag = 0;
  std::uint16_t Len = 0;
  std::vector<std::uint8_t> Data;

  // "Generic. Tag: %d, Length: %d, Data: [% X]"
  std::string String() const override;
  std::vector<std::uint8_t> ToByteArray() const override;
};

struct TLVByte final : TLV {
  TLVByte() = default;
  TLVByte(std::uint16_t tag, std::uint8_t data) : Tag(tag), Data(data) {}

  std::uint16_t Tag = 0;
  std::uint8_t Data = 0;

  // "Byte. Tag: %d, Data: %d"
  std::string String() const override;
  std::vector<std::uint8_t> ToByteArray() const override;
};

struct TLVUint16 final : TLV {
  TLVUint16() = default;
  TLVUint16(std::uint16_t tag, std::uint16_t data) : Tag(tag), Data(data) {}

  std::uint16_t Tag = 0;
  std::uint16_t Data = 0;

  // "Uint16. Tag: %d, Data: %d"
  std::string String() const override;
  std::vector<std::uint8_t> ToByteArray() const override;
};

struct TLVUint32 final : TLV {
  TLVUint32() = default;
  TLVUint32(std::uint16_t tag, std::uint32_t data) : Tag(tag), Data(data) {}

  std::uint16_t Tag = 0;
  std::uint32_t Data = 0;

  // "Uint32. Tag: %d, Data: %d"
  std::string String() const override;
  std::vector<std::uint8_t> ToByteArray() const override;
};

// A point in time, written as its Unix time in seconds (rounded down) kept to 32 bits.
struct TLVUnixTime final : TLV {
  using Time = std::chrono::system_clock::time_point;

  TLVUnixTime() = default;
  TLVUnixTime(std::uint16_t tag, Time value) : Tag(tag), Value(value) {}

  std::uint16_t Tag = 0;
  Time Value{};

  // "UnixTime. Tag: %d, Data: 2019-05-14 10:32:00 +0000 UTC" (fractional seconds appear,
  // without trailing zeros, only when not zero).
  std::string String() const override;
  std::vector<std::uint8_t> ToByteArray() const override;
};

// Text (UTF-8) written in CP866, one byte per character, cut to `Max_len` bytes. A character
// that CP866 lacks is written as a blank (0x20). A text ending inside an incomplete UTF-8
// character is converted up to that character and the stop logged at debug level. The data
// never exceeds 65535 bytes (what the length field holds); a negative `Max_len` writes none.
struct TLVString final : TLV {
  TLVString() = default;
  TLVString(std::uint16_t tag, std::string text, int max_len)
      : Tag(tag), Text(std::move(text)), Max_len(max_len) {}

  std::uint16_t Tag = 0;
  std::string Text;
  int Max_len = 0;

  // "String. Tag: %d, Max length: %d, Data: %q"
  std::string String() const override;
  std::vector<std::uint8_t> ToByteArray() const override;
};

// An integer: the integer part of `Value` (cut toward zero) as a variable-length integer, 1 to
// 8 bytes (see VariableLengthInt). A value outside the signed 64-bit range is written as its
// low 64 bits.
struct VLN final : TLV {
  VLN() = default;
  VLN(std::uint16_t tag, platform::Decimal value) : Tag(tag), Value(std::move(value)) {}

  std::uint16_t Tag = 0;
  platform::Decimal Value;

  // "VLN. Tag: %d, Data: %v" (plain decimal notation)
  std::string String() const override;
  std::vector<std::uint8_t> ToByteArray() const override;
};

// A number with a fraction: a decimal-point byte p, then the digits m as a variable-length
// integer, the value being m × 10^-p (see FVLNDigitsOf). Zero is written 00 00.
struct FVLN final : TLV {
  FVLN() = default;
  FVLN(std::uint16_t tag, platform::Decimal value) : Tag(tag), Value(std::move(value)) {}

  std::uint16_t Tag = 0;
  platform::Decimal Value;

  // "FVLN. Tag: %d, Data: %v" (plain decimal notation)
  std::string String() const override;
  std::vector<std::uint8_t> ToByteArray() const override;
};

// A structure: `tlvs_b` (bytes already in wire form), then each member of `Tlvs` in order. The
// length is the byte count of all that, kept to 16 bits: builders must stay within 65535
// data bytes (a longer structure is logged at error level, and its length field is wrong).
class STLV final : public TLV {
 public:
  STLV() = default;
  explicit STLV(std::uint16_t tag) : Tag(tag) {}

  std::uint16_t Tag = 0;
  std::vector<TLVRef> Tlvs;

  // Appends each value in order. An argument is either a reference (a shared_ptr to any value
  // type, shared, not copied) or a value type (copied into a new reference). Null references
  // are skipped.
  template <class... T>
  void Append(T&&... tlvs) {
    (AppendTag(toRef(std::forward<T>(tlvs))), ...);
  }
  // Appends one value; a null reference is skipped.
  void AppendTag(TLVRef tlv);
  // Appends bytes in wire form, written before the members.
  void AppendBytes(std::span<const std::uint8_t> bytes);

  // A line break, "Tag: %d <<", a line break, each member's String() followed by a line
  // break, then ">>".
  std::string String() const override;
  std::vector<std::uint8_t> ToByteArray() const override;

 private:
  template <class T>
  static TLVRef toRef(T&& tlv) {
    using V = std::remove_cvref_t<T>;
    if constexpr (std::is_base_of_v<TLV, V>) {
      return std::make_shared<V>(std::forward<T>(tlv));
    } else {
      return TLVRef(std::forward<T>(tlv));
    }
  }

  std::vector<std::uint8_t> tlvs_b;
};

// Decodes the data of a VLN: at most 8 bytes, a little-endian integer whose missing high bytes
// are zero (8 bytes with the top bit set are negative; no bytes are 0). More than 8 bytes
// fail with "Tag %d (VLN) length error. Expect <=8, got %d".
platform::Result<VLN> Tag2VLN(std::uint16_t tag, std::span<const std::uint8_t> data);

// Decodes the data of an FVLN: the number of decimal places p, then at most 8 bytes of a
// little-endian integer m as in Tag2VLN; the value is m × 10^-p carrying p places. More than
// 9 bytes fail with "Tag %d (FVLN) length error. Expect <=9, got %d"; no bytes at all (not
// even the decimal-point byte) fail with "Tag %d (FVLN) length error. Expect >=1, got 0".
platform::Result<FVLN> Tag2FVLN(std::uint16_t tag, std::span<const std::uint8_t> data);

// The FVLN digit form and the variable-length integer (platform/fvln.h), named here for the
// codec's users.
using platform::FVLNDigits;
using platform::FVLNDigitsOf;
using platform::VariableLengthInt;

}  // namespace fiscal_store
