// The simulated drive's archive: scenario values, the archive commands, document data, and the
// shipped demo drive's registration report.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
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
      {R"({"archive": {"reports": {"1": {}}}})",
       "scenario: archive.reports.1: must be a list of TLV values"},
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
                        "3": []},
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

// The shipped demo drive holds registration report 1 with every value a registration report of
// format 1.05 carries, each once, with consistent identifiers.
TEST(DemoScenarioTest, RegistrationReportIsComplete) {
  auto demo = LoadScenario(testsupport::FromExecutable(FNSIM_SCENARIO_DIR) + "/demo.json");
  ASSERT_TRUE(demo.has_value()) << demo.error().Message();
  ASSERT_EQ(demo->Expiry.Reports, 1);
  ASSERT_TRUE(demo->Archive.Reports.contains(1));

  std::map<std::uint16_t, Bytes> values;
  for (const auto& tlv : demo->Archive.Reports.at(1).Tlvs) {
    ASSERT_GE(tlv.size(), 4u);
    std::uint16_t tag = tlv[0] | (tlv[1] << 8);
    std::uint16_t len = tlv[2] | (tlv[3] << 8);
    EXPECT_EQ(len, tlv.size() - 4) << tag;
    EXPECT_TRUE(values.emplace(tag, Bytes(tlv.begin() + 4, tlv.end())).second)
        << "tag " << tag << " twice";
  }
  // The registration report's children, without the document name 1000 (never stored).
  const std::set<std::uint16_t> expected{1012, 1209, 1048, 1009, 1021, 1203, 1018, 1062, 1187,
                                         1002, 1221, 1110, 1056, 1001, 1057, 1036, 1108, 1207,
                                         1109, 1193, 1126, 1046, 1017, 1060, 1117, 1188, 1189,
                                         1190, 1213, 1013, 1037, 1040, 1041, 1077};
  std::set<std::uint16_t> got;
  for (const auto& [tag, data] : values) got.insert(tag);
  EXPECT_EQ(got, expected);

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
  // The drive number is the drive's own; the fixed-width INNs are padded to 12 characters.
  EXPECT_EQ(text(1041), demo->Number);
  EXPECT_EQ(text(1018).size(), 12u);
  EXPECT_EQ(text(1017).size(), 12u);
  EXPECT_EQ(text(1037).size(), 16u);

  // Control digits of the INNs, computed independently of the scenario.
  auto innValid = [](std::string inn) {
    inn.erase(inn.find_last_not_of(' ') + 1);
    auto check = [&inn](std::initializer_list<int> weights) {
      int sum = 0, i = 0;
      for (int w : weights) sum += (inn[i++] - '0') * w;
      return sum % 11 % 10;
    };
    if (inn.size() == 10) return check({2, 4, 10, 3, 5, 9, 4, 6, 8}) == inn[9] - '0';
    if (inn.size() != 12) return false;
    return check({7, 2, 4, 10, 3, 5, 9, 4, 6, 8}) == inn[10] - '0' &&
           check({3, 7, 2, 4, 10, 3, 5, 9, 4, 6, 8}) == inn[11] - '0';
  };
  EXPECT_TRUE(innValid(text(1018))) << text(1018);
  EXPECT_TRUE(innValid(text(1017))) << text(1017);
  EXPECT_TRUE(innValid(text(1203))) << text(1203);

  // The registration number's last six digits: CRC-16 of its first ten, the user's INN
  // zero-padded to 12 and the register's serial number.
  std::string inn = text(1018);
  inn.erase(inn.find_last_not_of(' ') + 1);
  const std::string rn = text(1037);
  std::string input = rn.substr(0, 10) + std::string(12 - inn.size(), '0') + inn + text(1013);
  auto crc = fiscal_store::transport::Crc16(std::span<const std::uint8_t>(
      reinterpret_cast<const std::uint8_t*>(input.data()), input.size()));
  EXPECT_EQ(rn.substr(10), fmt::format("{:06d}", crc));
}

}  // namespace
}  // namespace fnsim
