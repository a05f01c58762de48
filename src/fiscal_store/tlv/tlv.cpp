/*
 * Encodes the tagged values into their wire form, prints them for diagnostics, and decodes the two
 * variable-length number kinds. Each ToByteArray ends in wire(), directly or through numberWire(),
 * so the four-byte header is laid out in one place. A structure asks its members for their bytes
 * through the TLV interface, which makes encoding and printing recursive. Tag2VLN and Tag2FVLN go
 * the other way and check the data size before reading anything.
 */
#include "fiscal_store/tlv/tlv.h"

#include <fmt/format.h>

#include <algorithm>
#include <concepts>
#include <cstddef>
#include <limits>

#include "platform/codepage.h"
#include "platform/endian.h"
#include "platform/fvln.h"
#include "platform/log.h"
#include "platform/quote.h"

namespace fiscal_store {
namespace {

// The largest count the 16-bit length field can hold, 65535. Strings are cut to it, while
// structures only log when they exceed it.
constexpr std::size_t kMaxData = std::numeric_limits<std::uint16_t>::max();

// The wire form with `len` in the length field and `data` after it.
std::vector<std::uint8_t> wire(std::uint16_t tag, std::uint16_t len,
                               std::span<const std::uint8_t> data) {
  // `len` is deliberately not checked against data.size(): numberWire and STLV::ToByteArray
  // announce the full length first and append the remaining bytes themselves, and TLVGeneric
  // passes on its stored length.
  std::vector<std::uint8_t> out;
  out.reserve(4 + data.size());
  platform::AppendLE(out, tag);
  platform::AppendLE(out, len);
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

// The wire form of a number of fixed size: its sizeof(T) bytes, little-endian.
template <std::integral T>
std::vector<std::uint8_t> numberWire(std::uint16_t tag, T value) {
  // The header announces sizeof(T) bytes and the value follows it. Tag 0x0411 with the 16-bit
  // value 5 becomes 11 04 02 00 05 00.
  std::vector<std::uint8_t> out = wire(tag, sizeof(T), {});
  platform::AppendLE(out, value);
  return out;
}

// Byte count of the longest prefix of `text` that does not end inside an incomplete UTF-8
// character. A sequence that is malformed rather than cut short is left to the encoder, which
// writes it as substitution bytes.
std::size_t completePrefix(std::string_view text) {
  // Looks back from the end for the last lead byte and compares the length it promises with the
  // bytes present. For 41 D0 the lead D0 wants 2 bytes but has 1, so the result is 1 and only "A"
  // is kept.
  std::size_t n = text.size();
  // The lead byte of the last character is at most 3 bytes before the end.
  for (std::size_t back = 1; back <= std::min<std::size_t>(3, n); ++back) {
    auto b = static_cast<unsigned char>(text[n - back]);
    if ((b & 0xC0) == 0x80) continue;  // continuation byte: keep looking for the lead
    std::size_t want = b >= 0xC2 && b <= 0xDF   ? 2
                       : b >= 0xE0 && b <= 0xEF ? 3
                       : b >= 0xF0 && b <= 0xF4 ? 4
                                                : 1;
    // C3 A9 stops here at back 2 with want 2. Bytes that cannot start a longer sequence have want
    // 1 and stop here as well.
    if (want <= back) return n;  // complete, or not a lead byte at all
    if (back >= 2) {
      // The second byte of some sequences has a narrower range; outside it the sequence is
      // malformed, not incomplete.
      auto c = static_cast<unsigned char>(text[n - back + 1]);
      // E0 80 shows the difference: E0 needs a second byte of at least A0, so no further byte
      // could complete it, and the whole text is kept for the encoder.
      unsigned char lo = 0x80, hi = 0xBF;
      if (b == 0xE0) lo = 0xA0;
      if (b == 0xED) hi = 0x9F;
      if (b == 0xF0) lo = 0x90;
      if (b == 0xF4) hi = 0x8F;
      if (c < lo || c > hi) return n;
    }
    return n - back;
  }
  // Reached for an empty text, or when every byte examined was a continuation byte, as with a
  // complete 4-byte character, whose lead lies one step further back.
  return n;
}

std::string formatTime(TLVUnixTime::Time t) {
  using namespace std::chrono;
  auto ns = duration_cast<nanoseconds>(t.time_since_epoch());
  // Rounding down rather than toward zero keeps the time of day non-negative before 1970: one
  // second before the epoch gives day -1 and 86399 seconds, printed as 1969-12-31 23:59:59.
  auto day = floor<days>(ns);
  year_month_day ymd{sys_days{day}};
  auto tod = ns - day;
  auto secs = duration_cast<seconds>(tod);
  auto frac = (tod - secs).count();
  long long s = secs.count();
  std::string out = fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}", static_cast<int>(ymd.year()),
                                static_cast<unsigned>(ymd.month()),
                                static_cast<unsigned>(ymd.day()), s / 3600, s / 60 % 60, s % 60);
  if (frac != 0) {
    // Padding to nine digits must come before the zeros are trimmed, or leading zeros would be
    // lost: 5000000 ns becomes "005000000", then "005", and prints as ".005".
    std::string f = fmt::format("{:09}", frac);
    f.erase(f.find_last_not_of('0') + 1);
    out += "." + f;
  }
  return out + " +0000 UTC";
}

}  // namespace

