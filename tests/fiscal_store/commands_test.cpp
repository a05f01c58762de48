#include "fiscal_store/commands.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <deque>
#include <limits>
#include <optional>
#include <string>

#include "fiscal_store/transport/power.h"
#include "fiscal_store/transport/transport.h"
#include "platform/json_decode.h"
#include "platform/log.h"
#include "support/scoped_zone.h"
#include "support/scripted_transport.h"

namespace fiscal_store {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

using testsupport::ScriptedTransport;

// Two length bytes, low byte first, go ahead of the message: a lone code 0x02 is logged as [01 00
// 02]. An answer without even a code is given as raw bytes instead.
Bytes response(const Bytes& message) { return testsupport::Response(message); }

// The answer of a status read that got one; a failure or a missing answer fails the test.
std::optional<Answer<StatusRespone>> answered(const platform::Result<Answer<StatusRespone>>& r) {
  if (!r) {
    ADD_FAILURE() << r.error().Message();
    return std::nullopt;
  }
  return *r;
}

// Builds a full status payload of 31 bytes: 11 for code, state and date, 16 number digits, then
// the last document number, low byte first: 0x2A + 0x01 * 256 = 298.
Bytes statusMessage(std::uint8_t code, std::uint8_t phase) {
  Bytes m{code, phase, 1, 2, 0, 0x1F, 24, 5, 17, 9, 3};
  const std::string number = "9960440300123456";
  m.insert(m.end(), number.begin(), number.end());
  m.insert(m.end(), {0x2A, 0x01, 0x00, 0x00});  // last FD 298
  return m;
}

class CommandsTest : public testing::Test {
 protected:
  void SetUp() override {
    transport::PowerSettings s;
    s.controlFile = "/dev/null";
    s.sleep = [this](std::chrono::milliseconds) { ++pauses_; };
    transport::SetPowerSettings(s);
  }
  void TearDown() override {
    SetLastFDGauge(nullptr);
    transport::SetPowerSettings({});
  }
  std::shared_ptr<ScriptedTransport> drive_ = std::make_shared<ScriptedTransport>();
  int pauses_ = 0;
  platform::log::Capture capture_;
};

TEST_F(CommandsTest, StatusInFiscalPhase) {
  drive_->steps.push_back({response(statusMessage(0x00, 3)), {}});
  auto r = answered(GetStatus(*drive_, 10s, 3));
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->code, NoError);
  EXPECT_EQ(r->value.Phase, 3);
  EXPECT_EQ(r->value.CurDoc, 1);
  EXPECT_EQ(r->value.DocData, 2);
  EXPECT_EQ(r->value.Flags, 0x1F);
  EXPECT_EQ(r->value.NumberFN, "9960440300123456");
  EXPECT_EQ(r->value.LastFD, 298u);
  EXPECT_EQ(drive_->requests, (std::vector<Bytes>{{0x30}}));
  EXPECT_EQ(drive_->timeouts, (std::vector<std::chrono::nanoseconds>{10s}));
}

TEST_F(CommandsTest, StatusWithAnErrorCodeAndFullRecord) {
  drive_->steps.push_back({response(statusMessage(0x02, 1)), {}});
  auto r = answered(GetStatus(*drive_, 10s, 3));
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->code, WrongState);
  EXPECT_EQ(r->value.Phase, 1);
  EXPECT_EQ(pauses_, 0);
}

TEST_F(CommandsTest, StatusWithTheCodeAloneResetsAndGivesEOF) {
  drive_->steps.push_back({response({0x02}), {}});
  auto r = GetStatus(*drive_, 10s, 3);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().Message(), "EOF");
  EXPECT_EQ(pauses_, 2);  // off and on
  EXPECT_TRUE(capture_.Contains("error Get status EOF. Result: [01 00 02]"));
  EXPECT_EQ(drive_->requests.size(), 1u);
}

TEST_F(CommandsTest, ShortStatusGivesUnexpectedEOFWithoutReset) {
  auto m = statusMessage(0x00, 3);
  m.resize(20);
  drive_->steps.push_back({response(m), {}});
  auto r = GetStatus(*drive_, 10s, 3);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().Message(), "unexpected EOF");
  EXPECT_EQ(pauses_, 0);
}

