// The simulated drive's archive: scenario values, the archive commands, document data, and the
// shipped demo drive's registration report.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "fiscal_store/transport/frame.h"
#include "fnsim/drive.h"
#include "fnsim/responder.h"
#include "fnsim/scenario.h"
#include "platform/codepage.h"
#include "register_line.h"
#include "support/build_paths.h"

namespace fnsim {
namespace {

using testing::Hex;
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint8_t kWrongState = 0x02;
constexpr std::uint8_t kNoData = 0x08;
constexpr std::uint8_t kWrongArguments = 0x09;
constexpr std::uint8_t kTagNotAllowed = 0x0B;
constexpr std::uint8_t kBadTagFormat = 0x18;

Scenario parse(const std::string& json) {
  auto s = ParseScenario(json);
  EXPECT_TRUE(s.has_value()) << s.error().Message();
  return s.value_or(Scenario{});
}

// The bytes a scenario's single-value report 1 holds for `tlv` (a JSON value).
Bytes encoded(const std::string& tlv) {
  auto s = ParseScenario(R"({"archive": {"reports": {"1": [)" + tlv + "]}}}");
  if (!s) {
    ADD_FAILURE() << s.error().Message();
    return {};
  }
  return s->Archive.Reports.at(1).Tlvs.at(0);
}

TEST(ArchiveScenarioTest, ValueKindsInWireForm) {
  struct Case {
    std::string tlv;
    std::string wire;
  };
  const Case cases[] = {
      // CP866, one byte per character, no terminator.
      {R"({"tag": 1021, "string": "Кассир"})", "FD 03 06 00 8A A0 E1 E1 A8 E0"},
      {R"({"tag": 1048, "string": ""})", "18 04 00 00"},
      {R"({"tag": 1056, "byte": 5})", "20 04 01 00 05"},
      {R"({"tag": 1213, "uint16": 397})", "BD 04 02 00 8D 01"},
      {R"({"tag": 1040, "uint32": 258})", "10 04 04 00 02 01 00 00"},
      {R"({"tag": 1020, "vln": 0})", "FC 03 01 00 00"},
      {R"({"tag": 1020, "vln": 300})", "FC 03 02 00 2C 01"},
      {R"({"tag": 1020, "vln": -1})", "FC 03 08 00 FF FF FF FF FF FF FF FF"},
      {R"({"tag": 1023, "fvln": "12.34"})", "FF 03 03 00 02 D2 04"},
      {R"({"tag": 1023, "fvln": 5})", "FF 03 02 00 00 05"},
      {R"({"tag": 1023, "fvln": "0"})", "FF 03 02 00 00 00"},
      // The clock reading is counted as if it were UTC: 2024-03-12 10:15 is 1710238500.
      {R"({"tag": 1012, "unixtime": "2024-03-12 10:15"})", "F4 03 04 00 24 2B F0 65"},
      {R"({"tag": 1012, "unixtime": "2024-03-12T10:15:07"})", "F4 03 04 00 2B 2B F0 65"},
      {R"({"tag": 1012, "unixtime": 1710238500})", "F4 03 04 00 24 2B F0 65"},
      {R"({"tag": 1077, "bytes": "31 04 AD 96 DE 4E"})", "35 04 06 00 31 04 AD 96 DE 4E"},
      {R"({"tag": 1059, "stlv": [{"tag": 1214, "byte": 4}, {"tag": 1030, "string": "Хлеб"}]})",
       "23 04 0D 00 BE 04 01 00 04 06 04 04 00 95 AB A5 A1"},
      {R"({"tag": 1059, "stlv": []})", "23 04 00 00"},
      {R"({"tag": 1059, "stlv": [{"tag": 1084, "stlv": [{"tag": 1085, "string": "A"}]}]})",
       "23 04 09 00 3C 04 05 00 3D 04 01 00 41"},
      // The length field may be given apart from the data.
      {R"({"tag": 1048, "string": "abcde", "len": 3})", "18 04 03 00 61 62 63 64 65"},
      {R"({"raw": "18 04 FF"})", "18 04 FF"},
      {R"({"raw": ""})", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tlv);
    EXPECT_EQ(encoded(c.tlv), Hex(c.wire));
  }
}

TEST(ArchiveScenarioTest, ReportsAndDocuments) {
  auto s = parse(R"({
    "archive": {
      "reports": {"1": [{"tag": 1209, "byte": 2}, {"tag": 1040, "uint32": 1}], "0x03": [],
                  "0": []},
      "documents": {"258": {"type": 3, "tlvs": [{"tag": 1054, "byte": 1}]},
                    "4294967295": {"type": 2}}
    },
    "refused_tags": [1008, 1227]
  })");
  ASSERT_EQ(s.Archive.Reports.size(), 3u);
  EXPECT_EQ(s.Archive.Reports.at(1).Tlvs,
            (std::vector<Bytes>{Hex("B9 04 01 00 02"), Hex("10 04 04 00 01 00 00 00")}));
  EXPECT_TRUE(s.Archive.Reports.at(3).Tlvs.empty());
  EXPECT_TRUE(s.Archive.Reports.contains(0));
  ASSERT_EQ(s.Archive.Documents.size(), 2u);
  EXPECT_EQ(s.Archive.Documents.at(258).Type, 3);
  EXPECT_EQ(s.Archive.Documents.at(258).Tlvs, (std::vector<Bytes>{Hex("1E 04 01 00 01")}));
  EXPECT_EQ(s.Archive.Documents.at(4294967295u).Type, 2);
  EXPECT_TRUE(s.Archive.Documents.at(4294967295u).Tlvs.empty());
  EXPECT_EQ(s.RefusedTags, (std::vector<std::uint16_t>{1008, 1227}));
}

// A report given as {"type": N, "tlvs": [...]} keeps its type; a plain list is type 1 without
// a type of its own.
TEST(ArchiveScenarioTest, ReportsWithAndWithoutType) {
  auto s = parse(R"({
    "archive": {
      "reports": {"1": [{"tag": 1209, "byte": 2}],
                  "2": {"type": 65, "tlvs": [{"tag": 1209, "byte": 4}, {"tag": 1040, "uint32": 1}]},
                  "3": {"type": 75},
                  "4": {"type": 0, "tlvs": []},
                  "5": {"type": 65535, "tlvs": [{"raw": "B9 04"}]}}
    }
  })");
  struct Case {
    std::uint8_t number;
    bool typeGiven;
    std::uint16_t type;
    std::vector<Bytes> tlvs;
  };
  const Case cases[] = {
      {1, false, 1, {Hex("B9 04 01 00 02")}},
      {2, true, 65, {Hex("B9 04 01 00 04"), Hex("10 04 04 00 01 00 00 00")}},
      {3, true, 75, {}},
      {4, true, 0, {}},
      {5, true, 65535, {Hex("B9 04")}},
  };
  ASSERT_EQ(s.Archive.Reports.size(), std::size(cases));
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.number));
    ASSERT_TRUE(s.Archive.Reports.contains(c.number));
    const auto& report = s.Archive.Reports.at(c.number);
    EXPECT_EQ(report.TypeGiven, c.typeGiven);
    EXPECT_EQ(report.Type, c.type);
    EXPECT_EQ(report.Tlvs, c.tlvs);
  }
}

