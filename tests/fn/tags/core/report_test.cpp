// Registration reports as the drives in the field write them: formats 1.05, 1.1 and 1.2, the
// document type some drives mark, tags no dictionary knows.

#include "fn/tags/report.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fn/tags/core/tags_fixture.h"
#include "platform/codepage.h"

namespace fn::tags {
namespace {

using Bytes = std::vector<std::uint8_t>;
using ::testing::HasSubstr;

fiscal_store::TLVGeneric byteValue(std::uint16_t tag, std::uint8_t v) { return {tag, 1, {v}}; }
fiscal_store::TLVGeneric uint32Value(std::uint16_t tag, std::uint32_t v) {
  return {tag,
          4,
          {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
           static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)}};
}
fiscal_store::TLVGeneric textValue(std::uint16_t tag, const std::string& text) {
  Bytes b = platform::EncodeCP866(text);
  return {tag, static_cast<std::uint16_t>(b.size()), b};
}

// A report of `version` with a few values of every kind the formats differ in.
fiscal_store::ArchiveDocument report(std::uint8_t version,
                                     std::vector<fiscal_store::TLVGeneric> more = {},
                                     std::uint16_t marked = 0) {
  fiscal_store::ArchiveDocument d;
  d.DocType = 1;
  d.MarkedType = marked;
  d.Tlvs = {byteValue(1209, version), textValue(1018, "7701234560  "),
            textValue(1037, "0001234567002579    "), byteValue(1056, 1)};
  d.Tlvs.insert(d.Tlvs.end(), more.begin(), more.end());
  return d;
}

class ReportTest : public testing::ShippedDictionary {};

TEST_F(ReportTest, TheCompiledInFormatsAreWhole) {
  const auto st = CheckReportFormats();
  EXPECT_TRUE(st.has_value()) << st.error().Message();
}

TEST_F(ReportTest, TheVersionAndKindComeFromTheReport) {
  // A mark in use settles the kind. Without one the values do: 1101 in a 1.05 report, or 1205 in a
  // 1.2 report, means a re-registration. The document is 11 only for re-registrations of the later
  // formats; 0x4B is 0x40 + 11, just as 0x41 is 0x40 + 1.
  const struct {
    const char* name;
    fiscal_store::ArchiveDocument arch;
    std::uint8_t version;
    ReportKind kind;
    TagID document;
  } cases[] = {
      {"1.05, unmarked", report(kFormat105), kFormat105, ReportKind::Unmarked, 1},
      // 1.05 keeps document 1 even for a re-registration: its reasons come from the values.
      {"1.05 with a reason code", report(kFormat105, {byteValue(1101, 2)}), kFormat105,
       ReportKind::Reregistration, 1},
      {"1.1 marked 1", report(kFormat11, {}, 1), kFormat11, ReportKind::Registration, 1},
      {"1.2 marked 0x41", report(kFormat12, {uint32Value(1290, 36)}, 0x41), kFormat12,
       ReportKind::Registration, 1},
      {"1.2 marked 0x4B", report(kFormat12, {uint32Value(1290, 36)}, 0x4B), kFormat12,
       ReportKind::Reregistration, 11},
      {"1.2 unmarked with 1205", report(kFormat12, {uint32Value(1205, 0b1010)}), kFormat12,
       ReportKind::Reregistration, 11},
      {"a mark no format uses is no mark", report(kFormat11, {}, 7), kFormat11,
       ReportKind::Unmarked, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = DecodeRegistrationReport(c.arch);
    ASSERT_TRUE(r.has_value()) << r.error().Message();
    EXPECT_EQ(r->Version, c.version);
    EXPECT_EQ(r->Kind, c.kind);
    EXPECT_EQ(r->Document->TagID(), c.document);
    EXPECT_TRUE(r->Unknown.empty());
    // One entry for each stored value, so nothing was dropped or merged on the way.
    EXPECT_EQ(r->Values.size(), c.arch.Tlvs.size());
    // Padded texts are kept byte for byte.
    ASSERT_NE(r->Document->FindFirst(1037), nullptr);
    // The two values have trailing spaces on the wire. Trimming them here would lose what the
    // drive really holds.
    EXPECT_EQ(std::get<std::string>(r->Document->FindFirst(1037)->Value), "0001234567002579    ");
  }
}

TEST_F(ReportTest, TheLaterFormatsTagsDecodeWithTheirNames) {
  // 1157 holds the drive's totals; one counter 1134 (uint32) inside.
  const fiscal_store::TLVGeneric nested{1157, 8, {0x6E, 0x04, 0x04, 0x00, 0x07, 0x00, 0x00, 0x00}};
  auto r = DecodeRegistrationReport(
      report(kFormat12,
             {uint32Value(1290, 36), uint32Value(1205, (1U << 1) | (1U << 13)),
              textValue(1274, "доп"), fiscal_store::TLVGeneric{1275, 3, {1, 2, 3}}, nested},
             0x4B));
  ASSERT_TRUE(r.has_value()) << r.error().Message();
  const Tag& d = *r->Document;
  ASSERT_NE(d.FindFirst(1290), nullptr);
  EXPECT_EQ(std::get<std::uint32_t>(d.FindFirst(1290)->Value), 36u);
  EXPECT_EQ(d.FindFirst(1290)->Name(), "Признаки условий применения ККТ");
  ASSERT_NE(d.FindFirst(1274), nullptr);
  EXPECT_EQ(std::get<std::string>(d.FindFirst(1274)->Value), "доп");
  ASSERT_NE(d.FindFirst(1275), nullptr);
  EXPECT_EQ(std::get<Bytes>(d.FindFirst(1275)->Value), (Bytes{1, 2, 3}));
  ASSERT_NE(d.FindFirst(1157), nullptr);
  ASSERT_EQ(d.FindFirst(1157)->Children().size(), 1u);
  EXPECT_EQ(d.FindFirst(1157)->Children()[0]->TagID(), 1134);
  ASSERT_NE(d.FindFirst(1205), nullptr);

  const auto conditions = NamedBits(1290, 36);
  ASSERT_EQ(conditions.size(), 2u);
  EXPECT_EQ(conditions[0].Bit, 2);
  EXPECT_EQ(conditions[0].Name, "бланки строгой отчётности");
  EXPECT_EQ(conditions[1].Bit, 5);
  EXPECT_EQ(conditions[1].Name, "расчёты только в сети Интернет");
  // A bit without a name is named by its number.
  const auto reasons = NamedBits(1205, (1U << 1) | (1U << 25));
  ASSERT_EQ(reasons.size(), 2u);
  EXPECT_EQ(reasons[0].Name, "смена ОФД");
  EXPECT_EQ(reasons[1].Name, "бит 25");
  EXPECT_TRUE(IsBitList(1205));
  EXPECT_FALSE(IsBitList(1018));
}

TEST_F(ReportTest, ATagNoDictionaryKnowsIsKeptAsItsBytes) {
  // 1290 is a 1.2 tag: in a 1.05 report it is unknown, as is a number nobody uses.
  auto r = DecodeRegistrationReport(report(
      kFormat105, {fiscal_store::TLVGeneric{4321, 3, {0xDE, 0xAD, 0x01}}, uint32Value(1290, 36)}));
  ASSERT_TRUE(r.has_value()) << r.error().Message();
  ASSERT_EQ(r->Unknown.size(), 2u);
  EXPECT_EQ(r->Unknown[0].Tag, 4321);
  EXPECT_EQ(r->Unknown[0].Length, 3u);
  EXPECT_EQ(r->Unknown[1].Tag, 1290);
  const TagPtr kept = r->Document->FindFirst(4321);
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(kept->Type(), Type::Unknown);
  EXPECT_EQ(std::get<Bytes>(kept->Value), (Bytes{0xDE, 0xAD, 0x01}));
  auto json = OutTagJSON(kept->OutTag());
  ASSERT_TRUE(json.has_value());
  EXPECT_EQ(*json, R"({"TagID":4321,"TagType":"unknown","Value":"DEAD01"})");
  // The whole report still writes as JSON, the known values as before.
  auto whole = OutTagJSON(r->Document->OutTag());
  ASSERT_TRUE(whole.has_value()) << whole.error().Message();
  EXPECT_THAT(*whole, HasSubstr(R"({"TagID":1290,"TagType":"unknown","Value":"24000000"})"));
  EXPECT_FALSE(r->Document->IsError());
}

TEST_F(ReportTest, WhatCannotBeReadStopsTheDecoding) {
  const struct {
    const char* name;
    fiscal_store::ArchiveDocument arch;
    std::string error;
  } cases[] = {
      {"a known tag that does not decode",
       report(kFormat12, {fiscal_store::TLVGeneric{1290, 2, {1, 2}}}),
       "значение 5: тег 1290 не декодируется: "},
      {"format 1.0", report(1), "формат ФФД с кодом 1 (тег 1209) не поддерживается"},
      {"a code from the future", report(9), "формат ФФД с кодом 9 (тег 1209)"},
      {"marked as a later format without its version",
       [] {
         auto d = report(kFormat12, {}, 0x4B);
         d.Tlvs.erase(d.Tlvs.begin());
         return d;
       }(),
       "отчёт помечен как отчёт формата 1.1 или 1.2 (тип 0x4B), но в нём нет версии ФФД"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = DecodeRegistrationReport(c.arch);
    ASSERT_FALSE(r.has_value());
    EXPECT_THAT(r.error().Message(), HasSubstr(c.error));
  }
  // Without 1209 and unmarked, a report is read as 1.05, as before.
  auto d = report(kFormat105);
  d.Tlvs.erase(d.Tlvs.begin());
  auto r = DecodeRegistrationReport(d);
  ASSERT_TRUE(r.has_value()) << r.error().Message();
  EXPECT_EQ(r->Version, kFormat105);
}

TEST_F(ReportTest, FormatNames) {
  EXPECT_EQ(FormatName(kFormat105), "1.05");
  EXPECT_EQ(FormatName(kFormat11), "1.1");
  EXPECT_EQ(FormatName(kFormat12), "1.2");
  // A code without a name still gives a text to show, though decoding a report of an unsupported
  // format is refused.
  EXPECT_EQ(FormatName(7), "код 7");
}

}  // namespace
}  // namespace fn::tags
