/*
 * Pins the wire bytes and diagnostic text of the TLV value types, and the decoding of the two
 * variable-length number forms. Most encoding tests build a value, call ToByteArray and compare it
 * with Wire, which lays out the expected header and data by hand. The number tests go from exact
 * encodings through decoding to a round trip; the later ones cover scalars, times, CP866 strings
 * and STLV, which nests other values. Log checks rely on a process-wide level, which the
 * LogAtDebug fixture raises and then puts back.
 */
#include "fiscal_store/tlv/tlv.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/log.h"

namespace fiscal_store {
namespace {

using Bytes = std::vector<std::uint8_t>;
using ::testing::ElementsAreArray;

platform::Decimal D(std::string_view text) { return platform::Decimal::Parse(text).value(); }

// Tag and length header followed by `data`.
Bytes Wire(std::uint16_t tag, std::uint16_t len, const Bytes& data) {
  // Low byte first: tag 1020 is 0x03FC, written FC 03. The length is a separate argument, not
  // taken from data, so a test can state a length that differs from the bytes given, or append the
  // data afterwards.
  Bytes out = {static_cast<std::uint8_t>(tag), static_cast<std::uint8_t>(tag >> 8),
               static_cast<std::uint8_t>(len), static_cast<std::uint8_t>(len >> 8)};
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

// Lowers the log threshold to Debug for one test so that a capture sees detailed lines too, and
// restores the earlier level for the tests that follow.
class LogAtDebug : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = platform::log::GetLevel();
    platform::log::SetLevel(platform::log::Level::Debug);
  }
  void TearDown() override { platform::log::SetLevel(saved_); }

