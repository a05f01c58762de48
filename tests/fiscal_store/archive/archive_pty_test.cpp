// Reading the archive of the simulated drive over a pseudo-terminal: the real connection, the
// real framing, the drive's power line as a FIFO (power-cycles take no time).

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "fiscal_store/archive.h"
#include "fiscal_store/transport/transport.h"
#include "fnsim/simulator.h"
#include "platform/log.h"
#include "support/build_paths.h"
#include "support/simulated_drive.h"

namespace fiscal_store {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

// Report 3 holds five values and report 4 none. The fiscal document has number 258, which is
// 0x0102, so two different bytes show the byte order in its request. The text has to end with the
// root object's brace, because Start puts the faults in front of it.
constexpr const char* kArchive = R"({
  "number": "9960440300123456",
  "archive": {
    "reports": {
      "3": [{"tag": 1012, "unixtime": "2024-03-12 10:15"},
            {"tag": 1048, "string": "ООО \"Ромашка\""},
            {"tag": 1056, "byte": 1},
            {"tag": 1040, "uint32": 5},
            {"tag": 1077, "bytes": "31 04 AD 96 DE 4E"}],
      "4": []
    },
    "documents": {
      "258": {"type": 3, "tlvs": [
        {"tag": 1054, "byte": 1},
        {"tag": 1020, "vln": 12345},
        {"tag": 1059, "stlv": [{"tag": 1030, "string": "Хлеб"}, {"tag": 1079, "vln": 4500},
                               {"tag": 1023, "fvln": "1.000"}]}]}
    }
  },
  "refused_tags": [1008]
})";

// The tests call the reader's free functions while the simulated drive answers at the other end.
// Start has to come first: until then there is no drive and sim_ is null. What the reader returns
// is compared with the parsed scenario, and what it sent with the simulator's record of requests.
class ArchivePtyTest : public testing::Test {
 protected:
  // Starts the drive of `scenarioJson` and connects the register's side to it.
  void Start(const std::string& scenarioJson, const std::string& faults = "") {
    std::string json = scenarioJson;
    // The last brace closes the root object, so the faults become one more member of it.
    if (!faults.empty()) json.insert(json.rfind('}'), ", \"faults\": " + faults);
    auto scenario = fnsim::ParseScenario(json);
    ASSERT_TRUE(scenario.has_value()) << scenario.error().Message();
    // A copy is kept before the parsed scenario is moved into the drive, because the tests take
    // their expected values from it.
    scenario_ = *scenario;
    drive_ = std::make_unique<testsupport::SimulatedDrive>();
    auto started = drive_->Start(std::move(*scenario));
    ASSERT_TRUE(started.has_value()) << started.error().Message();
    sim_ = &drive_->Sim();
  }

  // The values of an archived document of the scenario as the reader should give them.
  static std::vector<std::pair<std::uint16_t, Bytes>> valuesOf(const fnsim::ArchivedDocument& d) {
    std::vector<std::pair<std::uint16_t, Bytes>> out;
    for (const auto& tlv : d.Tlvs) {
      // A raw value is two bytes of tag, low byte first, two bytes of length, then the data: 18 04
      // gives 0x18 | 0x04 << 8 = 1048. The length is skipped here.
      out.emplace_back(tlv[0] | (tlv[1] << 8), Bytes(tlv.begin() + 4, tlv.end()));
    }
    return out;
  }
  static std::vector<std::pair<std::uint16_t, Bytes>> valuesOf(const ArchiveDocument& d) {
    std::vector<std::pair<std::uint16_t, Bytes>> out;
    for (const auto& tlv : d.Tlvs) {
      // Len comes from the value's header and Data is what arrived, so the two are compared before
      // the length is dropped. This is EXPECT because gtest's ASSERT macros need a function that
      // returns void.
      EXPECT_EQ(tlv.Len, tlv.Data.size()) << tlv.Tag;
      out.emplace_back(tlv.Tag, tlv.Data);
    }
    return out;
  }

  fnsim::Scenario scenario_;
  std::unique_ptr<testsupport::SimulatedDrive> drive_;
  // Points into drive_, which owns the simulator.
  fnsim::Simulator* sim_ = nullptr;
};

