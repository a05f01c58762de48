#include "fnsim/scenario.h"
#include "support/build_paths.h"

#include <gtest/gtest.h>

#include <string>

namespace fnsim {
namespace {

// Numbers are given in several forms on purpose: plain, as "0x.." text and, for the keys of
// answer_codes, as decimal text.
TEST(ScenarioTest, ReadsEveryKey) {
  auto s = ParseScenario(R"({
    "number": "9960440300123456",
    "status": {"phase": 1, "current_doc": 2, "doc_data": 3, "session_state": 1, "flags": 8,
               "last_doc_datetime": {"year": 2024, "month": 5, "day": 17, "hour": 9, "minute": 3},
               "number": "0000000000000042", "last_fd": 4294967295},
    "expiry": {"year": 26, "month": 12, "day": 31, "max_reports": 30, "reports": 4},
    "answer_codes": {"0x32": 2, "49": "0x81"},
    "answer_delay_ms": 15,
    "faults": [
      {"kind": "silence", "command": "0x30", "at": 1, "repeat": true},
      {"kind": "stray", "at": 2, "byte": 6, "strays": 2},
      {"kind": "short", "command": 49, "at": 3, "count": 2, "bytes": 10},
      {"kind": "bad_crc", "at": 4, "crc": 4660},
      {"kind": "code", "at": 5, "code": "0x88"},
      {"kind": "length", "at": 6, "length": 2000},
      {"kind": "truncated", "at": 7},
      {"kind": "delay", "at": 8, "ms": 250},
      {"kind": "raw", "at": 9, "hex": "04 00 00 0F1D"},
      {"kind": "code_only", "at": 10},
      {"kind": "empty", "at": 11}
    ]
  })");
  ASSERT_TRUE(s.has_value()) << s.error().Message();
  EXPECT_EQ(s->Number, "9960440300123456");
  EXPECT_EQ(s->Status.Phase, 1);
  EXPECT_EQ(s->Status.CurDoc, 2);
  EXPECT_EQ(s->Status.DocData, 3);
  EXPECT_EQ(s->Status.SessionState, 1);
  EXPECT_EQ(s->Status.Flags, 8);
  // Years are stored as an offset from 2000, so 2024 becomes 24; the expiry below gives 26
  // directly and keeps it.
  EXPECT_EQ(s->Status.LastDocDateTime.Year, 24);
  EXPECT_EQ(s->Status.LastDocDateTime.Month, 5);
  EXPECT_EQ(s->Status.LastDocDateTime.Day, 17);
  EXPECT_EQ(s->Status.LastDocDateTime.Hour, 9);
  EXPECT_EQ(s->Status.LastDocDateTime.Min, 3);
  // The status has a number of its own, separate from the drive's number above.
  EXPECT_EQ(s->Status.NumberFN, "0000000000000042");
  // The largest value of 32 unsigned bits has to survive without turning negative or being cut.
  EXPECT_EQ(s->Status.LastFD, 4294967295u);
  EXPECT_EQ(s->Expiry.Year, 26);
  EXPECT_EQ(s->Expiry.Month, 12);
  EXPECT_EQ(s->Expiry.Day, 31);
  EXPECT_EQ(s->Expiry.MaxReports, 30);
  EXPECT_EQ(s->Expiry.Reports, 4);
  // The key "49" is decimal and equals 0x31, while "0x32" is hexadecimal; both end up as plain
  // byte keys.
  EXPECT_EQ(s->AnswerCodes, (std::map<std::uint8_t, std::uint8_t>{{0x32, 2}, {0x31, 0x81}}));
  EXPECT_EQ(s->AnswerDelay, std::chrono::milliseconds(15));