std::string TLVGeneric::String() const {
  return fmt::format("Generic. Tag: {}, Length: {}, Data: [{}]", Tag, Len,
                     platform::HexBytes(Data));
}

std::vector<std::uint8_t> TLVGeneric::ToByteArray() const { return wire(Tag, Len, Data); }

std::string TLVByte::String() const { return fmt::format("Byte. Tag: {}, Data: {}", Tag, Data); }

std::vector<std::uint8_t> TLVByte::ToByteArray() const { return numberWire(Tag, Data); }

std::string TLVUint16::String() const {
  return fmt::format("Uint16. Tag: {}, Data: {}", Tag, Data);
}

std::vector<std::uint8_t> TLVUint16::ToByteArray() const { return numberWire(Tag, Data); }

std::string TLVUint32::String() const {
  return fmt::format("Uint32. Tag: {}, Data: {}", Tag, Data);
}

std::vector<std::uint8_t> TLVUint32::ToByteArray() const { return numberWire(Tag, Data); }

std::string TLVUnixTime::String() const {
  return fmt::format("UnixTime. Tag: {}, Data: {}", Tag, formatTime(Value));
}

std::vector<std::uint8_t> TLVUnixTime::ToByteArray() const {
  // Half a second before the epoch rounds down to -1, which is written as FF FF FF FF. Times
  // beyond 32 bits wrap around modulo 2^32.
  auto secs = std::chrono::floor<std::chrono::seconds>(Value.time_since_epoch()).count();
  return numberWire(Tag, static_cast<std::uint32_t>(static_cast<std::uint64_t>(secs)));
}

std::string TLVString::String() const {
  return fmt::format("String. Tag: {}, Max length: {}, Data: {}", Tag, Max_len,
                     platform::Quote(Text));
}

std::vector<std::uint8_t> TLVString::ToByteArray() const {
  std::size_t read = completePrefix(Text);
  std::vector<std::uint8_t> bytes = platform::EncodeCP866(std::string_view(Text).substr(0, read));
  if (read != Text.size()) {
    platform::log::Debugf("{} {} {} \n", bytes.size(), read,
                          "incomplete character at the end of the text");
  }
  std::replace(bytes.begin(), bytes.end(), platform::kSubstitutionByte, std::uint8_t{0x20});
  // Converting a negative Max_len straight to size_t would give a huge limit and switch the cut
  // off, so it is turned into 0 first.
  std::size_t limit = Max_len < 0 ? 0 : static_cast<std::size_t>(Max_len);
  // The cut is applied to the encoded bytes, not to the UTF-8 text: three Cyrillic letters take 6
  // bytes in Text but 3 here, so a Max_len of 3 keeps them all. Capping at kMaxData also makes the
  // 16-bit cast below lossless.
  std::size_t n = std::min({bytes.size(), limit, kMaxData});
  return wire(Tag, static_cast<std::uint16_t>(n), std::span(bytes).first(n));
}

