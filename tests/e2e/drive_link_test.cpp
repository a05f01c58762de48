// The utility against the simulated drive: options, the drive link and its faults, the phase
// check and the configuration files, as a service engineer meets them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "e2e/demo_scenario.h"
#include "e2e/harness.h"

namespace {

using testing::HasSubstr;
using testing::Not;
using Bytes = std::vector<std::uint8_t>;

// The scenario for every run that names none of its own. The expiry data's "reports": 1 picks
// archive report "1", and that report's two values fix how many 0x47 requests a full run makes, so
// a change here must be matched in kWholeRun.
const char* const kFiscalDrive = R"({
  "number": "9960440300123456",
  "status": {"phase": 3, "last_fd": 37},
  "expiry": {"year": 2026, "month": 8, "day": 17, "max_reports": 30, "reports": 1},
  "archive": {"reports": {"1": [{"tag": 1048, "string": "ООО Ромашка"},
                                {"tag": 1018, "string": "7701234560  "}]}}
})";

// Splices the faults in before the last closing brace, which is the one that ends the outer
// object. The text passed in must be a complete JSON array, and the leading comma relies on the
// object already having members.
std::string withFaults(const std::string& faults) {
  std::string s = kFiscalDrive;
  s.insert(s.rfind('}'), ", \"faults\": " + faults);
  return s;
}

// A run that got past the drive checks reads the report and, with no answers on its input,
// stops at the dialog's first question.
constexpr const char* kStopsAfterExpiry = "fatal диалог регистрации: нет ответа на вопрос \"";
// Number, status, expiry, then report 1: opened, two values, the end.
const std::vector<std::vector<std::uint8_t>> kWholeRun = {
    {0x31}, {0x30}, {0x32}, {0x44, 0x01, 0xFF, 0xFF}, {0x47}, {0x47}, {0x47}};

class UtilityTest : public testing::Test {
 protected:
  // A skip in SetUp keeps the test body from running, so a build without the utility reports
  // skipped tests instead of failed ones.
  void SetUp() override {
    if (std::string(KX_UTILITY_PATH).empty()) GTEST_SKIP() << "utility not built";
  }
  // Takes the options by value because it fills them in: an empty scenario becomes kFiscalDrive,
  // and the time-out is set to 90 s whatever the caller gave.
  e2e::RunResult run(e2e::RunOptions o) {
    if (o.scenarioJson.empty()) o.scenarioJson = kFiscalDrive;
    o.timeout = std::chrono::seconds(90);
    return e2e::RunUtility(o);
  }
};

TEST_F(UtilityTest, DriveOutsideTheFiscalPhaseIsRefused) {
  auto r = run({.scenarioJson = R"({"number": "9960440300654321", "status": {"phase": 1}})"});
  EXPECT_EQ(r.exitStatus, 2);
  EXPECT_THAT(r.err, HasSubstr("ФН 9960440300654321 не в фискальном режиме: 1"));
  // The refusal comes straight after the status answer, so the expiry request 0x32 is never sent.
  EXPECT_EQ(r.requests, (std::vector<Bytes>{{0x31}, {0x30}}));
  // The power line gets one '0' when a run starts, and a power cycle adds '1' then '0'. A lone '0'
  // therefore means the drive was never cycled.
  EXPECT_EQ(r.power, std::vector<char>{'0'});
}

TEST_F(UtilityTest, ReadsNumberStatusExpiryAndTheRegistrationReport) {
  auto r = run({});
  EXPECT_EQ(r.exitStatus, 2);
  // A report is read until the drive says there is no more, so two values take three 0x47
  // requests. The 0x01 after 0x44 is the report number taken from the expiry data.
  EXPECT_EQ(r.requests, kWholeRun);
  // The match ends where the first value's text would begin, so how that text is printed is not
  // checked here.
  EXPECT_THAT(r.err, HasSubstr("debug Result: {\"TagID\":1,\"TagType\":\"stlv\",\"Value\":[{"
                               "\"TagID\":1048,\"TagType\":\"string\",\"Value\":"));
  // The scenario's year 2026 is logged as 26, and the hour and minute, which the scenario does not
  // give, as 0.
  EXPECT_THAT(r.err, HasSubstr("FN expiration data: {Datetime:{Year:26 Month:8 Day:17 Hour:0 "
                               "Min:0} MaxReports:30 Reports:1}"));
  EXPECT_THAT(r.err, HasSubstr(kStopsAfterExpiry));
  EXPECT_THAT(r.out, Not(HasSubstr("table")));
}