TEST(ArchiveScenarioTest, RefusesBadArchives) {
  struct Case {
    std::string json;
    std::string message;
  };
  const std::string tooLong(1021, 'a');  // 4 header bytes + 1021 > 1024 data bytes of one answer
  const Case cases[] = {
      {R"({"archive": {"reports": {"1": [{"tag": 1048}]}}})",
       "scenario: archive.reports.1[0]: missing the value: one of \"string\", \"byte\", "
       "\"uint16\", \"uint32\", \"vln\", \"fvln\", \"unixtime\", \"bytes\", \"stlv\""},
      {R"({"archive": {"reports": {"1": [{"byte": 1}]}}})",
       "scenario: archive.reports.1[0]: missing \"tag\""},
      {R"({"archive": {"reports": {"1": [{"tag": 1, "byte": 1, "uint16": 2}]}}})",
       "scenario: archive.reports.1[0]: give one value, not both \"byte\" and \"uint16\""},
      {R"({"archive": {"reports": {"1": [{"tag": 1, "text": "x"}]}}})",
       "scenario: archive.reports.1[0].text: unknown key"},
      {R"({"archive": {"reports": {"1": [{"tag": 1056, "byte": 256}]}}})",
       "scenario: archive.reports.1[0].byte: must be a whole number from 0 to 255"},
      {R"({"archive": {"reports": {"1": [{"tag": 65536, "byte": 1}]}}})",
       "scenario: archive.reports.1[0].tag: must be a whole number from 0 to 65535"},
      {R"({"archive": {"reports": {"1": [{"tag": 1048, "string": "«Ромашка»"}]}}})",
       "scenario: archive.reports.1[0].string: \"«Ромашка»\" has characters that CP866 cannot "
       "represent"},
      {R"({"archive": {"reports": {"1": [{"tag": 1012, "unixtime": "2024-02-30 10:15"}]}}})",
       "scenario: archive.reports.1[0].unixtime: \"2024-02-30 10:15\" is not a date and time "
       "\"YYYY-MM-DD HH:MM[:SS]\""},
      {R"({"archive": {"reports": {"1": [{"tag": 1012, "unixtime": "2024-03-12 10:15 "}]}}})",
       "scenario: archive.reports.1[0].unixtime: \"2024-03-12 10:15 \" is not a date and time "
       "\"YYYY-MM-DD HH:MM[:SS]\""},
      {R"({"archive": {"reports": {"1": [{"tag": 1023, "fvln": "1.2.3"}]}}})",
       "scenario: archive.reports.1[0].fvln: must be a decimal text such as \"12.340\" or a "
       "whole number"},
      {R"({"archive": {"reports": {"1": [{"tag": 1020, "vln": 1.5}]}}})",
       "scenario: archive.reports.1[0].vln: must be a whole number"},
      {R"({"archive": {"reports": {"1": [{"tag": 1059, "stlv": [{"tag": 1030}]}]}}})",
       "scenario: archive.reports.1[0].stlv[0]: missing the value: one of \"string\", \"byte\", "
       "\"uint16\", \"uint32\", \"vln\", \"fvln\", \"unixtime\", \"bytes\", \"stlv\""},
      {R"({"archive": {"reports": {"1": [{"raw": "01", "tag": 1}]}}})",
       "scenario: archive.reports.1[0].tag: unknown key"},
      {R"({"archive": {"reports": {"1": [{"tag": 1048, "string": ")" + tooLong + R"("}]}}})",
       "scenario: archive.reports.1[0]: 1025 bytes do not fit one answer (at most 1024)"},
      {R"({"archive": {"reports": {"256": []}}})",
       "scenario: archive.reports key 256: \"256\" is not a byte (0..255 or 0x00..0xFF)"},
      {R"({"archive": {"reports": {"1": 5}}})",
       "scenario: archive.reports.1: must be a list of TLV values or {\"type\": N, \"tlvs\": "
       "[values]}"},
      {R"({"archive": {"reports": {"1": "B9 04 01 00 02"}}})",
       "scenario: archive.reports.1: must be a list of TLV values or {\"type\": N, \"tlvs\": "
       "[values]}"},
      {R"({"archive": {"reports": {"1": {}}}})", "scenario: archive.reports.1: missing \"type\""},
      {R"({"archive": {"reports": {"1": {"tlvs": [{"tag": 1209, "byte": 4}]}}}})",
       "scenario: archive.reports.1: missing \"type\""},
      {R"({"archive": {"reports": {"1": {"type": 65536, "tlvs": []}}}})",
       "scenario: archive.reports.1.type: must be a whole number from 0 to 65535"},
      {R"({"archive": {"reports": {"1": {"type": -1}}}})",
       "scenario: archive.reports.1.type: must be a whole number from 0 to 65535"},
      {R"({"archive": {"reports": {"1": {"type": "0x41"}}}})",
       "scenario: archive.reports.1.type: must be a whole number from 0 to 65535"},
      {R"({"archive": {"reports": {"1": {"type": 65.5}}}})",
       "scenario: archive.reports.1.type: must be a whole number from 0 to 65535"},
      {R"({"archive": {"reports": {"1": {"type": 65, "values": []}}}})",
       "scenario: archive.reports.1.values: unknown key"},
      {R"({"archive": {"reports": {"1": {"type": 65, "tlvs": {}}}}})",
       "scenario: archive.reports.1.tlvs: must be a list of TLV values"},
      {R"({"archive": {"reports": {"1": {"type": 65, "tlvs": [{"tag": 1209}]}}}})",
       "scenario: archive.reports.1.tlvs[0]: missing the value: one of \"string\", \"byte\", "
       "\"uint16\", \"uint32\", \"vln\", \"fvln\", \"unixtime\", \"bytes\", \"stlv\""},
      {R"({"archive": {"documents": {"x1": {"type": 3}}}})",
       "scenario: archive.documents key x1: must be a fiscal document number 0..4294967295"},
      {R"({"archive": {"documents": {"4294967296": {"type": 3}}}})",
       "scenario: archive.documents key 4294967296: must be a fiscal document number "
       "0..4294967295"},
      {R"({"archive": {"documents": {"7": {"tlvs": []}}}})",
       "scenario: archive.documents.7: missing \"type\""},
      {R"({"archive": {"documents": {"7": {"type": 3, "values": []}}}})",
       "scenario: archive.documents.7.values: unknown key"},
      {R"({"archive": {"report": {}}})", "scenario: archive.report: unknown key"},
      {R"({"refused_tags": 1008})", "scenario: refused_tags: must be a list of tag numbers"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json.substr(0, 120));
    auto s = ParseScenario(c.json);
    ASSERT_FALSE(s.has_value());
    EXPECT_EQ(s.error().Message(), c.message);
  }
}