TEST_F(CommandsTest, StatusRetriesFailedExchanges) {
  drive_->steps.push_back({{}, "Timeout"});
  drive_->steps.push_back({{}, "CRC error"});
  drive_->steps.push_back({response(statusMessage(0x00, 3)), {}});
  auto r = answered(GetStatus(*drive_, 10s, 3));
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(drive_->requests.size(), 3u);

  drive_->requests.clear();
  auto silent = GetStatus(*drive_, 10s, 3);
  ASSERT_FALSE(silent.has_value());
  EXPECT_EQ(silent.error().Message(), "Timeout");
  EXPECT_EQ(drive_->requests.size(), 3u);
}

TEST_F(CommandsTest, StatusWithoutAttemptsSendsNothingAndSaysSo) {
  for (int retryCount : {0, -1, std::numeric_limits<int>::min()}) {
    SCOPED_TRACE(retryCount);
    auto r = GetStatus(*drive_, 10s, retryCount);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().Message(), "no status attempts");
  }
  EXPECT_TRUE(drive_->requests.empty());
}

// Records what the status reads report as the last fiscal document.
struct RecordingGauge : LastFDGauge {
  void Set(std::uint32_t lastFD) override { values.push_back(lastFD); }
  std::vector<std::uint32_t> values;
};

TEST_F(CommandsTest, StatusWithCodeZeroSetsTheInstalledLastFDGauge) {
  auto gauge = std::make_shared<RecordingGauge>();
  SetLastFDGauge(gauge);
  drive_->steps.push_back({response(statusMessage(0x00, 3)), {}});
  // A status with an error code, or none at all, says nothing about the last document.
  drive_->steps.push_back({response(statusMessage(0x02, 3)), {}});
  drive_->steps.push_back({response({0x00}), {}});
  drive_->steps.push_back({{}, "Timeout"});
  auto last = statusMessage(0x00, 3);
  last[last.size() - 4] = 0x2B;  // last FD 299
  drive_->steps.push_back({response(last), {}});
  for (int i = 0; i < 5; ++i) (void)GetStatus(*drive_, 10s, 1);
  EXPECT_EQ(gauge->values, (std::vector<std::uint32_t>{298, 299}));

  SetLastFDGauge(nullptr);
  drive_->steps.push_back({response(statusMessage(0x00, 3)), {}});
  ASSERT_TRUE(answered(GetStatus(*drive_, 10s, 1)).has_value());
  EXPECT_EQ(gauge->values.size(), 2u);
}

TEST_F(CommandsTest, FactoryNumber) {
  Bytes m{0x00};
  const std::string number = "9960440300123456";
  m.insert(m.end(), number.begin(), number.end());
  drive_->steps.push_back({response(m), {}});
  auto r = GetFNNumber(*drive_);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->value, number);
  EXPECT_EQ(r->code, NoError);
  EXPECT_EQ(drive_->requests, (std::vector<Bytes>{{0x31}}));
  EXPECT_EQ(drive_->timeouts, (std::vector<std::chrono::nanoseconds>{0s}));
}

TEST_F(CommandsTest, FactoryNumberEdgeAnswers) {
  struct Case {
    Bytes response;
    std::string error;   // expected error text, or empty
    FDError code;        // expected answer code when no error
    std::string number;  // expected number when no error
  };
  const std::vector<Case> cases = {
      {response({0x00, '1', '2'}), "unexpected EOF", NoError, ""},
      // The code alone: no number, which the caller reports as such.
      {response({0x00}), "", NoError, ""},
      {response({0x03}), "", FNError, ""},
      {Bytes{0x00, 0x00}, "EOF", NoError, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.response));
    drive_->steps.push_back({c.response, {}});
    auto r = GetFNNumber(*drive_);
    if (c.error.empty()) {
      ASSERT_TRUE(r.has_value()) << r.error().Message();
      EXPECT_EQ(r->code, c.code);
      EXPECT_EQ(r->value, c.number);
    } else {
      ASSERT_FALSE(r.has_value());
      EXPECT_EQ(r.error().Message(), c.error);
    }
  }
}

TEST_F(CommandsTest, ExpirationData) {
  drive_->steps.push_back({response({0x00, 26, 6, 30, 12, 3}), {}});
  auto r = GetFNExpirationData(*drive_, 10s);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->code, NoError);
  EXPECT_EQ(r->value.Datetime.Year, 26);
  EXPECT_EQ(r->value.Datetime.Month, 6);
  EXPECT_EQ(r->value.Datetime.Day, 30);
  EXPECT_EQ(r->value.Datetime.Hour, 0);
  EXPECT_EQ(r->value.MaxReports, 12);
  EXPECT_EQ(r->value.Reports, 3);
  EXPECT_EQ(platform::PlusV(r->value),
            "{Datetime:{Year:26 Month:6 Day:30 Hour:0 Min:0} MaxReports:12 Reports:3}");
}