TEST_F(ArchivePtyTest, RegistrationReport) {
  Start(kArchive);
  auto r = GetDocumentFromArchive(drive_->Line(), 3, true);
  ASSERT_EQ(r.code, NoError);
  ASSERT_TRUE(r.value.has_value());
  EXPECT_EQ(r.value->DocType, 1);
  EXPECT_EQ(valuesOf(*r.value), valuesOf(scenario_.Archive.Reports.at(3)));
  ASSERT_EQ(r.value->Tlvs.size(), 5u);
  EXPECT_EQ(r.value->Tlvs[1].Tag, 1048);
  EXPECT_EQ(r.value->Tlvs[1].Data,
            (Bytes{0x8E, 0x8E, 0x8E, 0x20, 0x22, 0x90, 0xAE, 0xAC, 0xA0, 0xE8, 0xAA, 0xA0, 0x22}));
  // 44 03 FF FF, then 47 for each of the five values and once more for the end.
  std::vector<Bytes> expected{{0x44, 0x03, 0xFF, 0xFF}};
  expected.insert(expected.end(), 6, Bytes{0x47});
  EXPECT_EQ(sim_->Requests(), expected);
}

TEST_F(ArchivePtyTest, FiscalDocument) {
  Start(kArchive);
  auto r = GetDocumentFromArchive(drive_->Line(), 258, false);
  ASSERT_EQ(r.code, NoError);
  ASSERT_TRUE(r.value.has_value());
  EXPECT_EQ(r.value->DocType, 3);
  EXPECT_EQ(valuesOf(*r.value), valuesOf(scenario_.Archive.Documents.at(258)));
  std::vector<Bytes> expected{{0x45, 0x02, 0x01, 0x00, 0x00}};
  expected.insert(expected.end(), 4, Bytes{0x46});
  EXPECT_EQ(sim_->Requests(), expected);
}

TEST_F(ArchivePtyTest, DocumentsTheDriveClosesAtOnceOrLacks) {
  Start(kArchive);
  auto closed = GetDocumentFromArchive(drive_->Line(), 4, true);
  EXPECT_EQ(closed.code, NoError);
  ASSERT_TRUE(closed.value.has_value());
  EXPECT_TRUE(closed.value->Tlvs.empty());

  auto missing = GetDocumentFromArchive(drive_->Line(), 9, true);
  EXPECT_EQ(missing.code, NoData);
  EXPECT_FALSE(missing.value.has_value());

  // Report 259 is asked for as report 3 (its low byte).
  auto wrapped = GetDocumentFromArchive(drive_->Line(), 259, true);
  EXPECT_EQ(wrapped.code, NoError);
  ASSERT_TRUE(wrapped.value.has_value());
  EXPECT_EQ(wrapped.value->Tlvs.size(), 5u);

  auto missingDoc = GetDocumentFromArchive(drive_->Line(), 257, false);
  EXPECT_EQ(missingDoc.code, NoData);

  auto requests = sim_->Requests();
  ASSERT_GE(requests.size(), 4u);
  EXPECT_EQ(requests[0], (Bytes{0x44, 0x04, 0xFF, 0xFF}));
  EXPECT_EQ(requests[1], Bytes{0x47});
  EXPECT_EQ(requests[2], (Bytes{0x44, 0x09, 0xFF, 0xFF}));
  EXPECT_EQ(requests[3], (Bytes{0x44, 0x03, 0xFF, 0xFF}));
  EXPECT_EQ(requests.back(), (Bytes{0x45, 0x01, 0x01, 0x00, 0x00}));
}