// The drive's answers, one request at a time.
class ArchiveCommandsTest : public ::testing::Test {
 protected:
  ArchiveCommandsTest()
      : drive_(parse(R"({
          "archive": {
            "reports": {"1": [{"tag": 1209, "byte": 2}, {"tag": 1040, "uint32": 1}],
                        "3": [],
                        "4": {"type": 65, "tlvs": [{"tag": 1209, "byte": 4}]},
                        "5": {"type": 75, "tlvs": [{"tag": 1209, "byte": 4},
                                                   {"tag": 1040, "uint32": 2}]},
                        "6": {"type": 4660},
                        "7": {"type": 0}},
            "documents": {"258": {"type": 3, "tlvs": [{"tag": 1054, "byte": 1},
                                                      {"tag": 1020, "vln": 300}]},
                          "259": {"type": 2}}
          },
          "refused_tags": [1008]
        })")) {}

  // "code | data" of the answer to `request`.
  std::string Ask(const std::string& request) {
    auto a = drive_.Respond(Hex(request));
    std::string out = fmt::format("{:02X}", a.Code);
    for (auto b : a.Data) out += fmt::format(" {:02X}", b);
    return out;
  }

  Drive drive_;
};

TEST_F(ArchiveCommandsTest, RegistrationReportValueByValue) {
  EXPECT_EQ(Ask("44 01 FF FF"), "00");
  EXPECT_EQ(Ask("47"), "00 B9 04 01 00 02");
  EXPECT_EQ(Ask("47"), "00 10 04 04 00 01 00 00 00");
  // The end of the document, then nothing is open any more.
  EXPECT_EQ(Ask("47"), "08");
  EXPECT_EQ(Ask("47"), "02");
  // Opening again starts from the first value.
  EXPECT_EQ(Ask("44 01 FF FF"), "00");
  EXPECT_EQ(Ask("47"), "00 B9 04 01 00 02");
}