TEST_F(UtilityTest, StatusErrorCodeWithFullRecordStopsWithItsName) {
  std::string s = kFiscalDrive;
  // answer_codes is a top-level member of its own, not a fault, so it is inserted directly and not
  // through withFaults.
  s.insert(s.rfind('}'), R"(, "answer_codes": {"0x30": 2})");
  auto r = run({.scenarioJson = s});
  EXPECT_EQ(r.exitStatus, 2);
  EXPECT_THAT(r.err, HasSubstr("fatal чтение состояния ФН: WrongState"));
  // A single 0x30 shows that an error code from the drive ends the run at once, while a broken
  // check value on the same command is asked again.
  EXPECT_EQ(r.requests, (std::vector<Bytes>{{0x31}, {0x30}}));
}

TEST_F(UtilityTest, StatusCodeAloneStopsWithEOFAfterAPowerCycle) {
  // Commands are written in decimal here, as JSON has no hex numbers: 48 is 0x30 and 49 is 0x31.
  // "at" counts the requests of that command from 1.
  auto r = run({.scenarioJson = withFaults(R"([{"kind": "code_only", "command": 48, "at": 1}])")});
  EXPECT_EQ(r.exitStatus, 2);
  EXPECT_THAT(r.err, HasSubstr("Get status EOF. Result: [01 00 00]"));
  EXPECT_THAT(r.err, HasSubstr("fatal чтение состояния ФН: EOF"));
  EXPECT_EQ(r.power, (std::vector<char>{'0', '1', '0'}));
}

TEST_F(UtilityTest, StrayByteIsLoggedAndTheExchangeRecovers) {
  auto r = run(
      {.scenarioJson = withFaults(R"([{"kind": "stray", "command": 48, "at": 1, "byte": 6}])")});
  EXPECT_THAT(r.err, HasSubstr("Wrong MSG_START 6"));
  // The same requests as in a run without faults: the answer behind the stray byte is still found,
  // so the status is not asked twice.
  EXPECT_EQ(r.requests, kWholeRun);
  EXPECT_THAT(r.err, HasSubstr(kStopsAfterExpiry));
  EXPECT_EQ(r.power, std::vector<char>{'0'});
}

TEST_F(UtilityTest, CorruptedCheckValueFailsAndPowerCyclesTheDrive) {
  auto r = run({.scenarioJson = withFaults(R"([{"kind": "bad_crc", "command": 49, "at": 1}])")});
  EXPECT_EQ(r.exitStatus, 2);
  EXPECT_THAT(r.err, HasSubstr("Exchange (getResponse) error: CRC error"));
  EXPECT_THAT(r.err, HasSubstr("fatal чтение заводского номера ФН: CRC error"));
  EXPECT_EQ(r.power, (std::vector<char>{'0', '1', '0'}));
  // Unlike the status, the factory number is asked only once. The power cycle still happens,
  // although the run then stops.
  EXPECT_EQ(r.requests, (std::vector<Bytes>{{0x31}}));
}

// A drive powered from outside (-no-power) is never power-cycled: the power line is not
// written, and where the drive would be power-cycled its port is closed and opened again,
// which the log says once.
TEST_F(UtilityTest, ADrivePoweredFromOutsideGetsItsPortReopenedInsteadOfAPowerCycle) {
  auto scenario = nlohmann::json::parse(e2e::DemoScenario());
  // Two broken status answers in a row are the most a run survives, since the third attempt is the
  // last one.
  scenario["faults"] = nlohmann::json::parse(
      R"([{"kind": "bad_crc", "command": 48, "at": 1}, {"kind": "bad_crc", "command": 48, "at": 2}])");
  auto r = run({.scenarioJson = scenario.dump(), .args = {"-no-power", "-keep"}});
  ASSERT_EQ(r.exitStatus, 0) << r.err;
  // Even the '0' that otherwise starts a run is absent.
  EXPECT_TRUE(r.power.empty());
  const std::string said =
      "FN powered from outside: instead of a power-cycle its line is closed and opened again";
  EXPECT_THAT(r.err, HasSubstr(said));
  // The first and last match coincide only when there is a single one. Both searches would also
  // agree on npos, so the HasSubstr check above has to stay.
  EXPECT_EQ(r.err.find(said), r.err.rfind(said));
  // Opened once, then again after each of the two broken answers.
  std::size_t opened = 0;
  // Each opening of the port logs its configuration, so counting that line counts the openings.
  // The search resumes one character past the last match to move on from it.
  for (auto at = r.err.find("FN port configuration: "); at != std::string::npos;
       at = r.err.find("FN port configuration: ", at + 1)) {
    ++opened;
  }
  EXPECT_EQ(opened, 3u);
  EXPECT_THAT(r.out, HasSubstr("Сохранение в таблице 200"));

  // The same drive with the power line: power-cycled twice.
  auto powered = run({.scenarioJson = scenario.dump(), .args = {"-keep"}});
  ASSERT_EQ(powered.exitStatus, 0) << powered.err;
  // One '0' at the start, then '1', '0' for each of the two broken answers, five writes in all.
  EXPECT_EQ(powered.power, (std::vector<char>{'0', '1', '0', '1', '0'}));
}

