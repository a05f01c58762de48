// Documents read out of the drive's archive through the scripted drive: the decoded tree, the
// substitute documents 998 and 999, the attempts.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "fiscal_store/transport/transport.h"
#include "fn/documents/documents.h"
#include "fn/tags/core/tags_fixture.h"
#include "platform/log.h"
#include "support/scripted_transport.h"

namespace fn::documents {
namespace {

using Bytes = std::vector<std::uint8_t>;
using fn::tags::TagValue;
using fn::tags::TimePoint;

class TagsArchive : public fn::tags::testing::ShippedDictionary {
 protected:
 public:
  // Script steps (public for the case tables' scripts).
  void Answer(const Bytes& message) {
    drive_->steps.push_back({testsupport::Response(message), {}});
  }
  void Fail() { drive_->steps.push_back({{}, "Timeout"}); }
  // Fiscal document 5 of type 3 holding the values, then the end of the document.
  void Receipt(const std::vector<Bytes>& values) {
    Answer({0x00, 0x03, 0x00});
    for (const auto& v : values) {
      Bytes m{0x00};
      m.insert(m.end(), v.begin(), v.end());
      Answer(m);
    }
    Answer({0x08});
  }

 protected:
  static kxtypes::fn::FiscalReport report(std::uint32_t number, std::uint32_t sign) {
    kxtypes::fn::FiscalReport r;
    r.FiscalDocNumber = kxtypes::fn::FiscalDocNumber(number);
    r.FiscalSign = kxtypes::fn::FiscalSign(sign);
    return r;
  }

  std::shared_ptr<testsupport::ScriptedTransport> drive_ =
      std::make_shared<testsupport::ScriptedTransport>();
};

// 1048 "abc" and 1209 2, as the drive sends them.
const Bytes kUser{0x18, 0x04, 0x03, 0x00, 0x61, 0x62, 0x63};
const Bytes kVersion{0xB9, 0x04, 0x01, 0x00, 0x02};

TEST_F(TagsArchive, TheRegistrationReportIsDecoded) {
  Answer({0x00});
  for (const Bytes& v : {kUser, kVersion}) {
    Bytes m{0x00};
    m.insert(m.end(), v.begin(), v.end());
    Answer(m);
  }
  Answer({0x08});
  auto r = GetDocumentFromArchive(*drive_, report(3, 0), true);
  ASSERT_FALSE(r.error.has_value());
  ASSERT_NE(r.document, nullptr);
  EXPECT_EQ(r.document->TagID(), 1);
  ASSERT_EQ(r.document->Children().size(), 2u);
  EXPECT_EQ(r.document->Children()[0]->Value, TagValue(std::string("abc")));
  EXPECT_EQ(drive_->requests.front(), (Bytes{0x44, 0x03, 0xFF, 0xFF}));
}

TEST_F(TagsArchive, OnTheRegistrationPathEveryFailureIsReturned) {
  struct Case {
    const char* name;
    std::function<void(TagsArchive&)> script;
    fiscal_store::FDError code;
  };
  const Case cases[] = {
      {"no such report", [](TagsArchive& t) { t.Answer({0x08}); }, fiscal_store::NoData},
      {"wrong state", [](TagsArchive& t) { t.Answer({0x02}); }, fiscal_store::WrongState},
      {"the link fails once", [](TagsArchive& t) { t.Fail(); }, fiscal_store::GetFromArchiveError},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    drive_->steps.clear();
    drive_->requests.clear();
    c.script(*this);
    auto r = GetDocumentFromArchive(*drive_, report(1, 0), true);
    EXPECT_EQ(r.document, nullptr);
    ASSERT_TRUE(r.error.has_value());
    EXPECT_EQ(*r.error, c.code);
    EXPECT_EQ(drive_->requests.size(), 1u);  // no second attempt
  }
}

TEST_F(TagsArchive, FailuresOfAFiscalDocumentGiveTheSubstitutes) {
  // Ten failed reads: document 999 with the time, the number and the fiscal sign.
  for (int i = 0; i < 10; ++i) Fail();
  auto r = GetDocumentFromArchive(*drive_, report(5, 123456), false);
  EXPECT_FALSE(r.error.has_value());
  ASSERT_NE(r.document, nullptr);
  EXPECT_EQ(r.document->TagID(), 999);
  EXPECT_EQ(drive_->requests.size(), 10u);
  ASSERT_EQ(r.document->Children().size(), 3u);
  EXPECT_EQ(r.document->Children()[0]->TagID(), 1012);
  EXPECT_EQ(r.document->FindFirst(9998)->Value, TagValue(std::uint32_t{5}));
  EXPECT_EQ(r.document->FindFirst(9999)->Value, TagValue(std::uint32_t{123456}));
  const auto t = std::get<TimePoint>(r.document->Children()[0]->Value);
  EXPECT_EQ(t, std::chrono::floor<std::chrono::minutes>(t));

  // Nine failures, then the document.
  drive_->requests.clear();
  for (int i = 0; i < 9; ++i) Fail();
  Receipt({});
  r = GetDocumentFromArchive(*drive_, report(5, 0), false);
  ASSERT_NE(r.document, nullptr);
  EXPECT_EQ(r.document->TagID(), 3);
  EXPECT_EQ(drive_->requests.size(), 11u);  // nine openings, then the opening and one read

  // No such document: 998 without a fiscal sign.
  Answer({0x08});
  r = GetDocumentFromArchive(*drive_, report(7, 99), false);
  ASSERT_NE(r.document, nullptr);
  EXPECT_EQ(r.document->TagID(), 998);
  EXPECT_EQ(r.document->Children().size(), 2u);
  EXPECT_EQ(r.document->FindFirst(9998)->Value, TagValue(std::uint32_t{7}));
  EXPECT_FALSE(r.error.has_value());

  // Another answer code: logged, 999, and the fiscal sign only when known.
  platform::log::Capture log;
  Answer({0x02});
  r = GetDocumentFromArchive(*drive_, report(8, 0), false);
  EXPECT_EQ(r.document->TagID(), 999);
  EXPECT_EQ(r.document->Children().size(), 2u);
  EXPECT_TRUE(log.Contains("error Get document from archive error: WrongState")) << log.Text();
}

TEST_F(TagsArchive, ADocumentThatDoesNotDecodeGivesDocument999) {
  platform::log::Capture log;
  Receipt({{0xB9, 0x04, 0x02, 0x00, 0x02, 0x00}});  // 1209 with two bytes
  auto r = GetDocumentFromArchive(*drive_, report(5, 0), false);
  ASSERT_NE(r.document, nullptr);
  EXPECT_EQ(r.document->TagID(), 999);
  EXPECT_FALSE(r.error.has_value());
  EXPECT_TRUE(
      log.Contains("error Tag creation from archive error: Tag: 1209, error: Tag 1209 "
                   "(byte) length error. Expect 1, got 2"))
      << log.Text();
}

}  // namespace
}  // namespace fn::documents