// The opening answer carries the report's type (2 bytes LE) only when the scenario gives one;
// the values are read the same way in both cases.
TEST_F(ArchiveCommandsTest, ReportOpeningAnswerCarriesTheGivenType) {
  struct Case {
    std::string open;
    std::string answer;
    std::vector<std::string> values;  // answers to 47 up to the end of the report
  };
  const Case cases[] = {
      {"44 01 FF FF", "00", {"00 B9 04 01 00 02", "00 10 04 04 00 01 00 00 00"}},
      {"44 03 FF FF", "00", {}},
      {"44 04 FF FF", "00 41 00", {"00 B9 04 01 00 04"}},
      {"44 05 FF FF", "00 4B 00", {"00 B9 04 01 00 04", "00 10 04 04 00 02 00 00 00"}},
      {"44 06 FF FF", "00 34 12", {}},
      // A type 0 given is still carried: the data tell a given type from none.
      {"44 07 FF FF", "00 00 00", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.open);
    drive_.PowerLost();  // nothing open
    EXPECT_EQ(Ask(c.open), c.answer);
    for (const auto& v : c.values) EXPECT_EQ(Ask("47"), v);
    EXPECT_EQ(Ask("47"), "08");
  }
}

TEST_F(ArchiveCommandsTest, FiscalDocumentValueByValue) {
  // Type 3 and 10 bytes of values (5 + 6).
  EXPECT_EQ(Ask("45 02 01 00 00"), "00 03 00 0B 00");
  EXPECT_EQ(Ask("46"), "00 1E 04 01 00 01");
  EXPECT_EQ(Ask("46"), "00 FC 03 02 00 2C 01");
  EXPECT_EQ(Ask("46"), "08");
  // A document without values ends at once.
  EXPECT_EQ(Ask("45 03 01 00 00"), "00 02 00 00 00");
  EXPECT_EQ(Ask("46"), "08");
}