// -port names the serial device for the run over fn_port.json's.
TEST_F(UtilityTest, PortNamesTheDeviceForTheRun) {
  // Both runs get this file, whose device does not exist, so only the option can make the first
  // one succeed.
  const std::map<std::string, std::string> files{
      {"fn_port.json", R"({"Name": "/dev/kx-no-such-port", "Speed": 115200, "Timeout": 600})"}};
  auto r = run({.scenarioJson = e2e::DemoScenario(),
                .args = {"-port", "${FN_PORT}", "-keep"},
                .files = files,
                .writePortFile = false});
  ASSERT_EQ(r.exitStatus, 0) << r.err;
  EXPECT_THAT(r.err, HasSubstr("FN port for this run: /dev/"));
  // The same files without -port: the failure to open the file's device shows that the first run
  // owed its success to the option.
  auto without = run({.scenarioJson = e2e::DemoScenario(),
                      .args = {"-keep"},
                      .files = files,
                      .writePortFile = false});
  EXPECT_EQ(without.exitStatus, 2);
  EXPECT_THAT(without.err, HasSubstr("fatal открытие порта ФН: "));
  EXPECT_THAT(without.err, HasSubstr("/dev/kx-no-such-port"));
}

TEST_F(UtilityTest, CorruptedStatusIsRetried) {
  auto r = run({.scenarioJson = withFaults(R"([{"kind": "bad_crc", "command": 48, "at": 1}])")});
  // The second 0x30 is the retry; after it the run goes on exactly as kWholeRun does.
  EXPECT_EQ(r.requests,
            (std::vector<Bytes>{
                {0x31}, {0x30}, {0x30}, {0x32}, {0x44, 0x01, 0xFF, 0xFF}, {0x47}, {0x47}, {0x47}}));
  EXPECT_THAT(r.err, HasSubstr(kStopsAfterExpiry));
}

TEST_F(UtilityTest, SilentDriveTimesOutAfterThreeStatusAttempts) {
  // One second per attempt instead of the default ten keeps the test short.
  auto r = run({.scenarioJson =
                    withFaults(R"([{"kind": "silence", "command": 48, "at": 1, "repeat": true}])"),
                .files = {{"hardware.json", R"({"RestoreRegistration": {"StatusTimeout": 1}})"}}});
  EXPECT_EQ(r.exitStatus, 2);
  EXPECT_THAT(r.err, HasSubstr("fatal чтение состояния ФН: Timeout"));
  EXPECT_EQ(r.requests, (std::vector<Bytes>{{0x31}, {0x30}, {0x30}, {0x30}}));
  // The starting '0' and a '1', '0' pair after each of the three attempts, the last included, make
  // seven writes.
  EXPECT_EQ(r.power, (std::vector<char>{'0', '1', '0', '1', '0', '1', '0'}));
}

TEST_F(UtilityTest, TheReportNamedByTheExpiryDataIsAsked) {
  // Number and status are left out, so the simulated drive's own defaults have to pass the phase
  // check for the run to reach the report.
  auto r = run({.scenarioJson = R"({"expiry": {"reports": 3},
      "archive": {"reports": {"3": [{"tag": 1048, "string": "ИП Иванов"}]}}})"});
  // The second byte of the 0x44 request follows the expiry data, here 3. One value in the report
  // means two 0x47 requests.
  EXPECT_EQ(r.requests,
            (std::vector<Bytes>{{0x31}, {0x30}, {0x32}, {0x44, 0x03, 0xFF, 0xFF}, {0x47}, {0x47}}));
  EXPECT_THAT(r.err, HasSubstr(kStopsAfterExpiry));
}

TEST_F(UtilityTest, MissingReportStopsWithTheDrivesCode) {
  // The expiry data points at report 2, but the scenario has no archive to hold it.
  auto r = run({.scenarioJson = R"({"expiry": {"reports": 2}})"});
  EXPECT_EQ(r.exitStatus, 2);
  EXPECT_THAT(r.err, HasSubstr("fatal чтение отчёта о регистрации 2 из архива ФН: NoData"));
}

TEST_F(UtilityTest, OversizeAnswerIsRefused) {
  auto r = run({.scenarioJson =
                    withFaults(R"([{"kind": "length", "command": 49, "at": 1, "length": 2000}])")});
  EXPECT_EQ(r.exitStatus, 2);
  // The message quotes the length the answer claimed, 2000, so the refusal is told apart from a
  // time-out or a CRC error.
  EXPECT_THAT(r.err, HasSubstr("fatal чтение заводского номера ФН: Wrong message length 2000"));
}

