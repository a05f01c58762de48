// Reading documents out of the archive and sending document data, against a scripted
// transport: the answers' parsing, the requests, the log lines.

#include "fiscal_store/archive.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <deque>
#include <functional>

#include "fiscal_store/transport/transport.h"
#include "platform/log.h"
#include "support/scripted_transport.h"

namespace fiscal_store {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

using testsupport::ScriptedTransport;

class ArchiveTest : public testing::Test {
 protected:
 public:
  // Script steps (public for the case tables' scripts).
  void Answer(const Bytes& message) {
    // Response puts the two-byte length in front of the message, low byte first: the message 00
    // becomes 01 00 00, as the log lines show.
    drive_->steps.push_back({testsupport::Response(message), {}});
  }
  // Takes the bytes as they are, length field included, for answers that Response would not build,
  // such as a length of zero with nothing after it.
  void AnswerRaw(const Bytes& responseBytes) { drive_->steps.push_back({responseBytes, {}}); }
  void Fail(const std::string& error) { drive_->steps.push_back({{}, error}); }

 protected:
  // Shared with Transport_con, so the records can still be read after a test resets the global.
  std::shared_ptr<ScriptedTransport> drive_ = std::make_shared<ScriptedTransport>();
  platform::log::Capture log_;
};

TEST_F(ArchiveTest, RegistrationReportValueByValue) {
  Answer({0x00});
  Answer({0x00, 0x18, 0x04, 0x03, 0x00, 0x61, 0x62, 0x63});  // 1048 "abc"
  Answer({0x00, 0x20, 0x04, 0x01, 0x00, 0x01});              // 1056 1
  Answer({0x08});                                            // end of the document
  auto r = GetDocumentFromArchive(*drive_, 3, true);
  EXPECT_EQ(r.code, NoError);
  ASSERT_TRUE(r.value.has_value());
  EXPECT_EQ(r.value->DocType, 1);
  ASSERT_EQ(r.value->Tlvs.size(), 2u);
  EXPECT_EQ(r.value->Tlvs[0].Tag, 1048);
  EXPECT_EQ(r.value->Tlvs[0].Len, 3);
  EXPECT_EQ(r.value->Tlvs[0].Data, (Bytes{0x61, 0x62, 0x63}));
  EXPECT_EQ(r.value->Tlvs[1].Tag, 1056);
  EXPECT_EQ(r.value->Tlvs[1].Data, Bytes{0x01});
  EXPECT_EQ(drive_->requests,
            (std::vector<Bytes>{{0x44, 0x03, 0xFF, 0xFF}, {0x47}, {0x47}, {0x47}}));
  // Every exchange uses the connection's default time-out.
  EXPECT_THAT(drive_->timeouts, testing::Each(0ns));

  EXPECT_TRUE(log_.Contains("debug GetDocumentFromArchive (regreport = true) 3: [44 03 FF FF]\n"));
  EXPECT_TRUE(log_.Contains("debug GetDocumentFromArchive [01 00 00]\n"));
  EXPECT_TRUE(log_.Contains("debug GetTLVFromDocument [08 00 00 18 04 03 00 61 62 63]\n"));
  EXPECT_TRUE(log_.Contains("debug GetTLVFromDocument [01 00 08]\n"));
}

TEST_F(ArchiveTest, OpeningRequests) {
  struct Case {
    std::uint32_t number;
    bool report;
    Bytes request;
  };
  const Case cases[] = {
      {3, true, {0x44, 0x03, 0xFF, 0xFF}},
      {255, true, {0x44, 0xFF, 0xFF, 0xFF}},
      {256, true, {0x44, 0x00, 0xFF, 0xFF}},  // only the low byte is sent
      {0x01020304, true, {0x44, 0x04, 0xFF, 0xFF}},
      {258, false, {0x45, 0x02, 0x01, 0x00, 0x00}},
      {0, false, {0x45, 0x00, 0x00, 0x00, 0x00}},
      {0xFFFFFFFF, false, {0x45, 0xFF, 0xFF, 0xFF, 0xFF}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.request));
    drive_->requests.clear();
    Answer({0x08});  // not in the archive
    auto r = GetDocumentFromArchive(*drive_, c.number, c.report);
    EXPECT_EQ(r.code, NoData);
    EXPECT_FALSE(r.value.has_value());
    EXPECT_EQ(drive_->requests, std::vector<Bytes>{c.request});
  }
  EXPECT_TRUE(
      log_.Contains("debug GetDocumentFromArchive (regreport = false) 258: [45 02 01 00 00]\n"));
  EXPECT_TRUE(
      log_.Contains("debug GetDocumentFromArchive (regreport = true) 256: [44 00 FF FF]\n"));
}