TEST_F(CommandsTest, ShortExpirationIsABadLengthWhateverTheCode) {
  drive_->steps.push_back({response({0x02, 26, 6, 30}), {}});
  auto r = GetFNExpirationData(*drive_, 10s);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().Message(), "bad len, need 8, has 6");

  drive_->steps.push_back({response({0x00, 26, 6, 30, 12}), {}});
  auto seven = GetFNExpirationData(*drive_, 10s);
  ASSERT_FALSE(seven.has_value());
  EXPECT_EQ(seven.error().Message(), "bad len, need 8, has 7");
}

// The commands talk through the transport they are given: one installed for the whole
// process is never asked.
TEST_F(CommandsTest, TheProcessWideTransportIsNotUsed) {
  auto global = std::make_shared<ScriptedTransport>();
  transport::Transport_con = global;
  Bytes number{0x00};
  for (char c : std::string("9960440300123456")) number.push_back(static_cast<std::uint8_t>(c));
  drive_->steps.push_back({response(number), {}});
  drive_->steps.push_back({response(statusMessage(0x00, 3)), {}});
  drive_->steps.push_back({response({0x00, 26, 8, 17, 30, 2}), {}});
  auto n = GetFNNumber(*drive_);
  auto s = GetStatus(*drive_, 10s, 3);
  auto e = GetFNExpirationData(*drive_, 10s);
  transport::Transport_con.reset();
  ASSERT_TRUE(n.has_value() && s.has_value() && e.has_value());
  EXPECT_EQ(n->value, "9960440300123456");
  EXPECT_EQ(s->value.Phase, 3);
  EXPECT_EQ(e->value.Reports, 2);
  EXPECT_EQ(drive_->requests.size(), 3u);
  EXPECT_TRUE(global->requests.empty());
}

TEST(StatusRespone, TextForm) {
  StatusRespone s;
  s.Phase = 3;
  s.CurDoc = 0;
  s.DocData = 1;
  s.SessionState = 1;
  s.Flags = 8;
  s.DateTime = {24, 5, 17, 9, 3};
  s.NumberFN = "9960440300123456";
  s.LastFD = 4123;
  // DocData prints as the open-document mark, and the date is written day first with two-digit
  // parts: 24, 5, 17, 9, 3 becomes 17-05-24 09:03.
  EXPECT_EQ(s.String(),
            "Phase: 3, Current doc: 0, Is doc open: 1, Turn opem: 1, Flags: 8, Last doc datetime: "
            "17-05-24 09:03, FN Serial: 9960440300123456, Last FD: 4123");
}

TEST(DateTime, ToTimeIsLocal) {
  DateTime d{24, 5, 17, 9, 3};
  // Converting back with localtime_r avoids depending on one zone. tm counts years from 1900 and
  // months from 0, so year 24 reads 124 and May reads 4.
  std::time_t t = std::chrono::system_clock::to_time_t(d.ToTime());
  std::tm tm{};
  localtime_r(&t, &tm);
  EXPECT_EQ(tm.tm_year, 124);
  EXPECT_EQ(tm.tm_mon, 4);
  EXPECT_EQ(tm.tm_mday, 17);
  EXPECT_EQ(tm.tm_hour, 9);
  EXPECT_EQ(tm.tm_min, 3);
  EXPECT_EQ(tm.tm_sec, 0);
}

// The year byte reaches 2255, far past the end of a 32-bit time_t (19 January 2038).
TEST(DateTime, ToTimePast2038) {
  // POSIX zone strings count hours west of UTC, hence the minus for an eastern zone.
  testsupport::ScopedZone zone("MSK-3");  // Moscow: three hours east of UTC all year
  using namespace std::chrono;
  // Local 03:00 less three hours is midnight UTC; 23:59 in the next check likewise becomes 20:59.
  EXPECT_EQ((DateTime{40, 1, 1, 3, 0}.ToTime()), sys_days{year{2040} / 1 / 1});
  EXPECT_EQ((DateTime{255, 12, 31, 23, 59}.ToTime()),
            sys_days{year{2255} / 12 / 31} + hours{20} + minutes{59});
}

}  // namespace
}  // namespace fiscal_store
