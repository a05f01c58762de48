// A date past 19 January 2038, where a 32-bit time_t ends (the register's ARM board has one),
// from the TLV codec through the tag tree to its printed forms. The drive's 4-byte unsigned
// seconds reach 2106.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <vector>

#include "fiscal_store/archive.h"
#include "fiscal_store/tlv/tlv.h"
#include "fiscal_store/tlv/tlv_stream.h"
#include "fn/tags/tags.h"
#include "tags_fixture.h"

namespace fn::tags {
namespace {

using namespace std::chrono;
using Bytes = std::vector<std::uint8_t>;
using testing::errorText;

using FarDate = testing::ShippedDictionary;

const TimePoint kNewYear2040 = sys_days{year{2040} / 1 / 1};

// The document's date and time (1012) of 2040-01-01 00:00:00 as the drive writes it.
Bytes newYear2040Wire() { return fiscal_store::TLVUnixTime(1012, kNewYear2040).ToByteArray(); }

TEST_F(FarDate, TheCodecWritesTheUnsignedSeconds) {
  // 2208988800 s = 0x83AA7E80: past the 31 bits of a signed 32-bit time_t.
  EXPECT_EQ(newYear2040Wire(), (Bytes{0xF4, 0x03, 0x04, 0x00, 0x80, 0x7E, 0xAA, 0x83}));
  EXPECT_EQ(fiscal_store::TLVUnixTime(1012, kNewYear2040).String(),
            "UnixTime. Tag: 1012, Data: 2040-01-01 00:00:00 +0000 UTC");
}

TEST_F(FarDate, DecodesIntoATagAndPrints) {
  auto tlvs = fiscal_store::ReadTLVStream(newYear2040Wire());
  ASSERT_TRUE(tlvs.has_value()) << tlvs.error().Message();
  ASSERT_EQ(tlvs->size(), 1u);

  TagPtr t = NewTagFromGeneric(tlvs->front());
  ASSERT_EQ(errorText(t), "");
  EXPECT_EQ(t->Entry().TagType, "unixtime");
  EXPECT_EQ(t->Value, TagValue(kNewYear2040));
  EXPECT_EQ(ValueText(t->Value), "2040-01-01 00:00:00 +0000 UTC");
  auto json = OutTagJSON(t->OutTag());
  ASSERT_TRUE(json.has_value()) << json.error().Message();
  EXPECT_EQ(*json, R"({"TagID":1012,"TagType":"unixtime","Value":"2040-01-01T00:00:00Z"})");
}

TEST_F(FarDate, ARegistrationReportOf2040Prints) {
  fiscal_store::ArchiveDocument report{
      .DocType = 1,
      .Tlvs = {fiscal_store::TLVGeneric(1012, 4, {0x80, 0x7E, 0xAA, 0x83}),
               fiscal_store::TLVGeneric(1040, 4, {1, 0, 0, 0})}};
  TagPtr doc = NewDocumentFromArchive(report);
  ASSERT_EQ(errorText(doc), "");
  auto json = OutTagJSON(doc->OutTag());
  ASSERT_TRUE(json.has_value()) << json.error().Message();
  EXPECT_EQ(*json, R"({"TagID":1,"TagType":"stlv","Value":[)"
                   R"({"TagID":1012,"TagType":"unixtime","Value":"2040-01-01T00:00:00Z"},)"
                   R"({"TagID":1040,"TagType":"uint32","Value":1}]})");
}

// The last second the drive can write, 2106-02-07 06:28:15; the document's date and time is
// kept to the minute.
TEST_F(FarDate, TheDrivesLastSecondDecodes) {
  TagPtr t = NewTagFromGeneric(fiscal_store::TLVGeneric(1012, 4, {0xFF, 0xFF, 0xFF, 0xFF}));
  ASSERT_EQ(errorText(t), "");
  EXPECT_EQ(ValueText(t->Value), "2106-02-07 06:28:00 +0000 UTC");
}

}  // namespace
}  // namespace fn::tags