TEST_F(ArchiveTest, FiscalDocumentTypeComesFromTheOpeningAnswer) {
  struct Case {
    std::string name;
    Bytes opening;  // message
    FDError code;
    std::uint16_t type;
  };
  const Case cases[] = {
      {"type and length", {0x00, 0x03, 0x00, 0x0B, 0x00}, NoError, 3},
      {"two bytes, little-endian", {0x00, 0x1F, 0x01}, NoError, 0x011F},
      {"one byte is no type", {0x00, 0x03}, NoError, 0},
      {"no data", {0x00}, GetFromArchiveError, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    drive_->requests.clear();
    drive_->steps.clear();
    Answer(c.opening);
    Answer({0x00, 0x1E, 0x04, 0x01, 0x00, 0x01});
    Answer({0x08});
    auto r = GetDocumentFromArchive(*drive_, 258, false);
    EXPECT_EQ(r.code, c.code);
    if (c.code != NoError) {
      EXPECT_FALSE(r.value.has_value());
      EXPECT_EQ(drive_->requests.size(), 1u);  // nothing read after a bad opening
      continue;
    }
    ASSERT_TRUE(r.value.has_value());
    EXPECT_EQ(r.value->DocType, c.type);
    ASSERT_EQ(r.value->Tlvs.size(), 1u);
    EXPECT_EQ(r.value->Tlvs[0].Tag, 1054);
    EXPECT_EQ(drive_->requests,
              (std::vector<Bytes>{{0x45, 0x02, 0x01, 0x00, 0x00}, {0x46}, {0x46}}));
  }
}

TEST_F(ArchiveTest, ValueDataIsNotCutToItsLength) {
  Answer({0x00});
  // Tag 1048, length 3, five value bytes.
  Answer({0x00, 0x18, 0x04, 0x03, 0x00, 0x8A, 0xA0, 0xE1, 0xE1, 0xA8});
  // Length 5 with no value bytes at all.
  Answer({0x00, 0x18, 0x04, 0x05, 0x00});
  Answer({0x08});
  auto r = GetDocumentFromArchive(*drive_, 1, true);
  ASSERT_EQ(r.code, NoError);
  ASSERT_EQ(r.value->Tlvs.size(), 2u);
  EXPECT_EQ(r.value->Tlvs[0].Len, 3);
  EXPECT_EQ(r.value->Tlvs[0].Data, (Bytes{0x8A, 0xA0, 0xE1, 0xE1, 0xA8}));
  EXPECT_EQ(r.value->Tlvs[1].Len, 5);
  EXPECT_TRUE(r.value->Tlvs[1].Data.empty());
}

TEST_F(ArchiveTest, AnyNonZeroCodeEndsTheDocument) {
  for (std::uint8_t code : {0x01, 0x02, 0x08, 0x0B, 0x7F}) {
    SCOPED_TRACE(code);
    drive_->requests.clear();
    Answer({0x00});
    Answer({0x00, 0xB9, 0x04, 0x01, 0x00, 0x02});
    Answer({code, 0x55, 0x55});  // data after a non-zero code are not a value
    auto r = GetDocumentFromArchive(*drive_, 1, true);
    EXPECT_EQ(r.code, NoError);
    ASSERT_TRUE(r.value.has_value());
    EXPECT_EQ(r.value->Tlvs.size(), 1u);
    EXPECT_EQ(drive_->requests.size(), 3u);
  }
}

// The reading for a restore: only NoData ends the report, and every failure says what went
// wrong underneath.
TEST_F(ArchiveTest, AWholeReportOrTheReasonItIsNot) {
  struct Case {
    const char* name;
    std::function<void(ArchiveTest&)> script;
    std::string error;  // empty: the report is read, with two values
  };
  const Bytes value1 = {0x00, 0x18, 0x04, 0x01, 0x00, 0x41};
  const Bytes value2 = {0x00, 0x20, 0x04, 0x01, 0x00, 0x01};
  const Case cases[] = {
      {"two values, then NoData",
       [&](ArchiveTest& t) {
         t.Answer({0x00});
         t.Answer(value1);
         t.Answer(value2);
         t.Answer({0x08});
       },
       ""},
      {"FNError after two values",
       [&](ArchiveTest& t) {
         t.Answer({0x00});
         t.Answer(value1);
         t.Answer(value2);
         t.Answer({0x03});
       },
       "отчёт прочитан не полностью: ФН ответил FNError на запрос значения 3 (прочитано "
       "значений: 2)"},
      {"NoData at once",
       [](ArchiveTest& t) {
         t.Answer({0x00});
         t.Answer({0x08});
       },
       "отчёт пуст: ФН ответил NoData на запрос первого значения"},
      {"no such report", [](ArchiveTest& t) { t.Answer({0x08}); }, "NoData"},
      {"the opening times out", [](ArchiveTest& t) { t.Fail("Timeout"); },
       "GetFromArchiveError: открытие документа: Timeout"},
      {"a value with a bad check value",
       [&](ArchiveTest& t) {
         t.Answer({0x00});
         t.Answer(value1);
         t.Fail("CRC error");
       },
       "GetFromArchiveError: значение 2: CRC error"},
      {"a value answer without its length",
       [&](ArchiveTest& t) {
         t.Answer({0x00});
         t.Answer({0x00, 0x18, 0x04});
       },
       "GetFromArchiveError: значение 1: короткий ответ ["},
      // 1018 says 5 but twelve bytes came: an INN padded to 12, or two values run together.
      {"a length field shorter than the bytes",
       [&](ArchiveTest& t) {
         t.Answer({0x00});
         t.Answer(value1);
         t.Answer({0x00, 0xFA, 0x03, 0x05, 0x00, '7', '7', '0', '1', '2', '3', '4', '5', '6', '0',
                   ' ', ' '});
         t.Answer({0x08});
       },
       "значение 2: тег 1018: длина в заголовке 5, а в ответе ФН 12 байт"},
      {"a length field longer than the bytes",
       [&](ArchiveTest& t) {
         t.Answer({0x00});
         t.Answer({0x00, 0xFA, 0x03, 0x28, 0x00, '7', '7', '0', '1', '2', '3', '4', '5', '6', '0'});
         t.Answer(value2);
         t.Answer({0x08});
       },
       "значение 1: тег 1018: длина в заголовке 40, а в ответе ФН 10 байт"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    drive_->steps.clear();
    c.script(*this);
    auto r = ReadWholeRegistrationReport(*drive_, 1);
    if (c.error.empty()) {
      ASSERT_TRUE(r.has_value()) << r.error().Message();
      EXPECT_EQ(r->Tlvs.size(), 2u);
    } else {
      ASSERT_FALSE(r.has_value());
      EXPECT_THAT(r.error().Message(), testing::StartsWith(c.error));
    }
  }
}

// Most drives answer the opening of a report with the code alone; some add the report's type.
TEST_F(ArchiveTest, AReportKeepsTheTypeTheDriveMarkedItWith) {
  const struct {
    Bytes opening;
    std::uint16_t marked;
  } cases[] = {
      {{0x00}, 0}, {{0x00, 0x4B, 0x00}, 0x4B}, {{0x00, 0x41}, 0x41}, {{0x00, 0x0B, 0x00}, 11}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.opening));
    drive_->steps.clear();
    Answer(c.opening);
    Answer({0x00, 0x20, 0x04, 0x01, 0x00, 0x01});
    Answer({0x08});
    auto r = ReadWholeRegistrationReport(*drive_, 1);
    ASSERT_TRUE(r.has_value()) << r.error().Message();
    EXPECT_EQ(r->MarkedType, c.marked);
    // Whatever the mark, a report read this way is document 1 to the firmware's readers.
    EXPECT_EQ(r->DocType, 1);
  }
}

