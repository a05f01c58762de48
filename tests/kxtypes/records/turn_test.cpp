/*
 * Checks the cash total of a turn, the byte form of its report counter, and the JSON and text
 * forms of the whole turn. A turn holds a map of reports keyed by document type, two drive records
 * and the cash movements, so its encodings depend on those of the nested types. An absent start
 * time is a separate state, written as null in JSON and as <nil> in text.
 */
#include "kxtypes/turn.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "platform/json_decode.h"

namespace kxtypes {
namespace {

using namespace std::chrono;

TEST(IncassationTest, TotalAddsAndSubtractsEachMovement) {
  Incassation only;
  only.CorrOutcome = Money(100);
  EXPECT_EQ(only.Total().Int64(), -100);

  // Distinct powers of two show each field's sign in the result.
  Incassation all{Money(1),  Money(2),   Money(4),   Money(8),   Money(16),  Money(32),
                  Money(64), Money(128), Money(256), Money(512), Money(1024)};
  // The sum is 819. A wrong sign on one field would shift it by twice that field's power of two,
  // so the size of the difference names the field.
  EXPECT_EQ(all.Total().Int64(), 1 - 2 - 4 + 8 + 16 - 32 - 64 + 128 + 256 - 512 + 1024);
}

TEST(TurnReportTest, CountAsBytesTakesTheLow32BitsLittleEndian) {
  TurnReport r;
  // The value needs more than 32 bits; its top byte 0x01 is dropped and the remaining four come
  // out lowest first.
  r.Count = 0x0102030405;
  EXPECT_THAT(r.CountAsBytes(), ::testing::ElementsAre(0x05, 0x04, 0x03, 0x02));
  r.Count = 1;
  EXPECT_THAT(r.CountAsBytes(), ::testing::ElementsAre(0x01, 0x00, 0x00, 0x00));
}

// Fills some of each kind of member, including a report under the code 144, which is not among the
// valid document types but still has to survive the round trip.
Turn sampleTurn() {
  Turn t;
  t.Open = true;
  t.Id = TurnID(7);
  t.Start = sys_days{year{2024} / 3 / 7} + hours{9} + minutes{5} + seconds{30} + milliseconds{500};
  TurnReport sale;
  sale.DocType = DocumentType(0);
  sale.Count = 3;
  sale.GrandTotal = Money(15000);
  sale.Pay[0] = Money(15000);
  t.Report[DocumentType(0)] = sale;
  TurnReport cashIn;
  cashIn.DocType = DocumentType(144);
  t.Report[DocumentType(144)] = cashIn;
  t.OpenFNData.DocumentNumber = 12;
  t.Incassation.Income = Money(15000);
  return t;
}

nlohmann::json asJson(const Turn& t) { return nlohmann::json::parse(platform::EncodeJSON(t)); }

TEST(TurnJsonTest, WritesFieldNamesAndReadsBack) {
  Turn t = sampleTurn();
  nlohmann::json j = asJson(t);
  // The 500 milliseconds are written as .5, without trailing zeros.
  EXPECT_EQ(j["Start"], "2024-03-07T09:05:30.5Z");
  EXPECT_EQ(j["Id"], 7);
  // JSON keys are strings, so the document type is written as its decimal code and not as its
  // name.
  EXPECT_EQ(j["Report"]["0"]["Count"], 3);
  EXPECT_EQ(j["Report"]["144"]["DocType"], 144);
  EXPECT_EQ(j["OpenFNData"]["DocumentNumber"], 12);
  EXPECT_EQ(j["Incassation"]["Income"], 15000);
  EXPECT_EQ(platform::FromJSON<Turn>(platform::EncodeJSON(t)), t);

  t.Start.reset();
  j = asJson(t);
  EXPECT_TRUE(j["Start"].is_null());
  EXPECT_EQ(platform::FromJSON<Turn>(platform::EncodeJSON(t)), t);
}

TEST(TurnJsonTest, FieldsInOrderAndReportKeysSortedAsTexts) {
  Turn t;
  // Indexing the map creates the entry, and its DocType must be set separately because the key is
  // not copied into it.
  t.Report[DocumentType(2)].DocType = DocumentType(2);
  t.Report[DocumentType(128)].DocType = DocumentType(128);
  std::string text = platform::EncodeJSON(t);
  // As texts "128" sorts before "2", since '1' comes before '2'; in numeric order it would come
  // after.
  EXPECT_THAT(text,
              ::testing::StartsWith(R"({"Open":false,"Id":0,"Start":null,"Report":{"128":{)"));
  EXPECT_THAT(text, ::testing::HasSubstr(R"(},"2":{"DocType":2,"Count":0,)"));
  EXPECT_THAT(text,
              ::testing::HasSubstr(
                  R"("OpenFNData":{"DocumentNumber":0,"FiscalDocNumber":0,"FiscalSign":0},)"));
}

TEST(TurnJsonTest, StartMayCarryAnOffset) {
  auto t = platform::FromJSON<Turn>(R"({"Start":"2024-03-07T12:05:30+03:00"})");
  ASSERT_TRUE(t.has_value()) << t.error().Message();
  ASSERT_TRUE(t->Start.has_value());
  // 12:05:30 at +03:00 is 09:05:30 UTC, the time that is stored.
  EXPECT_EQ(*t->Start, sys_days{year{2024} / 3 / 7} + hours{9} + minutes{5} + seconds{30});
  struct Bad {
    const char* text;
    const char* error;
  };
  // A time without an offset is refused, since it names no definite moment. A report key must be a
  // number that fits one byte, so 256 fails just as x does. An error inside a report gives the
  // path with the key in it, as in Report.1.Count.
  for (const Bad& b : {
           Bad{R"({"Start":"yesterday"})", R"(bad time text "yesterday")"},
           Bad{R"({"Start":"2024-03-07T12:05:30"})", R"(bad time text "2024-03-07T12:05:30")"},
           Bad{R"({"Start":7})", "json: cannot unmarshal number into field Start of type Time"},
           Bad{R"({"Report":{"x":{}}})",
               "json: cannot unmarshal number x into field Report of type DocumentType"},
           Bad{R"({"Report":{"256":{}}})",
               "json: cannot unmarshal number 256 into field Report of type DocumentType"},
           Bad{R"({"Report":{"1":{"Count":"2"}}})",
               "json: cannot unmarshal string into field Report.1.Count of type int64"},
       }) {
    SCOPED_TRACE(b.text);
    auto r = platform::FromJSON<Turn>(b.text);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().Message(), b.error);
  }
}

TEST(TurnFormatTest, PlusFormNamesEveryField) {
  Turn t;
  t.Open = true;
  t.Id = TurnID(7);
  t.Start = sys_days{year{2024} / 3 / 7} + hours{9};
  t.OpenFNData.DocumentNumber = 12;
  EXPECT_EQ(fmt::format("{:+}", t),
            "{Open:true Id:00007 Start:2024-03-07 09:00:00 +0000 UTC Report:map[] "
            "OpenFNData:{DocumentNumber:12 FiscalReport:{FiscalDocNumber:0 FiscalSign:0}} "
            "CloseFNData:{DocumentNumber:0 FiscalReport:{FiscalDocNumber:0 FiscalSign:0}} "
            "Emergency:false Incassation:{Income:0.00 RetIncome:0.00 Outcome:0.00 "
            "RetOutcome:0.00 CorrIncome:0.00 CorrRetIncome:0.00 CorrOutcome:0.00 "
            "CorrRetOutcome:0.00 CashAdd:0.00 CashRemove:0.00 PrevIncassTotal:0.00}}");
  t.Start.reset();
  // Just Count is set, so the key prints as type 1 while the report's own DocType is still 0; that
  // is why two different names appear below.
  t.Report[DocumentType(1)].Count = 2;
  std::string plain = fmt::format("{}", t);
  EXPECT_THAT(plain, ::testing::StartsWith("{true 00007 <nil> map[РАСХОД:{ПРИХОД 2 0.00 [0.00 "));
}

}  // namespace
}  // namespace kxtypes