TEST_F(ArchiveCommandsTest, RequestsTheArchiveCannotServe) {
  struct Case {
    std::string name;
    std::vector<std::string> requests;
    std::string last;
  };
  const Case cases[] = {
      {"report not in the archive", {"44 02 FF FF"}, "08"},
      {"report closed at once", {"44 03 FF FF", "47"}, "08"},
      {"document not in the archive", {"45 04 01 00 00"}, "08"},
      {"report number missing", {"44"}, "09"},
      {"report request cut short", {"44 01 FF"}, "09"},
      {"document number cut short", {"45 02 01 00"}, "09"},
      {"read without an open report", {"47"}, "02"},
      {"report read with a document open", {"45 02 01 00 00", "47"}, "02"},
      {"document read with a report open", {"44 01 FF FF", "46"}, "02"},
      {"a failed open closes what was open", {"44 01 FF FF", "44 09 FF FF", "47"}, "02"},
      {"a document open closes the report",
       {"44 01 FF FF", "45 02 01 00 00", "46"},
       "00 1E 04 01 00 01"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    drive_.PowerLost();  // nothing open
    std::string last;
    for (const auto& r : c.requests) last = Ask(r);
    EXPECT_EQ(last, c.last);
  }
}

TEST_F(ArchiveCommandsTest, PowerLossClosesTheDocument) {
  EXPECT_EQ(Ask("44 01 FF FF"), "00");
  EXPECT_EQ(Ask("47"), "00 B9 04 01 00 02");
  drive_.PowerLost();
  EXPECT_EQ(Ask("47"), "02");
}

TEST_F(ArchiveCommandsTest, DocumentData) {
  EXPECT_EQ(Ask("07 18 04 03 00 61 62 63"), "00");
  EXPECT_EQ(Ask("07 FC 03 00 00"), "00");
  // A refused tag comes back with its number.
  EXPECT_EQ(Ask("07 F0 03 01 00 31"), "0B F0 03");
  // The length field must match the data.
  EXPECT_EQ(Ask("07 18 04 03 00 61 62"), "18");
  EXPECT_EQ(Ask("07 18 04 00"), "18");
  EXPECT_EQ(Ask("07"), "18");
}

// Faults hit archive reads like any other request: by their count among the 0x47 requests.
TEST(ArchiveFaultTest, FaultInTheMiddleOfAReport) {
  Responder r(parse(R"({
    "archive": {"reports": {"1": [{"tag": 1209, "byte": 2}, {"tag": 1040, "uint32": 1},
                                  {"tag": 1041, "string": "9960440300123456"}]}},
    "faults": [{"kind": "silence", "command": "0x47", "at": 2},
               {"kind": "code", "command": "0x47", "at": 4, "code": 3}]
  })"));
  auto ask = [&r](const Bytes& request) {
    auto out = r.Receive(fiscal_store::transport::BuildFrame(request), Clock::now());
    return out.empty() ? Bytes{} : out.front().Bytes;
  };
  auto frame = [](const std::string& message) {
    return fiscal_store::transport::BuildFrame(Hex(message));
  };
  EXPECT_EQ(ask({0x44, 0x01, 0xFF, 0xFF}), frame("00"));
  EXPECT_EQ(ask({0x47}), frame("00 B9 04 01 00 02"));
  EXPECT_TRUE(ask({0x47}).empty());  // second read: silence
  // The register power-cycles the drive after a lost answer; the open document is gone.
  r.PowerLine('1');
  r.PowerLine('0');
  EXPECT_EQ(ask({0x47}), frame("02"));
  EXPECT_EQ(ask({0x44, 0x01, 0xFF, 0xFF}), frame("00"));
  // Fourth read: the code fault replaces the answer code, the data stay.
  EXPECT_EQ(ask({0x47}), frame("03 B9 04 01 00 02"));
}

// The values of an archived report by tag. Every value is a well-formed TLV whose length field
// matches its data, and no tag comes twice.
std::map<std::uint16_t, Bytes> valuesByTag(const ArchivedDocument& report) {
  std::map<std::uint16_t, Bytes> values;
  for (const auto& tlv : report.Tlvs) {
    if (tlv.size() < 4) {
      ADD_FAILURE() << "a value of " << tlv.size() << " bytes";
      continue;
    }
    std::uint16_t tag = tlv[0] | (tlv[1] << 8);
    std::uint16_t len = tlv[2] | (tlv[3] << 8);
    EXPECT_EQ(len, tlv.size() - 4) << tag;
    EXPECT_TRUE(values.emplace(tag, Bytes(tlv.begin() + 4, tlv.end())).second)
        << "tag " << tag << " twice";
  }
  return values;
}

// The TLV values one after another in `data`, or nothing when they do not fill it exactly.
std::optional<std::vector<std::pair<std::uint16_t, Bytes>>> splitTLVs(const Bytes& data) {
  std::vector<std::pair<std::uint16_t, Bytes>> out;
  std::size_t at = 0;
  while (at < data.size()) {
    if (data.size() - at < 4) return std::nullopt;
    std::uint16_t tag = data[at] | (data[at + 1] << 8);
    std::size_t len = data[at + 2] | (data[at + 3] << 8);
    if (data.size() - at - 4 < len) return std::nullopt;
    out.emplace_back(tag, Bytes(data.begin() + at + 4, data.begin() + at + 4 + len));
    at += 4 + len;
  }
  return out;
}

std::uint64_t littleEndian(const Bytes& b) {
  std::uint64_t v = 0;
  for (std::size_t i = b.size(); i-- > 0;) v = v << 8 | b[i];
  return v;
}

// `n` in `size` bytes, little-endian.
Bytes le(std::uint64_t n, std::size_t size) {
  Bytes b;
  for (std::size_t i = 0; i < size; ++i) b.push_back(static_cast<std::uint8_t>(n >> (8 * i)));
  return b;
}

std::string withoutTrailingBlanks(std::string s) {
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

// Control digits of an INN, computed independently of the scenario; trailing blanks ignored.
bool innValid(const std::string& padded) {
  const std::string inn = withoutTrailingBlanks(padded);
  if (inn.find_first_not_of("0123456789") != std::string::npos) return false;
  auto check = [&inn](std::initializer_list<int> weights) {
    int sum = 0, i = 0;
    for (int w : weights) sum += (inn[i++] - '0') * w;
    return sum % 11 % 10;
  };
  if (inn.size() == 10) return check({2, 4, 10, 3, 5, 9, 4, 6, 8}) == inn[9] - '0';
  if (inn.size() != 12) return false;
  return check({7, 2, 4, 10, 3, 5, 9, 4, 6, 8}) == inn[10] - '0' &&
         check({3, 7, 2, 4, 10, 3, 5, 9, 4, 6, 8}) == inn[11] - '0';
}

// The last six digits of a registration number: CRC-16 of its first ten, the user's INN
// zero-padded to 12 and the register's serial number.
std::string registrationCheckDigits(const std::string& rn, const std::string& paddedInn,
                                    const std::string& serial) {
  const std::string inn = withoutTrailingBlanks(paddedInn);
  const std::string zeros(12 - std::min<std::size_t>(inn.size(), 12), '0');
  const std::string input = rn.substr(0, 10) + zeros + inn + serial;
  auto crc = fiscal_store::transport::Crc16(std::span<const std::uint8_t>(
      reinterpret_cast<const std::uint8_t*>(input.data()), input.size()));
  return fmt::format("{:06d}", crc);
}

platform::Result<Scenario> loadShipped(const std::string& file) {
  return LoadScenario(testsupport::FromExecutable(FNSIM_SCENARIO_DIR) + "/" + file);
}

// A registration report of format 1.05 (and 1.1, which keeps the same values), without the
// document name 1000, which is never stored.
const std::set<std::uint16_t> kSeparateFlagsReport{
    1012, 1209, 1048, 1009, 1021, 1203, 1018, 1062, 1187, 1002, 1221, 1110,
    1056, 1001, 1057, 1036, 1108, 1207, 1109, 1193, 1126, 1046, 1017, 1060,
    1117, 1188, 1189, 1190, 1213, 1013, 1037, 1040, 1041, 1077};

// The shipped demo drive holds registration report 1 with every value a registration report of
// format 1.05 carries, each once, with consistent identifiers.
TEST(DemoScenarioTest, RegistrationReportIsComplete) {
  auto demo = loadShipped("demo.json");
  ASSERT_TRUE(demo.has_value()) << demo.error().Message();
  ASSERT_EQ(demo->Expiry.Reports, 1);
  ASSERT_TRUE(demo->Archive.Reports.contains(1));

  auto values = valuesByTag(demo->Archive.Reports.at(1));
  std::set<std::uint16_t> got;
  for (const auto& [tag, data] : values) got.insert(tag);
  EXPECT_EQ(got, kSeparateFlagsReport);

  auto text = [&](std::uint16_t tag) { return platform::DecodeCP866(values[tag]); };
  // Value sizes by type: bytes, uint16, uint32, unixtime, the 6-byte fiscal sign.
  for (std::uint16_t tag :
       {1209, 1062, 1002, 1221, 1110, 1056, 1001, 1057, 1108, 1207, 1109, 1193, 1126, 1189, 1190}) {
    EXPECT_EQ(values[tag].size(), 1u) << tag;
  }
  EXPECT_EQ(values[1213].size(), 2u);
  EXPECT_EQ(values[1040].size(), 4u);
  EXPECT_EQ(values[1012].size(), 4u);
  EXPECT_EQ(values[1077].size(), 6u);
  EXPECT_EQ(values[1209], Bytes{2});  // format 1.05
  EXPECT_EQ(values[1189], Bytes{2});
  EXPECT_EQ(text(1048), "ООО \"Ромашка\"");
  EXPECT_EQ(text(1009), "г. Москва, ул. Тверская, д. 1");
  EXPECT_EQ(text(1041), demo->Number);
  EXPECT_TRUE(innValid(text(1018))) << text(1018);
  EXPECT_TRUE(innValid(text(1017))) << text(1017);
  EXPECT_TRUE(innValid(text(1203))) << text(1203);
}

// Every registration report of the shipped drives of each format: the values its format
// carries, the format version, the identifiers padded as drives write them and passing their
// check digits, the document type the opening answer gives, and the reports in order up to the
// drive's last document.
TEST(ShippedScenarioTest, RegistrationReportsOfEachFormat) {
  std::set<std::uint16_t> reregistration105 = kSeparateFlagsReport;
  reregistration105.insert(1101);
  // Format 1.2: the conditions of use 1290 instead of the separate flags, no agent flags 1057.
  std::set<std::uint16_t> registration12 = kSeparateFlagsReport;
  for (std::uint16_t tag : {1221, 1110, 1108, 1207, 1109, 1193, 1126, 1057}) {
    registration12.erase(tag);
  }
  registration12.insert(1290);
  std::set<std::uint16_t> reregistration12 = registration12;
  registration12.insert({1274, 1275});
  reregistration12.insert({1205, 1157});

  const std::map<std::uint16_t, Bytes> flags11{{1002, {0}}, {1221, {0}}, {1110, {1}}, {1056, {1}},
                                               {1001, {0}}, {1057, {0}}, {1108, {0}}, {1207, {1}},
                                               {1109, {0}}, {1193, {0}}, {1126, {0}}};
  struct Case {
    std::string file;
    std::uint8_t report;
    std::optional<std::uint16_t> type;  // the type in the opening answer, when given
    std::uint8_t version;               // 1209, 1189 and 1190
    std::uint32_t fd;                   // 1040
    std::set<std::uint16_t> tags;
    std::map<std::uint16_t, Bytes> values;  // values checked exactly
  };
  const Case cases[] = {
      {"demo.json", 1, std::nullopt, 2, 1, kSeparateFlagsReport, {{1056, {1}}}},
      {"registrations.json", 1, std::nullopt, 2, 1, kSeparateFlagsReport, {}},
      {"registrations.json", 2, std::nullopt, 2, 15, reregistration105, {{1101, {3}}}},
      {"registrations.json", 3, std::nullopt, 2, 58, reregistration105, {{1101, {3}}}},
      {"ffd11.json", 1, std::nullopt, 3, 1, kSeparateFlagsReport, flags11},
      {"ffd12.json",
       1,
       0x41,
       4,
       1,
       registration12,
       {{1290, le(36, 4)},  // strict-reporting forms (bit 2), Internet only (bit 5)
        {1213, le(397, 2)},
        {1275, Bytes{1, 2, 3}},
        {1274, platform::EncodeCP866("доп. реквизит")},
        {1056, {1}}}},
      {"ffd12.json",
       2,
       0x4B,
       4,
       31,
       reregistration12,
       {{1290, le(1120, 4)},  // Internet only (5), excise goods (6), gambling (10)
        {1205, le(8202, 4)},  // OFD changed (1), address changed (3), Internet only on (13)
        {1213, le(342, 2)},
        {1046, platform::EncodeCP866("ООО \"Новый ОФД\"")}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(fmt::format("{} report {}", c.file, c.report));
    auto s = loadShipped(c.file);
    ASSERT_TRUE(s.has_value()) << s.error().Message();
    ASSERT_TRUE(s->Archive.Reports.contains(c.report));
    const ArchivedDocument& report = s->Archive.Reports.at(c.report);
    auto values = valuesByTag(report);
    auto text = [&](std::uint16_t tag) { return platform::DecodeCP866(values[tag]); };

    std::set<std::uint16_t> got;
    for (const auto& [tag, data] : values) got.insert(tag);
    EXPECT_EQ(got, c.tags);
    for (const auto& [tag, data] : c.values) EXPECT_EQ(values[tag], data) << tag;
    for (std::uint16_t tag : {1209, 1189, 1190}) EXPECT_EQ(values[tag], Bytes{c.version}) << tag;
    EXPECT_EQ(values[1040], le(c.fd, 4));

    // The drive's number; the INNs padded to 12, the registration number to 20 characters.
    EXPECT_EQ(text(1041), s->Number);
    EXPECT_EQ(text(1013), "12345678901234567890");
    const std::string inn = text(1018);
    EXPECT_TRUE(innValid(inn)) << inn;
    EXPECT_TRUE(innValid(text(1203))) << text(1203);
    EXPECT_TRUE(innValid(text(1017))) << text(1017);
    EXPECT_EQ(text(1017).size(), 12u);
    if (withoutTrailingBlanks(inn).size() == 10) {
      EXPECT_EQ(inn, withoutTrailingBlanks(inn) + "  ");
    }
    EXPECT_EQ(inn.size(), 12u);
    const std::string rn = text(1037);
    ASSERT_EQ(rn.size(), 20u) << "[" << rn << "]";
    EXPECT_EQ(rn.substr(16), "    ");
    EXPECT_EQ(rn.substr(0, 16).find_first_not_of("0123456789"), std::string::npos) << rn;
    EXPECT_EQ(rn.substr(10, 6), registrationCheckDigits(rn, inn, text(1013)));

    // The opening answer: the type when the scenario gives one, no data otherwise.
    EXPECT_EQ(report.TypeGiven, c.type.has_value());
    Drive drive(*s);
    auto open = drive.Respond(Bytes{0x44, c.report, 0xFF, 0xFF});
    EXPECT_EQ(open.Code, 0);
    EXPECT_EQ(open.Data, c.type ? le(*c.type, 2) : Bytes{});

    // Reports come in order of date and document number, none after the drive's last document,
    // and the expiry record counts them all.
    EXPECT_EQ(s->Expiry.Reports, s->Archive.Reports.rbegin()->first);
    EXPECT_LE(c.fd, s->Status.LastFD);
    if (s->Archive.Reports.contains(c.report + 1)) {
      auto next = valuesByTag(s->Archive.Reports.at(c.report + 1));
      EXPECT_GT(littleEndian(next[1040]), littleEndian(values[1040]));
      EXPECT_GT(littleEndian(next[1012]), littleEndian(values[1012]));
    }
  }
}

// The drive's totals of the 1.2 re-registration: nested values that fill their containers
// exactly, each container holding the kinds of values the totals are made of.
TEST(ShippedScenarioTest, DriveTotalsInTheReregistration) {
  auto s = loadShipped("ffd12.json");
  ASSERT_TRUE(s.has_value()) << s.error().Message();
  ASSERT_TRUE(s->Archive.Reports.contains(2));
  auto values = valuesByTag(s->Archive.Reports.at(2));
  ASSERT_TRUE(values.contains(1157));
  auto totals = splitTLVs(values[1157]);
  ASSERT_TRUE(totals.has_value());
  ASSERT_FALSE(totals->empty());

  // The totals' members and, for the operation counters, theirs: counters are uint32, sums
  // VLN money of at most 8 bytes.
  const std::set<std::uint16_t> counters{1134, 1135, 1144};
  const std::set<std::uint16_t> sums{1136, 1138, 1201, 1183};
  const std::set<std::uint16_t> operations{1129, 1130, 1131, 1132};
  for (const auto& [tag, data] : *totals) {
    SCOPED_TRACE(tag);
    if (tag == 1134) {
      EXPECT_EQ(data.size(), 4u);
      continue;
    }
    ASSERT_TRUE(operations.contains(tag) || tag == 1133);
    auto members = splitTLVs(data);
    ASSERT_TRUE(members.has_value());
    ASSERT_FALSE(members->empty());
    for (const auto& [member, value] : *members) {
      SCOPED_TRACE(member);
      if (counters.contains(member)) {
        EXPECT_EQ(value.size(), 4u);
      } else {
        EXPECT_TRUE(operations.contains(tag) && sums.contains(member));
        EXPECT_GE(value.size(), 1u);
        EXPECT_LE(value.size(), 8u);
      }
    }
  }
}

}  // namespace
}  // namespace fnsim