std::string VLN::String() const {
  return fmt::format("VLN. Tag: {}, Data: {}", Tag, Value.String());
}

std::vector<std::uint8_t> VLN::ToByteArray() const {
  std::vector<std::uint8_t> digits = VariableLengthInt(Value.Int64Wrapped());
  return wire(Tag, static_cast<std::uint16_t>(digits.size()), digits);
}

std::string FVLN::String() const {
  return fmt::format("FVLN. Tag: {}, Data: {}", Tag, Value.String());
}

std::vector<std::uint8_t> FVLN::ToByteArray() const {
  std::vector<std::uint8_t> data = platform::FVLNData(Value);
  return wire(Tag, static_cast<std::uint16_t>(data.size()), data);
}

void STLV::AppendTag(TLVRef tlv) {
  // String() and ToByteArray() dereference members without a check and rely on this filter. Code
  // that fills the public Tlvs directly has to keep null references out itself.
  if (tlv) Tlvs.push_back(std::move(tlv));
}

void STLV::AppendBytes(std::span<const std::uint8_t> bytes) {
  tlvs_b.insert(tlvs_b.end(), bytes.begin(), bytes.end());
}

std::string STLV::String() const {
  std::string out = fmt::format("\nTag: {} <<\n", Tag);
  for (const TLVRef& t : Tlvs) {
    out += t->String();
    out += '\n';
  }
  return out + ">>";
}

std::vector<std::uint8_t> STLV::ToByteArray() const {
  // The length field precedes the members, so they are encoded first and their sizes summed.
  // Encoding each one once also guarantees that the announced length and the written bytes come
  // from the same result.
  std::vector<std::vector<std::uint8_t>> members;
  members.reserve(Tlvs.size());
  std::size_t size = tlvs_b.size();
  for (const TLVRef& t : Tlvs) {
    members.push_back(t->ToByteArray());
    size += members.back().size();
  }
  // Encoding continues after the log entry with all bytes written, but the length keeps only its
  // low 16 bits: 65536 data bytes would be announced as 0.
  if (size > kMaxData) {
    platform::log::Errorf("STLV {}: {} data bytes do not fit the 16-bit length", Tag, size);
  }
  // The header carries the full size although only tlvs_b is passed; the loop below adds the rest.
  // With no raw bytes, a TLVByte (5 bytes) and a TLVUint16 (6 bytes) give length 11 and 15 bytes
  // in total.
  std::vector<std::uint8_t> out = wire(Tag, static_cast<std::uint16_t>(size), tlvs_b);
  out.reserve(4 + size);
  for (const auto& m : members) out.insert(out.end(), m.begin(), m.end());
  return out;
}

platform::Result<VLN> Tag2VLN(std::uint16_t tag, std::span<const std::uint8_t> data) {
  if (data.size() > 8) {
    return platform::Fail(
        fmt::format("Tag {} (VLN) length error. Expect <=8, got {}", tag, data.size()));
  }
  // Short data is not sign-extended: the single byte FF decodes to 255, not -1.
  return VLN(tag, platform::Decimal::FromInt(platform::LoadLEPrefix<std::int64_t>(data)));
}

platform::Result<FVLN> Tag2FVLN(std::uint16_t tag, std::span<const std::uint8_t> data) {
  if (data.size() > 9) {
    return platform::Fail(
        fmt::format("Tag {} (FVLN) length error. Expect <=9, got {}", tag, data.size()));
  }
  // Must precede the read of data[0], which would be out of range for empty data.
  if (data.empty()) {
    return platform::Fail(fmt::format("Tag {} (FVLN) length error. Expect >=1, got 0", tag));
  }
  // Widened to a signed type so that it can be negated into the exponent. Data 02 7D gives 2
  // places and the integer 125, hence 1.25; a lone 02 gives zero with 2 places.
  std::int32_t places = data[0];
  return FVLN(
      tag,
      platform::Decimal(
          platform::MpzFromInt64(platform::LoadLEPrefix<std::int64_t>(data.subspan(1))), -places));
}

}  // namespace fiscal_store
