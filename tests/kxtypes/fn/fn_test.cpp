/*
 * Pins the exact byte, text and JSON forms of the fiscal drive counters and of the records built
 * from them. FNData is a FiscalReport with a document number added, so several tests look at one
 * object both as a whole and through its base reference. Text output nests the base part inside
 * its own braces, while JSON puts its keys beside DocumentNumber. Both shapes are compared as
 * literal strings, so a changed field order fails here.
 */
#include "kxtypes/fn/fn.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "platform/json_decode.h"

namespace kxtypes::fn {
namespace {

using ::testing::ElementsAre;

TEST(CountersTest, BytesAreLittleEndian) {
  EXPECT_THAT(FiscalDocNumber(0x01020304).Bytes(), ElementsAre(0x04, 0x03, 0x02, 0x01));
  EXPECT_THAT(FiscalSign(0xA1B2C3D4).Bytes(), ElementsAre(0xD4, 0xC3, 0xB2, 0xA1));
  EXPECT_THAT(TurnNumber(0x0102).Bytes(), ElementsAre(0x02, 0x01));
  EXPECT_THAT(DocNumber(0xFF00).Bytes(), ElementsAre(0x00, 0xFF));
}

TEST(CountersTest, WideningsNeverTurnNegative) {
  // With all 32 bits set, a step through a signed 32-bit type would give -1, so Int() has to
  // return something wider.
  EXPECT_EQ(FiscalDocNumber(0xFFFFFFFF).Int(), 4294967295);
  EXPECT_EQ(FiscalSign(0x80000000).Int(), 2147483648);
  EXPECT_EQ(TurnNumber(0xFFFF).Int(), 65535);
  EXPECT_EQ(TurnNumber(0xFFFF).Uint32(), 65535u);
  EXPECT_EQ(DocNumber(0x8000).Int(), 32768);
}

TEST(FiscalReportTest, FNDataHasDocumentNumberZero) {
  FiscalReport report{FiscalDocNumber(12), FiscalSign(3456)};
  FNData data = report.FNData();
  EXPECT_EQ(data.DocumentNumber, 0);
  EXPECT_EQ(data.FiscalDocNumber, FiscalDocNumber(12));
  EXPECT_EQ(data.FiscalSign, FiscalSign(3456));
}

TEST(FiscalReportTest, FNDataOfDriveDataDropsItsDocumentNumber) {
  FNData data;
  data.DocumentNumber = 7;
  data.FiscalDocNumber = FiscalDocNumber(99);
  data.FiscalSign = FiscalSign(1);
  // Drive data serves wherever a source of drive data (a FiscalReport) is expected.
  const FiscalReport& source = data;
  FNData copy = source.FNData();
  // The 7 is lost because FNData() is called through the base part, which carries just the counter
  // and the sign; 99 and 1 survive.
  EXPECT_EQ(copy.DocumentNumber, 0);
  EXPECT_EQ(static_cast<const FiscalReport&>(copy), source);
}

TEST(FormatTest, RecordsPrintLikeGoValues) {
  FNData data;
  data.DocumentNumber = 5;
  data.FiscalDocNumber = FiscalDocNumber(1);
  const FiscalReport& report = data;
  EXPECT_EQ(fmt::format("{}", report), "{1 0}");
  EXPECT_EQ(fmt::format("{:+}", report), "{FiscalDocNumber:1 FiscalSign:0}");
  EXPECT_EQ(fmt::format("{}", data), "{5 {1 0}}");
  EXPECT_EQ(fmt::format("{:+}", data),
            "{DocumentNumber:5 FiscalReport:{FiscalDocNumber:1 FiscalSign:0}}");
  EXPECT_EQ(fmt::format("{}", FiscalSign(4294967295)), "4294967295");
}

TEST(JsonTest, FNDataKeepsTheReportKeysBesideDocumentNumber) {
  FNData data;
  data.DocumentNumber = 2;
  data.FiscalDocNumber = FiscalDocNumber(30);
  data.FiscalSign = FiscalSign(400);
  std::string text = platform::EncodeJSON(data);
  EXPECT_EQ(text, R"({"DocumentNumber":2,"FiscalDocNumber":30,"FiscalSign":400})");
  nlohmann::json j = nlohmann::json::parse(text);
  EXPECT_EQ(j,
            nlohmann::json::parse(R"({"DocumentNumber":2,"FiscalDocNumber":30,"FiscalSign":400})"));
  EXPECT_EQ(platform::FromJSON<FNData>(text), data);
}

TEST(JsonTest, MissingKeysKeepTheFieldAndWrongKindsAreErrors) {
  FNData data;
  data.DocumentNumber = 9;
  // Decoding goes over the existing record, so the absent DocumentNumber key leaves 9 in place.
  ASSERT_TRUE(platform::DecodeJSONOver(R"({"FiscalSign":5})", data).has_value());
  EXPECT_EQ(data.DocumentNumber, 9);
  EXPECT_EQ(data.FiscalSign, FiscalSign(5));
  auto bad = platform::FromJSON<FNData>(R"({"FiscalSign":"x"})");
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().Message(),
            "json: cannot unmarshal string into field FiscalSign of type FiscalSign");
  // 65536 is one above the largest uint16, and it must be refused, not wrapped to 0.
  EXPECT_EQ(
      platform::FromJSON<FNData>(R"({"DocumentNumber":65536})").error().Message(),
      "json: cannot unmarshal number into field DocumentNumber of type uint16 (out of range)");
}

}  // namespace
}  // namespace kxtypes::fn