TEST_F(UtilityTest, TruncatedAnswerTimesOut) {
  // The number is read with the port's time-out. At its default of 600 s the run would outlast the
  // 90 s limit, so the port file cuts it to 1 s.
  auto r = run(
      {.scenarioJson = withFaults(R"([{"kind": "truncated", "command": 49, "at": 1, "bytes": 6}])"),
       .files = {{"fn_port.json", R"({"Timeout": 1})"}}});
  EXPECT_EQ(r.exitStatus, 2);
  EXPECT_THAT(r.err, HasSubstr("fatal чтение заводского номера ФН: Timeout"));
}

TEST_F(UtilityTest, HelpAndUnknownOptionsTouchNoDevice) {
  // Help, unknown options and -doc-db without its value all end alike: the option list on the
  // error output and exit status 2.
  for (std::vector<std::string> args :
       {std::vector<std::string>{"-h"}, {"-help"}, {"-bogus"}, {"--nope=1"}, {"-doc-db"}}) {
    SCOPED_TRACE(testing::PrintToString(args));
    auto r = run({.args = args});
    EXPECT_EQ(r.exitStatus, 2);
    EXPECT_THAT(r.err, HasSubstr("DB for documents file name (default \"data/KXdoc.db\")"));
    EXPECT_THAT(r.err,
                HasSubstr("DB for tables and registers file name (default \"data/KXtable.db\")"));
    EXPECT_TRUE(r.requests.empty());
    // Options are dealt with before the power line is written, so not even the starting '0'
    // appears.
    EXPECT_TRUE(r.power.empty());
  }
}

TEST_F(UtilityTest, PortFileIsAppliedOverTheHardwareDefaults) {
  // Only the speed is given, so the time-out has to stay at 600 and the name has to remain the
  // simulated drive's terminal.
  auto r = run({.files = {{"fn_port.json", R"({"Speed": 9600})"}}});
  EXPECT_THAT(r.err,
              testing::ContainsRegex(
                  "FN port configuration: \\{Name:/dev/pts/[0-9]+ Speed:9600 Timeout:600\\}"));
  EXPECT_THAT(r.err, HasSubstr(kStopsAfterExpiry));
}

TEST_F(UtilityTest, HardwareFileGivesThePortDefaults) {
  auto r = run({.files = {{"hardware.json", R"({"FN": {"Speed": 57600, "Timeout": 30}})"}}});
  EXPECT_THAT(r.err, testing::ContainsRegex("Speed:57600 Timeout:30\\}"));
  EXPECT_THAT(r.err, HasSubstr(kStopsAfterExpiry));
}

TEST_F(UtilityTest, UnopenablePortIsAClearFailure) {
  // writePortFile is off so that the device named here stays in force instead of the simulated
  // drive's.
  auto r = run(
      {.files = {{"fn_port.json", R"({"Name": "/nonexistent/ttyFN"})"}}, .writePortFile = false});
  EXPECT_EQ(r.exitStatus, 2);
  EXPECT_THAT(
      r.err,
      HasSubstr("fatal открытие порта ФН: open /nonexistent/ttyFN: no such file or directory"));
  EXPECT_TRUE(r.requests.empty());
}

TEST_F(UtilityTest, GarbageConfigurationFilesKeepTheDefaults) {
  // Each file is broken in its own way: cut short with a wrong type, not JSON, an array for an
  // object, a number for the serial, text after the end, a value of 300. In the second, \x02 ends
  // at the "g" only because that is no hex digit; text starting with a to f would be swallowed by
  // the escape.
  auto r = run({.files = {{"hardware.json", "{\"FN\": {\"Speed\": \"fast\""},
                          {"version.json", "\x01\x02garbage"},
                          {"superadmin.json", "[1,2,3]"},
                          {"serial_number.json", "{\"Serial\": 12}"},
                          {"json_api.json", "{} trailing"},
                          {"printer_driver_specific_values.json", "{\"Value1\": 300}"}}});
  EXPECT_THAT(r.err, HasSubstr("Conf decode error"));
  // The speed and time-out are the built-in ones, since the broken hardware.json supplies neither.
  EXPECT_THAT(r.err, HasSubstr("Speed:115200 Timeout:600}"));
  EXPECT_THAT(r.err, HasSubstr(kStopsAfterExpiry));
}

TEST_F(UtilityTest, MissingPowerLineIsFatalBeforeThePortIsOpened) {
  // The variable replaces the file the power line is written to, and the missing directory makes
  // opening it fail.
  auto r = run({.env = {{"KX_FN_POWER_FILE", "/nonexistent-dir/data"}}});
  EXPECT_EQ(r.exitStatus, 2);
  EXPECT_THAT(r.err, HasSubstr("fatal включение питания ФН: open /nonexistent-dir/data"));
  EXPECT_TRUE(r.requests.empty());
}

}  // namespace