TEST_F(ArchiveTest, DocumentClosedAtOnce) {
  Answer({0x00});
  Answer({0x08});
  auto r = GetDocumentFromArchive(*drive_, 3, true);
  EXPECT_EQ(r.code, NoError);
  ASSERT_TRUE(r.value.has_value());
  EXPECT_EQ(r.value->DocType, 1);
  EXPECT_TRUE(r.value->Tlvs.empty());
}

TEST_F(ArchiveTest, OpeningFailures) {
  struct Case {
    std::string name;
    std::function<void(ArchiveTest&)> script;
    FDError code;
    std::string log;  // a line expected in the log, or empty
  };
  const Case cases[] = {
      {"transport", [](ArchiveTest& t) { t.Fail("Timeout"); }, GetFromArchiveError,
       "debug Transport error: Timeout\n"},
      {"length field only", [](ArchiveTest& t) { t.AnswerRaw({0x00, 0x00}); }, GetFromArchiveError,
       ""},
      {"drive code", [](ArchiveTest& t) { t.Answer({0x02}); }, WrongState,
       "debug GetDocumentFromArchive [01 00 02]\n"},
      {"not in the archive", [](ArchiveTest& t) { t.Answer({0x08, 0x01}); }, NoData, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    drive_->requests.clear();
    drive_->steps.clear();
    c.script(*this);
    auto r = GetDocumentFromArchive(*drive_, 7, true);
    EXPECT_EQ(r.code, c.code);
    EXPECT_FALSE(r.value.has_value());
    EXPECT_EQ(drive_->requests.size(), 1u);
    if (!c.log.empty()) {
      EXPECT_TRUE(log_.Contains(c.log)) << log_.Text();
    }
  }
}

// A failure after some values were read discards them all.
TEST_F(ArchiveTest, ReadFailuresDiscardThePartialDocument) {
  struct Case {
    std::string name;
    std::function<void(ArchiveTest&)> script;
    std::string log;
  };
  const Case cases[] = {
      {"transport", [](ArchiveTest& t) { t.Fail("CRC error"); },
       "debug Transport error: CRC error\n"},
      {"no answer code", [](ArchiveTest& t) { t.AnswerRaw({0x00, 0x00}); },
       "debug Length < 3 error: [00 00]\n"},
      {"code alone", [](ArchiveTest& t) { t.Answer({0x00}); },
       "debug Length < 4 error: [01 00 00]\n"},
      {"tag alone", [](ArchiveTest& t) { t.Answer({0x00, 0x18, 0x04}); },
       "debug Length < 7 error: [03 00 00 18 04]\n"},
      {"length cut short", [](ArchiveTest& t) { t.Answer({0x00, 0x18, 0x04, 0x03}); },
       "debug Length < 7 error: [04 00 00 18 04 03]\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    drive_->requests.clear();
    drive_->steps.clear();
    Answer({0x00});
    Answer({0x00, 0xB9, 0x04, 0x01, 0x00, 0x02});
    c.script(*this);
    Answer({0x08});  // never asked for
    auto r = GetDocumentFromArchive(*drive_, 1, true);
    EXPECT_EQ(r.code, GetFromArchiveError);
    EXPECT_FALSE(r.value.has_value());
    EXPECT_EQ(drive_->requests.size(), 3u);
    EXPECT_TRUE(log_.Contains(c.log)) << log_.Text();
  }
}

// The archive talks through the transport it is given: one installed for the whole process
// is never asked.
TEST_F(ArchiveTest, TheProcessWideTransportIsNotUsed) {
  auto global = std::make_shared<ScriptedTransport>();
  transport::Transport_con = global;
  Answer({0x00});
  Answer({0x00, 0x18, 0x04, 0x01, 0x00, 0x61});
  Answer({0x08});
  auto r = ReadWholeRegistrationReport(*drive_, 1);
  transport::Transport_con.reset();
  ASSERT_TRUE(r.has_value()) << r.error().Message();
  EXPECT_EQ(r->Tlvs.size(), 1u);
  EXPECT_EQ(drive_->requests.size(), 3u);
  EXPECT_TRUE(global->requests.empty());
}

// A transport whose drive never ends the document.
class EndlessTransport final : public transport::FNTransport {
 public:
  std::size_t reads = 0;
  platform::Result<Bytes> Exchange(std::span<const std::uint8_t> request,
                                   std::chrono::nanoseconds) override {
    // The first byte of a request is the command, so the opening is not counted as a read.
    if (request[0] == kCmdReadRegistrationReport) ++reads;
    if (request[0] == kCmdOpenRegistrationReport) return testsupport::Response({0x00});
    // A well-formed value, tag 1209 with one byte, so that nothing but the reader's own limit can
    // stop the loop.
    return testsupport::Response({0x00, 0xB9, 0x04, 0x01, 0x00, 0x02});
  }
};

TEST(ArchiveLimitTest, EndlessDocumentStops) {
  auto endless = std::make_shared<EndlessTransport>();
  const auto level = platform::log::GetLevel();
  platform::log::SetLevel(platform::log::Level::Error);  // no debug line per value
  auto r = GetDocumentFromArchive(*endless, 1, true);
  platform::log::SetLevel(level);
  EXPECT_EQ(r.code, GetFromArchiveError);
  EXPECT_FALSE(r.value.has_value());
  EXPECT_EQ(endless->reads, kMaxArchiveValues + 1);
}

TEST_F(ArchiveTest, DocumentDataSendsEachMember) {
  STLV doc(1);
  doc.Append(TLVByte(1056, 5), TLVString(1048, "abc", 64));
  STLV nested(1059);
  nested.Append(TLVByte(1214, 4));
  doc.Append(nested);
  Answer({0x00});
  Answer({0x00});
  Answer({0x00});
  auto r = DocumentDataSTLV(*drive_, doc);
  ASSERT_TRUE(r.has_value()) << r.error().Message();
  EXPECT_EQ(*r, NoError);
  EXPECT_EQ(drive_->requests,
            (std::vector<Bytes>{{0x07, 0x20, 0x04, 0x01, 0x00, 0x05},
                                {0x07, 0x18, 0x04, 0x03, 0x00, 0x61, 0x62, 0x63},
                                {0x07, 0x23, 0x04, 0x05, 0x00, 0xBE, 0x04, 0x01, 0x00, 0x04}}));
  EXPECT_THAT(drive_->timeouts, testing::Each(0ns));
  EXPECT_TRUE(log_.Contains("debug TLV: Byte. Tag: 1056, Data: 5\n"));
  EXPECT_TRUE(log_.Contains("debug send: [20 04 01 00 05]\n"));
  EXPECT_TRUE(log_.Contains("debug TLV: String. Tag: 1048, Max length: 64, Data: \"abc\"\n"));

  drive_->requests.clear();
  auto empty = DocumentDataSTLV(*drive_, STLV(1));
  ASSERT_TRUE(empty.has_value());
  EXPECT_EQ(*empty, NoError);
  EXPECT_TRUE(drive_->requests.empty());
}

TEST_F(ArchiveTest, DocumentDataStopsAtTheFirstRefusal) {
  struct Case {
    std::string name;
    Bytes second;  // the response to the second member
    FDError code;
    std::string log;  // expected at error level, or empty for none
  };
  const Case cases[] = {
      {"refused tag", testsupport::Response({0x0B, 0x18, 0x04}), TagNotAllowed,
       "error Not allowed TagId: 1048\n"},
      {"refused tag without its number", testsupport::Response({0x0B, 0x18}), TagNotAllowed,
       "error Not allowed TagId: unknown, the answer has no tag number: [02 00 0B 18]\n"},
      {"other code", testsupport::Response({0x0C}), DuplicateTag, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    platform::log::Capture log;
    drive_->requests.clear();
    drive_->steps.clear();
    STLV doc(1);
    doc.Append(TLVByte(1056, 5), TLVString(1048, "abc", 64), TLVByte(1001, 0));
    Answer({0x00});
    AnswerRaw(c.second);
    Answer({0x00});
    auto r = DocumentDataSTLV(*drive_, doc);
    ASSERT_TRUE(r.has_value()) << r.error().Message();
    EXPECT_EQ(*r, c.code);
    EXPECT_EQ(drive_->requests.size(), 2u);  // the third member is not sent
    if (c.log.empty()) {
      EXPECT_FALSE(log.Contains("error ")) << log.Text();
    } else {
      EXPECT_TRUE(log.Contains(c.log)) << log.Text();
    }
  }
}

TEST_F(ArchiveTest, DocumentDataFailures) {
  struct Case {
    std::string name;
    std::function<void(ArchiveTest&)> script;
    std::string error;
  };
  const Case cases[] = {
      {"transport", [](ArchiveTest& t) { t.Fail("Timeout"); }, "Timeout"},
      {"no answer code", [](ArchiveTest& t) { t.AnswerRaw({0x00, 0x00}); },
       "Length < 3 error: [00 00]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    drive_->requests.clear();
    drive_->steps.clear();
    STLV doc(1);
    doc.Append(TLVByte(1056, 5), TLVByte(1001, 0));
    c.script(*this);
    auto r = DocumentDataSTLV(*drive_, doc);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().Message(), c.error);
    EXPECT_EQ(drive_->requests.size(), 1u);
  }
}

}  // namespace
}  // namespace fiscal_store