 private:
  platform::log::Level saved_ = platform::log::Level::Info;
};

TEST(VLNEncoding, KeepsBytesUpToTheHighestNonZeroOne) {
  struct Case {
    const char* value;
    Bytes data;
  };
  // 300 is 0x012C, so two bytes go out, 2C then 01. Zero still takes one byte. A negative number
  // is in 64-bit two's complement, whose top byte is not zero, so it needs all eight: -12.9 is cut
  // to -12 and starts with F4.
  const Case cases[] = {
      {"0", {0x00}},
      {"300", {0x2C, 0x01}},
      {"-1", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
      {"255", {0xFF}},
      {"256", {0x00, 0x01}},
      {"12.9", {0x0C}},  // the fraction is dropped toward zero
      {"-12.9", {0xF4, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
      {"0.99", {0x00}},
      {"9223372036854775807", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}},
      {"4294967296", {0x00, 0x00, 0x00, 0x00, 0x01}},
      // Beyond the signed 64-bit range only the low 64 bits reach the wire.
      {"18446744073709551617", {0x01}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_THAT(VLN(1020, D(c.value)).ToByteArray(),
                ElementsAreArray(Wire(1020, static_cast<std::uint16_t>(c.data.size()), c.data)));
  }
  // The worked form of zero for tag 1020.
  EXPECT_THAT(VLN(1020, D("0")).ToByteArray(), ElementsAreArray({0xFC, 0x03, 0x01, 0x00, 0x00}));
}

TEST(FVLNEncoding, WritesPlacesThenDigits) {
  struct Case {
    const char* value;
    Bytes data;
  };
  // The first byte is the number of decimal places, and the rest is the value without its point,
  // encoded as in VLN. 12.34 becomes 2 and 1234, which is 0x04D2; -1.5 becomes 1 and -15, which
  // fills eight bytes from F1 up.
  const Case cases[] = {
      {"12.34", {0x02, 0xD2, 0x04}},
      {"0", {0x00, 0x00}},
      {"5", {0x00, 0x05}},
      {"1.500", {0x03, 0xDC, 0x05}},  // the places carried are kept
      {"0.00", {0x00, 0x00}},         // zero drops its places
      {"0.001", {0x03, 0x01}},
      {"-1.5", {0x01, 0xF1, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
      // A positive exponent carries no places: 1e3 is 1000 with p 0, not p = byte(-3).
      {"1e3", {0x00, 0xE8, 0x03}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_THAT(FVLN(1023, D(c.value)).ToByteArray(),
                ElementsAreArray(Wire(1023, static_cast<std::uint16_t>(c.data.size()), c.data)));
  }
  // The most places the decimal-point byte holds.
  EXPECT_THAT(FVLN(1023, D("0." + std::string(254, '0') + "1")).ToByteArray(),
              ElementsAreArray(Wire(1023, 2, {0xFF, 0x01})));
}

TEST(FVLNDigits, ReportsWhetherTheWireCarriesTheValueExactly) {
  struct Case {
    platform::Decimal value;
    std::uint8_t places;
    std::int64_t digits;
    bool exact;
  };
  // Exact turns false in two ways: digits are lost past 255 places, or the integer leaves the
  // signed 64-bit range and wraps. 10^45 with exponent -300 equals 10^-255, so 255 places and
  // digit 1 carry it whole. 9223372036854775808 is 2^63, one above the maximum, and wraps to
  // INT64_MIN.
  const Case cases[] = {
      {D("12.34"), 2, 1234, true},
      {D("1e3"), 0, 1000, true},
      // More than 255 places, all of the extra ones zeros: carried exactly with 255.
      {platform::Decimal(platform::Pow10(45), -300), 255, 1, true},
      // More than 255 significant places: cut toward zero.
      {platform::Decimal(mpz_class(123), -300), 255, 0, false},
      {D("9223372036854775807"), 0, INT64_MAX, true},
      {D("9223372036854775808"), 0, INT64_MIN, false},
      {D("0.9223372036854775808"), 19, INT64_MIN, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value.String());
    FVLNDigits d = FVLNDigitsOf(c.value);
    EXPECT_EQ(d.Places, c.places);
    EXPECT_EQ(d.Digits, c.digits);
    EXPECT_EQ(d.Exact, c.exact);
  }
}

TEST(Tag2VLN, ReadsLittleEndianWithMissingHighBytesZero) {
  struct Case {
    Bytes data;
    const char* value;
  };
  // Only the eighth byte can hold the sign, so shorter data is never negative: one FF is 255 and
  // seven are 2^56 - 1, but eight are -1. Empty data reads as zero, and high zero bytes, as in the
  // last row, change nothing.
  const Case cases[] = {
      {{}, "0"},
      {{0x00}, "0"},
      {{0x2C, 0x01}, "300"},
      {{0xFF}, "255"},
      {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, "72057594037927935"},
      {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, "-1"},
      {{0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80}, "-9223372036854775808"},
      {{0x01, 0x00, 0x00}, "1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    auto v = Tag2VLN(1020, c.data);
    ASSERT_TRUE(v.has_value()) << v.error().Message();
    EXPECT_EQ(v->Tag, 1020);
    EXPECT_EQ(v->Value.String(), c.value);
    EXPECT_EQ(v->Value.Exponent(), 0);
  }
}

TEST(Tag2VLN, MoreThanEightBytesFail) {
  Bytes nine(9, 0x01);
  auto v = Tag2VLN(1020, nine);
  ASSERT_FALSE(v.has_value());
  EXPECT_EQ(v.error().Message(), "Tag 1020 (VLN) length error. Expect <=8, got 9");
}

TEST(Tag2FVLN, ReadsPlacesAndDigits) {
  struct Case {
    Bytes data;
    const char* value;
    std::int32_t exponent;
  };
  // The exponent is the first byte negated, and trailing zeros in the digits survive: 3 and 1500
  // read as 1.500, not 1.5. The row with empty text has 255 places; its value is checked by
  // exponent alone.
  const Case cases[] = {
      {{0x02, 0xD2, 0x04}, "12.34", -2},
      {{0x00, 0x05}, "5", 0},
      {{0x00, 0x00}, "0", 0},
      {{0x03}, "0.000", -3},  // no digit bytes: zero with the places given
      {{0x03, 0xDC, 0x05}, "1.500", -3},
      {{0x01, 0xF1, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, "-1.5", -1},
      {{0xFF, 0x01}, "", -255},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    auto v = Tag2FVLN(1023, c.data);
    ASSERT_TRUE(v.has_value()) << v.error().Message();
    EXPECT_EQ(v->Tag, 1023);
    EXPECT_EQ(v->Value.Exponent(), c.exponent);
    if (*c.value != '\0') {
      EXPECT_EQ(v->Value.String(), c.value);
    }
  }
}

TEST(Tag2FVLN, LengthErrors) {
  struct Case {
    Bytes data;
    const char* error;
  };
  const Case cases[] = {
      {Bytes(10, 0x01), "Tag 1023 (FVLN) length error. Expect <=9, got 10"},
      {{}, "Tag 1023 (FVLN) length error. Expect >=1, got 0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    auto v = Tag2FVLN(1023, c.data);
    ASSERT_FALSE(v.has_value());
    EXPECT_EQ(v.error().Message(), c.error);
  }
  // Nine bytes is the longest accepted form: one for the places and eight for the digits.
  EXPECT_TRUE(Tag2FVLN(1023, Bytes(9, 0x01)).has_value());
}

TEST(VariableLengthNumbers, DecodeThenEncodeGivesTheKeptBytes) {
  for (const char* text : {"0", "1", "300", "-1", "123456789012", "9223372036854775807"}) {
    SCOPED_TRACE(text);
    // The decoders take only the data, so the four header bytes are cut off first.
    Bytes encoded = VLN(7, D(text)).ToByteArray();
    auto decoded = Tag2VLN(7, Bytes(encoded.begin() + 4, encoded.end()));
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->Value.String(), text);
  }
  // The last number has the digits 9223372036854775807, the largest the 64-bit field holds. A zero
  // with places, such as 0.00, would not come back as written, because encoding drops its places.
  for (const char* text :
       {"12.34", "1.500", "5", "-0.001", "0.000000001", "92233720368.54775807"}) {
    SCOPED_TRACE(text);
    Bytes encoded = FVLN(7, D(text)).ToByteArray();
    auto decoded = Tag2FVLN(7, Bytes(encoded.begin() + 4, encoded.end()));
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->Value.String(), text);  // places included
  }
}

TEST(ScalarTLVs, WireForms) {
  EXPECT_THAT(TLVByte(1056, 5).ToByteArray(), ElementsAreArray({0x20, 0x04, 0x01, 0x00, 0x05}));
  // The two bytes differ, so a swapped byte order would fail the check.
  EXPECT_THAT(TLVUint16(1209, 0x0102).ToByteArray(), ElementsAreArray(Wire(1209, 2, {0x02, 0x01})));
  EXPECT_THAT(TLVUint32(1040, 0x01020304).ToByteArray(),
              ElementsAreArray(Wire(1040, 4, {0x04, 0x03, 0x02, 0x01})));
}

TEST(TLVGeneric, WritesLenAndDataAsStored) {
  // The stated length of 3 disagrees with the five data bytes on purpose: neither is adjusted to
  // the other, and the whole data is written.
  TLVGeneric g(1048, 3, {0x01, 0x02, 0x0A, 0xFF, 0x00});
  EXPECT_THAT(g.ToByteArray(), ElementsAreArray(Wire(1048, 3, {0x01, 0x02, 0x0A, 0xFF, 0x00})));
  EXPECT_EQ(g.String(), "Generic. Tag: 1048, Length: 3, Data: [01 02 0A FF 00]");
  EXPECT_EQ(TLVGeneric(1, 0, {}).String(), "Generic. Tag: 1, Length: 0, Data: []");
}

TEST(TLVUnixTime, SecondsKeptTo32Bits) {
  using namespace std::chrono;
  struct Case {
    system_clock::time_point t;
    Bytes data;
    const char* text;
  };
  const auto base = sys_days{2019y / May / 14} + 10h + 32min;  // 1557829920
  // The wire carries whole seconds, while the text keeps the fraction without trailing zeros. For
  // -1.5 s, rounding down gives -2, which is FE FF FF FF in 32 bits. The row with 123456789ns
  // needs a system_clock that ticks in nanoseconds, or the conversion does not compile.
  const Case cases[] = {
      {base, {0x20, 0x99, 0xDA, 0x5C}, "UnixTime. Tag: 1012, Data: 2019-05-14 10:32:00 +0000 UTC"},
      {base + 500ms,
       {0x20, 0x99, 0xDA, 0x5C},
       "UnixTime. Tag: 1012, Data: 2019-05-14 10:32:00.5 +0000 UTC"},
      {base + 123456789ns,
       {0x20, 0x99, 0xDA, 0x5C},
       "UnixTime. Tag: 1012, Data: 2019-05-14 10:32:00.123456789 +0000 UTC"},
      {system_clock::time_point{},
       {0, 0, 0, 0},
       "UnixTime. Tag: 1012, Data: 1970-01-01 00:00:00 +0000 UTC"},
      // Before 1970 the seconds round down, then wrap to 32 bits.
      {system_clock::time_point{} - 1500ms,
       {0xFE, 0xFF, 0xFF, 0xFF},
       "UnixTime. Tag: 1012, Data: 1969-12-31 23:59:58.5 +0000 UTC"},
      // 2106-02-07 06:28:16 is 2^32 seconds: the count wraps to 0.
      {sys_days{2106y / February / 7} + 6h + 28min + 16s,
       {0, 0, 0, 0},
       "UnixTime. Tag: 1012, Data: 2106-02-07 06:28:16 +0000 UTC"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    TLVUnixTime u(1012, c.t);
    EXPECT_THAT(u.ToByteArray(), ElementsAreArray(Wire(1012, 4, c.data)));
    EXPECT_EQ(u.String(), c.text);
  }
}

// Debug level matters for the check that a line is absent as well: with the line filtered out,
// that check would pass without proving anything.
class TLVStringTest : public LogAtDebug {};

TEST_F(TLVStringTest, CP866CutToMaxLen) {
  struct Case {
    std::string text;
    int max_len;
    Bytes data;
  };
  // The limit counts encoded bytes, not UTF-8 ones: the Cyrillic word takes 12 bytes in UTF-8 but
  // 6 in CP866, so a limit of 6 keeps it whole. Zero and negative limits give empty data. Some
  // literals are split in two because a hex escape would otherwise take the following b as another
  // digit.
  const Case cases[] = {
      {"Кассир", 64, {0x8A, 0xA0, 0xE1, 0xE1, 0xA8, 0xE0}},
      {"Кассир", 3, {0x8A, 0xA0, 0xE1}},
      {"Кассир", 6, {0x8A, 0xA0, 0xE1, 0xE1, 0xA8, 0xE0}},
      {"Кассир", 0, {}},
      {"Кассир", -5, {}},
      {"", 10, {}},
      {"A€B", 10, {0x41, 0x20, 0x42}},  // not in CP866: a blank
      {"a\x1A"
       "b",
       10,
       {0x61, 0x20, 0x62}},  // the substitution byte itself: a blank
      {"a\xFF"
       "b",
       10,
       {0x61, 0x20, 0x62}},  // malformed UTF-8 inside: a blank
      {"№ 5", 10, {0xFC, 0x20, 0x35}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text + " / " + std::to_string(c.max_len));
    TLVString s(1021, c.text, c.max_len);
    EXPECT_THAT(s.ToByteArray(),
                ElementsAreArray(Wire(1021, static_cast<std::uint16_t>(c.data.size()), c.data)));
  }
}

TEST_F(TLVStringTest, TextEndingInsideACharacterStopsThereAndLogs) {
  struct Case {
    std::string text;
    Bytes data;
    const char* log;
  };
  // In the expected lines the first number equals the CP866 bytes produced and the second the
  // UTF-8 bytes before the cut: two Cyrillic letters give 2 and 4.
  const Case cases[] = {
      // "Ка" then the first byte of "с".
      {"Ка\xD1", {0x8A, 0xA0}, "2 4 incomplete character at the end of the text \n"},
      // Two of the three bytes of "€".
      {"A\xE2\x82", {0x41}, "1 1 incomplete character at the end of the text \n"},
      {"\xF0\x9F\x98", {}, "0 0 incomplete character at the end of the text \n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.log);
    // Created anew for each case, so a line logged by an earlier one cannot satisfy this check.
    platform::log::Capture capture;
    TLVString s(1021, c.text, 64);
    EXPECT_THAT(s.ToByteArray(),
                ElementsAreArray(Wire(1021, static_cast<std::uint16_t>(c.data.size()), c.data)));
    EXPECT_TRUE(capture.Contains(c.log)) << capture.Text();
  }
  // A malformed (not cut short) ending is a character CP866 lacks, with no log line.
  platform::log::Capture capture;
  // After E0, UTF-8 allows only A0 to BF, so 80 cannot continue the character. The ending is
  // malformed rather than cut short, and each of the two bytes becomes a blank.
  EXPECT_THAT(TLVString(1021, "A\xE0\x80", 64).ToByteArray(),
              ElementsAreArray(Wire(1021, 3, {0x41, 0x20, 0x20})));
  EXPECT_FALSE(capture.Contains("incomplete")) << capture.Text();
}

TEST_F(TLVStringTest, DataNeverExceedsTheLengthField) {
  // The caller's limit lies above the text size, so the only thing that can cut the text is the
  // 16-bit length field, whose maximum is 65535, or FF FF.
  TLVString s(1021, std::string(70000, 'x'), 100000);
  Bytes out = s.ToByteArray();
  ASSERT_EQ(out.size(), 4u + 65535u);
  EXPECT_EQ(out[2], 0xFF);
  EXPECT_EQ(out[3], 0xFF);
}

TEST(TLVStrings, DiagnosticLines) {
  struct Case {
    std::shared_ptr<TLV> tlv;
    const char* text;
  };
  // Strings print as the original text, quoted and escaped, not as CP866 bytes. Decimals keep
  // their written places, and a positive exponent is written out: 1e2 prints as 100.
  const Case cases[] = {
      {std::make_shared<TLVByte>(1056, 5), "Byte. Tag: 1056, Data: 5"},
      {std::make_shared<TLVUint16>(1209, 65535), "Uint16. Tag: 1209, Data: 65535"},
      {std::make_shared<TLVUint32>(1040, 4000000000u), "Uint32. Tag: 1040, Data: 4000000000"},
      {std::make_shared<TLVString>(1021, "Кассир \"1\"\n", 64),
       "String. Tag: 1021, Max length: 64, Data: \"Кассир \\\"1\\\"\\n\""},
      {std::make_shared<VLN>(1020, D("-300")), "VLN. Tag: 1020, Data: -300"},
      {std::make_shared<FVLN>(1023, D("1.500")), "FVLN. Tag: 1023, Data: 1.500"},
      {std::make_shared<FVLN>(1023, D("1e2")), "FVLN. Tag: 1023, Data: 100"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.tlv->String(), c.text);
  }
}

TEST(STLV, TwoByteMembers) {
  STLV s(1059);
  s.Append(TLVByte(1, 2), TLVByte(3, 4));
  // Only the header is built here; the members follow below. Each takes four header bytes and one
  // data byte, so the length is 2 * 5 = 10.
  Bytes want = Wire(1059, 10, {});
  for (const Bytes& m : {Wire(1, 1, {2}), Wire(3, 1, {4})})
    want.insert(want.end(), m.begin(), m.end());
  EXPECT_THAT(s.ToByteArray(), ElementsAreArray(want));
  EXPECT_EQ(s.String(), "\nTag: 1059 <<\nByte. Tag: 1, Data: 2\nByte. Tag: 3, Data: 4\n>>");
}

TEST(STLV, EmptyStructure) {
  EXPECT_THAT(STLV(1).ToByteArray(), ElementsAreArray({0x01, 0x00, 0x00, 0x00}));
  EXPECT_EQ(STLV(1).String(), "\nTag: 1 <<\n>>");
}

TEST(STLV, NestedMembersAndPrefixBytes) {
  auto inner = std::make_shared<STLV>(1224);
  inner->Append(TLVString(1225, "ООО", 64));
  STLV outer(1);
  // Raw bytes come before the members and count toward the length, but do not appear in the text
  // form.
  outer.AppendBytes(Bytes{0xAA, 0xBB});
  outer.Append(inner, VLN(1020, D("300")));

  Bytes innerWire = Wire(1224, 7, Wire(1225, 3, {0x8E, 0x8E, 0x8E}));
  // The length is 2 raw bytes, 11 for the inner structure with its header and 6 for the number: 19
  // in all.
  Bytes want = Wire(1, static_cast<std::uint16_t>(2 + innerWire.size() + 6), {0xAA, 0xBB});
  want.insert(want.end(), innerWire.begin(), innerWire.end());
  Bytes vln = Wire(1020, 2, {0x2C, 0x01});
  want.insert(want.end(), vln.begin(), vln.end());
  EXPECT_THAT(outer.ToByteArray(), ElementsAreArray(want));
  EXPECT_EQ(outer.String(),
            "\nTag: 1 <<\n\nTag: 1224 <<\nString. Tag: 1225, Max length: 64, Data: \"ООО\"\n>>\n"
            "VLN. Tag: 1020, Data: 300\n>>");
}

// Members are shared, so changing an object after appending it changes what the structure encodes,
// and its length is worked out at encoding time.
TEST(STLV, HoldsReferencesNotCopies) {
  auto member = std::make_shared<TLVByte>(1, 2);
  STLV s(9);
  s.AppendTag(member);
  member->Data = 7;  // changed after appending: the structure writes the current value
  EXPECT_THAT(s.ToByteArray(),
              ElementsAreArray({0x09, 0x00, 0x05, 0x00, 0x01, 0x00, 0x01, 0x00, 0x07}));
  ASSERT_EQ(s.Tlvs.size(), 1u);
  EXPECT_EQ(s.Tlvs[0], member);
}

TEST(STLV, NullReferencesAreSkipped) {
  STLV s(9);
  s.AppendTag(nullptr);
  // Both kinds of null pointer are dropped, the base reference and the one to a concrete type, so
  // only the byte value remains and takes five bytes after the header.
  s.Append(TLVRef{}, TLVByte(1, 1), std::shared_ptr<VLN>{});
  EXPECT_EQ(s.Tlvs.size(), 1u);
  EXPECT_EQ(s.ToByteArray().size(), 4u + 5u);
}

TEST(STLV, LengthBeyond16BitsIsLogged) {
  platform::log::Capture capture;
  STLV s(9);
  // The first member takes 4 + 65535 = 65539 bytes and the second 5, so the data is 8 past 65536.
  // All of it is still written, while the length field reads 8 and the log line reports the
  // mismatch.
  s.Append(TLVGeneric(1, 65535, Bytes(65535, 0)), TLVByte(2, 1));
  Bytes out = s.ToByteArray();
  // 65539 + 5 data bytes; the length field keeps the low 16 bits.
  EXPECT_EQ(out.size(), 4u + 65544u);
  EXPECT_EQ(out[2] | (out[3] << 8), 65544 - 65536);
  EXPECT_TRUE(capture.Contains("STLV 9: 65544 data bytes do not fit the 16-bit length"))
      << capture.Text();
}

}  // namespace
}  // namespace fiscal_store