// A broken answer in the middle of the report: the reader drops what it had, the connection
// power-cycles the drive (which forgets the open report), and a new read starts afresh.
TEST_F(ArchivePtyTest, FaultInTheMiddleDiscardsThePartialDocument) {
  Start(kArchive, R"([{"kind": "bad_crc", "command": "0x47", "at": 3}])");
  platform::log::Capture log;
  auto broken = GetDocumentFromArchive(drive_->Line(), 3, true);
  EXPECT_EQ(broken.code, GetFromArchiveError);
  EXPECT_FALSE(broken.value.has_value());
  EXPECT_TRUE(log.Contains("debug Transport error: CRC error\n")) << log.Text();
  ASSERT_TRUE(sim_->WaitForPowerEvents(2, 5s));
  EXPECT_EQ(sim_->PowerEvents(), (std::vector<char>{'1', '0'}));

  auto again = GetDocumentFromArchive(drive_->Line(), 3, true);
  ASSERT_EQ(again.code, NoError);
  ASSERT_TRUE(again.value.has_value());
  EXPECT_EQ(valuesOf(*again.value), valuesOf(scenario_.Archive.Reports.at(3)));
  std::vector<Bytes> expected{
      {0x44, 0x03, 0xFF, 0xFF}, {0x47}, {0x47}, {0x47}, {0x44, 0x03, 0xFF, 0xFF}};
  expected.insert(expected.end(), 6, Bytes{0x47});
  EXPECT_EQ(sim_->Requests(), expected);
}

TEST_F(ArchivePtyTest, DocumentDataAndItsRefusal) {
  Start(kArchive);
  STLV accepted(3);
  accepted.Append(TLVString(1048, "ООО \"Ромашка\"", 256), TLVByte(1055, 2));
  auto ok = DocumentDataSTLV(drive_->Line(), accepted);
  ASSERT_TRUE(ok.has_value()) << ok.error().Message();
  EXPECT_EQ(*ok, NoError);

  platform::log::Capture log;
  STLV refused(3);
  refused.Append(TLVUint32(1040, 7), TLVString(1008, "buyer@example.ru", 64), TLVByte(1055, 2));
  auto no = DocumentDataSTLV(drive_->Line(), refused);
  ASSERT_TRUE(no.has_value()) << no.error().Message();
  EXPECT_EQ(*no, TagNotAllowed);
  EXPECT_TRUE(log.Contains("error Not allowed TagId: 1008\n")) << log.Text();

  auto requests = sim_->Requests();
  ASSERT_EQ(requests.size(), 4u);  // the member after the refused one is not sent
  Bytes first{0x07};
  auto wire = TLVString(1048, "ООО \"Ромашка\"", 256).ToByteArray();
  first.insert(first.end(), wire.begin(), wire.end());
  EXPECT_EQ(requests[0], first);
  EXPECT_EQ(requests[1], (Bytes{0x07, 0x1F, 0x04, 0x01, 0x00, 0x02}));
  EXPECT_EQ(requests[2], (Bytes{0x07, 0x10, 0x04, 0x04, 0x00, 0x07, 0x00, 0x00, 0x00}));
  EXPECT_EQ(Bytes(requests[3].begin(), requests[3].begin() + 3), (Bytes{0x07, 0xF0, 0x03}));
}

TEST_F(ArchivePtyTest, RefusalWithoutTheTagNumber) {
  Start(kArchive, R"([{"kind": "code_only", "command": "0x07", "at": 1}])");
  platform::log::Capture log;
  STLV refused(3);
  refused.Append(TLVString(1008, "buyer@example.ru", 64));
  auto no = DocumentDataSTLV(drive_->Line(), refused);
  ASSERT_TRUE(no.has_value()) << no.error().Message();
  EXPECT_EQ(*no, TagNotAllowed);
  EXPECT_TRUE(
      log.Contains("error Not allowed TagId: unknown, the answer has no tag number: "
                   "[01 00 0B]\n"))
      << log.Text();
}

// The shipped demo drive's registration report comes through whole.
TEST_F(ArchivePtyTest, DemoRegistrationReport) {
  auto demo = fnsim::LoadScenario(testsupport::FromExecutable(FNSIM_SCENARIO_DIR) + "/demo.json");
  ASSERT_TRUE(demo.has_value()) << demo.error().Message();
  std::ifstream in(testsupport::FromExecutable(FNSIM_SCENARIO_DIR) + "/demo.json");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Start(text);
  auto r = GetDocumentFromArchive(drive_->Line(), demo->Expiry.Reports, true);
  ASSERT_EQ(r.code, NoError);
  ASSERT_TRUE(r.value.has_value());
  EXPECT_EQ(r.value->Tlvs.size(), 34u);
  EXPECT_EQ(valuesOf(*r.value), valuesOf(demo->Archive.Reports.at(1)));
}

}  // namespace
}  // namespace fiscal_store