  ASSERT_EQ(s->Faults.size(), 11u);
  const auto& f = s->Faults;
  EXPECT_EQ(f[0].Kind, FaultKind::Silence);
  EXPECT_EQ(f[0].Command, std::optional<std::uint8_t>(0x30));
  // "repeat": true has no field of its own here: it is stored as the count kForever.
  EXPECT_EQ(f[0].Count, kForever);
  EXPECT_EQ(f[1].Kind, FaultKind::Stray);
  // Without "command" the fault is not tied to one request type.
  EXPECT_EQ(f[1].Command, std::nullopt);
  EXPECT_EQ(f[1].Byte, 6);
  // "strays" and "count" are independent: two strays are asked for, yet the fault still hits a
  // single request, the default.
  EXPECT_EQ(f[1].Strays, 2u);
  EXPECT_EQ(f[1].Count, 1u);
  EXPECT_EQ(f[2].Command, std::optional<std::uint8_t>(0x31));
  EXPECT_EQ(f[2].Bytes, 10u);
  EXPECT_EQ(f[2].Count, 2u);
  // 4660 is 0x1234.
  EXPECT_EQ(f[3].Crc, std::optional<std::uint16_t>(0x1234));
  EXPECT_EQ(f[4].Code, 0x88);
  EXPECT_EQ(f[5].Length, 2000);
  EXPECT_EQ(f[6].Bytes, 3u);  // start byte and length field
  EXPECT_EQ(f[7].Delay, std::chrono::milliseconds(250));
  // Spaces between hex pairs are optional, as in "0F1D".
  EXPECT_EQ(f[8].RawBytes, (std::vector<std::uint8_t>{0x04, 0x00, 0x00, 0x0F, 0x1D}));
  EXPECT_EQ(f[9].Kind, FaultKind::CodeOnly);
  EXPECT_EQ(f[10].Kind, FaultKind::Empty);
}

// Every key may be left out; a missing one takes its default, and none is reported as an error.
TEST(ScenarioTest, EmptyObjectIsAFiscalDriveWithDefaults) {
  auto s = ParseScenario("{}");
  ASSERT_TRUE(s.has_value()) << s.error().Message();
  EXPECT_EQ(s->Number.size(), 16u);
  EXPECT_EQ(s->Status.Phase, 3);
  EXPECT_EQ(s->Status.NumberFN, "");
  EXPECT_EQ(s->Expiry.Reports, 1);
  EXPECT_TRUE(s->Faults.empty());
  EXPECT_TRUE(s->AnswerCodes.empty());
}

// A fault hits requests n from At up to, but not including, At + Count. With At 2 and Count 3
// these are 2, 3 and 4, and request 5 passes. With kForever there is no upper end, which n = 1000
// stands for.
TEST(ScenarioTest, FaultHitsItsCountedRequests) {
  Fault once;
  once.At = 2;
  Fault three;
  three.At = 2;
  three.Count = 3;
  Fault always;
  always.At = 2;
  always.Count = kForever;
  struct Case {
    std::size_t n;
    bool once, three, always;
  };
  for (auto c :
       {Case{1, false, false, false}, Case{2, true, true, true}, Case{3, false, true, true},
        Case{4, false, true, true}, Case{5, false, false, true}, Case{1000, false, false, true}}) {
    SCOPED_TRACE(c.n);
    EXPECT_EQ(once.Hits(c.n), c.once);
    EXPECT_EQ(three.Hits(c.n), c.three);
    EXPECT_EQ(always.Hits(c.n), c.always);
  }
}

// Each message gives the path to the value, such as faults[0].at, and then the rule it broke.
// Changing a wording in the parser means changing it here too.
TEST(ScenarioTest, RefusesWhatItCannotUse) {
  struct Case {
    std::string json;
    std::string message;
  };
  // Several cases sit one step outside a limit: 256 and -1 for a byte, 4294967296 for 32 bits, 0
  // for a request count that starts at 1. A setting that belongs to another fault kind is refused
  // rather than ignored, and so is giving both "repeat" and "count".
  const Case cases[] = {
      {"[1]", "scenario: top level: must be an object"},
      {"{\"numbr\": \"1\"}", "scenario: numbr: unknown key"},
      {R"({"number": "12345"})", "scenario: number: must be 16 characters, has 5"},
      {R"({"number": 12})", "scenario: number: must be a text of 16 characters"},
      {R"({"status": {"phase": 256}})",
       "scenario: status.phase: must be a whole number from 0 to 255"},
      {R"({"status": {"phase": -1}})",
       "scenario: status.phase: must be a whole number from 0 to 255"},
      {R"({"status": {"turn": 1}})", "scenario: status.turn: unknown key"},
      {R"({"status": {"last_fd": 4294967296}})",
       "scenario: status.last_fd: must be a whole number from 0 to 4294967295"},
      {R"({"expiry": {"year": 1999}})",
       "scenario: expiry.year: must be a year 2000..2255 or years since 2000 (0..255)"},
      {R"({"answer_codes": {"0x3G": 1}})",
       "scenario: answer_codes key 0x3G: \"0x3G\" is not a byte (0..255 or 0x00..0xFF)"},
      {R"({"faults": {}})", "scenario: faults: must be a list"},
      {R"({"faults": [{"at": 1}]})", "scenario: faults[0]: missing \"kind\""},
      {R"({"faults": [{"kind": "silence"}]})",
       "scenario: faults[0]: missing \"at\" (the 1-based request it hits)"},
      {R"({"faults": [{"kind": "silence", "at": 0}]})",
       "scenario: faults[0].at: requests are counted from 1"},
      {R"({"faults": [{"kind": "mute", "at": 1}]})",
       "scenario: faults[0].kind: unknown fault kind \"mute\""},
      {R"({"faults": [{"kind": "stray", "at": 1}]})",
       "scenario: faults[0]: fault kind \"stray\" needs \"byte\""},
      {R"({"faults": [{"kind": "short", "at": 1, "byte": 6, "bytes": 2}]})",
       "scenario: faults[0].byte: not a setting of fault kind \"short\""},
      {R"({"faults": [{"kind": "silence", "at": 1, "count": 2, "repeat": true}]})",
       "scenario: faults[0].repeat: give either \"repeat\" or \"count\""},
      {R"({"faults": [{"kind": "raw", "at": 1, "hex": "04 0"}]})",
       "scenario: faults[0].hex: \"04 0\" has an odd number of hex digits"},
      {R"({"faults": [{"kind": "silence", "at": 1, "command": 300}]})",
       "scenario: faults[0].command: must be a whole number from 0 to 255"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    auto s = ParseScenario(c.json);
    // The assertion must come first, because error() may be read only when there is no value.
    ASSERT_FALSE(s.has_value());
    EXPECT_EQ(s.error().Message(), c.message);
  }
}

TEST(ScenarioTest, BrokenJsonAndMissingFile) {
  auto broken = ParseScenario("{\"number\": ");
  ASSERT_FALSE(broken.has_value());
  EXPECT_TRUE(broken.error().Message().starts_with("scenario: not valid JSON: "))
      << broken.error().Message();

  auto deep =
      ParseScenario(R"({"faults": )" + std::string(100000, '[') + std::string(100000, ']') + "}");
  ASSERT_FALSE(deep.has_value());
  EXPECT_EQ(deep.error().Message(), "scenario: not valid JSON: JSON nested deeper than 128 levels");

  auto missing = LoadScenario("/nonexistent/drive.json");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().Message(), "scenario: cannot open /nonexistent/drive.json");
}

// Loads the real scenario files, so a change to the accepted keys that breaks them shows up here.
TEST(ScenarioTest, ShippedScenariosLoad) {
  auto demo = LoadScenario(testsupport::FromExecutable(FNSIM_SCENARIO_DIR) + "/demo.json");
  ASSERT_TRUE(demo.has_value()) << demo.error().Message();
  EXPECT_EQ(demo->Status.Phase, 3);
  EXPECT_EQ(demo->Expiry.Reports, 1);
  // npos means that no character other than a digit was found.
  EXPECT_EQ(demo->Number.find_first_not_of("0123456789"), std::string::npos);
  EXPECT_TRUE(demo->Faults.empty());

  auto phase1 = LoadScenario(testsupport::FromExecutable(FNSIM_SCENARIO_DIR) + "/phase1.json");
  ASSERT_TRUE(phase1.has_value()) << phase1.error().Message();
  EXPECT_EQ(phase1->Status.Phase, 1);
}

}  // namespace
}  // namespace fnsim
