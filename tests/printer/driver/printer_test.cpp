/*
 * Drives a Printer through recording fakes and compares the exact order of LED switches, writes
 * and waits with what each call should cause, along with its results, errors and log lines. A test
 * queues the transport's replies and write results before it calls the Printer, because both
 * queues are consumed in order as the call runs. A normal output appears as led 0, a status pass,
 * the write, then led 1. A reply left out of the script reads as an empty answer, so it shows up
 * as extra waits and repeated passes rather than as a script error.
 */
#include "printer/driver/printer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "graphic/image.h"
#include "hardware/led/led.h"
#include "platform/log.h"
#include "printer/driver/fakes.h"

namespace printer_test {
namespace {

using namespace std::chrono_literals;
using testing::ElementsAre;

using Strings = std::vector<std::string>;

// Request 0 of FakeDriver, which is the whole of a status pass while statusLengths keeps its
// default single entry.
const std::string kStatus1 = "write cmd 10 04 01";
const std::string kWait100 = "wait 100ms";

// Holds the fakes by shared_ptr so that a test can still change their scripts and inspect their
// records after the Printer has been given them.
class PrinterTest : public testing::Test {
 protected:
  // The LED driver is process-wide, not a Printer argument, so it has to be installed for each
  // test, bound to that test's own event list.
  void SetUp() override { hardware::led::SetDriver(std::make_shared<FakeLed>(events)); }
  // FakeLed refers to the fixture's events, so it must be uninstalled before the fixture is
  // destroyed. This also leaves no LED driver behind for later tests.
  void TearDown() override { hardware::led::SetDriver(nullptr); }

  // Answers of `passes` status passes (one request each) saying the printer is ready.
  void online(int passes = 1) {
    // A zero byte has no flag set, so one such reply ends GetStatus at its first attempt. An
    // output that makes several status checks needs one reply for each.
    for (int i = 0; i < passes; ++i) transport->reads.push_back(Bytes{0x00});
  }
  // The events of one output that found the printer ready at the first status pass.
  static Strings output(std::string write) {
    return {"led 0", kStatus1, std::move(write), "led 1"};
  }

  // Declared before the transport and the printer, which refer to it, so it is built before them
  // and destroyed after them.
  Events events;
  platform::log::Capture log;
  std::shared_ptr<FakeDriver> driver = std::make_shared<FakeDriver>();
  std::shared_ptr<FakeTransport> transport = std::make_shared<FakeTransport>(events);
  std::shared_ptr<FakeProcessor> processor = std::make_shared<FakeProcessor>();
  // The injected wait function only records the duration, so retries that would take seconds on a
  // device cost no time here and their lengths can be compared exactly.
  Printer printer{driver, transport, processor, [this](std::chrono::milliseconds d) {
                    events.Add("wait " + std::to_string(d.count()) + "ms");
                  }};
};

// --- status ----------------------------------------------------------------------------------

TEST_F(PrinterTest, StatusPassSendsEveryRequestAndCollectsOneReply) {
  // Request 1 is empty and skipped; requests 0 and 2 want 2 bytes each. Request 0's answer
  // comes in two reads; request 2 stops after one read because the reply of the pass already
  // holds 2 bytes.
  driver->statusLengths = {2, 1, 2};
  // Skipping a request must not renumber the rest: the second write is still request 2, 10 04 03.
  driver->emptyRequests = {false, true, false};
  transport->reads = {Bytes{0x04}, Bytes{0x00}, Bytes{0x00}};
  const PrinterStatus s = printer.GetStatus(true);
  EXPECT_EQ(s, (PrinterStatus{.PaperNearOff = true}));
  EXPECT_EQ(events.list, (Strings{kStatus1, "write cmd 10 04 03"}));
  // The second read asks for 2 bytes again although 1 has already arrived, so the size asked for
  // is that of the whole reply, not of the missing part.
  EXPECT_EQ(transport->readSizes, (std::vector<std::size_t>{2, 2, 2}));
  // The driver decodes once per pass, with the bytes of all its requests together. Here 04, 00 and
  // 00 combine to 0x04, paper near off.
  EXPECT_THAT(driver->decodedReplies, ElementsAre(Bytes{0x04, 0x00, 0x00}));
  EXPECT_EQ(printer.GetLastStatus(), s);
  EXPECT_TRUE(log.Contains("Write status request 0: [10 04 01]"));
  EXPECT_TRUE(log.Contains("Printer status: [04 00]"));
  EXPECT_TRUE(log.Contains("Write status request 2: [10 04 03]"));
  EXPECT_TRUE(log.Contains("Printer status: [04 00 00]"));
  EXPECT_FALSE(log.Contains("Write status request 1"));
}

// One byte is asked for and three arrive. The surplus 0x08 bytes would mean an open cover, so the
// printer is online only if they are cut off.
TEST_F(PrinterTest, StatusReadKeepsNoMoreThanItAskedFor) {
  transport->reads = {Bytes{0x00, 0x08, 0x08}};
  EXPECT_TRUE(printer.GetStatus(false).Online());
  EXPECT_THAT(driver->decodedReplies, ElementsAre(Bytes{0x00}));
}

// An end of stream is treated like an empty read, not like an error: both cost one 100 ms wait,
// and the request is not sent again.
TEST_F(PrinterTest, EmptyAndEndedReadsWaitAndReadAgain) {
  transport->reads = {Bytes{}, std::unexpected(EndOfStream()), Bytes{0x00}};
  EXPECT_TRUE(printer.GetStatus(true).Online());
  EXPECT_EQ(events.list, (Strings{kStatus1, kWait100, kWait100}));
  EXPECT_EQ(transport->readSizes.size(), 3u);
}

TEST_F(PrinterTest, ReadsThatStayEmptyGiveUpAfterTwelveWaitsEachOfSevenAttempts) {
  // No answers at all.
  const PrinterStatus before = printer.GetLastStatus();
  EXPECT_EQ(printer.GetStatus(false), PrinterStatus{.Offline = true});
  // GetStatus(false) leaves the remembered status alone; the tests that pass true find their
  // result in GetLastStatus.
  EXPECT_EQ(printer.GetLastStatus(), before);

  // One pass is a request followed by 12 waits, 13 events in all, so the seven attempts make 91.
  Strings pass{kStatus1};
  pass.insert(pass.end(), 12, kWait100);
  Strings expected;
  for (int i = 0; i < 7; ++i) expected.insert(expected.end(), pass.begin(), pass.end());
  EXPECT_EQ(events.list, expected);
  EXPECT_EQ(transport->readSizes.size(), 7u * 12u);
  // A pass that got no bytes fails before decoding, so its Offline flag does not come from the
  // driver.
  EXPECT_TRUE(driver->decodedReplies.empty());
  EXPECT_TRUE(log.Contains("Empty response"));
}

// The boundary of the test above: the twelfth read is the last one of a pass, and an answer
// arriving there still counts, after 11 waits.
TEST_F(PrinterTest, AnswerAfterElevenWaitsIsStillTaken) {
  for (int i = 0; i < 11; ++i) transport->reads.push_back(Bytes{});
  transport->reads.push_back(Bytes{0x00});
  EXPECT_TRUE(printer.GetStatus(false).Online());
  EXPECT_EQ(events.Only("wait").size(), 11u);
  EXPECT_FALSE(log.Contains("Empty response"));
}

// The error ends the first pass at once, and the second attempt sends the request anew. That is
// why two requests appear with no wait between them.
TEST_F(PrinterTest, ReadErrorFailsThePassWithoutWaiting) {
  transport->reads = {std::unexpected(platform::Error("port closed")), Bytes{0x00}};
  EXPECT_TRUE(printer.GetStatus(true).Online());
  EXPECT_EQ(events.list, (Strings{kStatus1, kStatus1}));
  EXPECT_TRUE(log.Contains("Status 0 read: port closed"));
}

TEST_F(PrinterTest, StatusWriteErrorCountsAsOffline) {
  // A write with no scripted result succeeds, so all seven attempts need their own failure here;
  // with fewer, a later attempt would go on to read.
  for (int i = 0; i < 7; ++i) transport->writeResults.push_back(platform::Fail("write failed"));
  EXPECT_EQ(printer.GetStatus(true), PrinterStatus{.Offline = true});
  EXPECT_EQ(printer.GetLastStatus(), PrinterStatus{.Offline = true});
  EXPECT_EQ(events.list, Strings(7, kStatus1));
  EXPECT_TRUE(transport->readSizes.empty());
  EXPECT_TRUE(log.Contains("Status write: write failed"));
}

TEST_F(PrinterTest, GetStatusStopsAtTheFirstOnlineAttempt) {
  // Cover open and paper off are retried, while paper near off still counts as online. The third
  // attempt therefore ends the call and the fourth reply stays unread.
  transport->reads = {Bytes{0x08}, Bytes{0x02}, Bytes{0x04}, Bytes{0x08}};
  EXPECT_EQ(printer.GetStatus(true), (PrinterStatus{.PaperNearOff = true}));
  EXPECT_EQ(events.list, Strings(3, kStatus1));
}

TEST_F(PrinterTest, GetStatusReturnsTheLastAttemptWhenNoneIsOnline) {
  for (int i = 0; i < 6; ++i) transport->reads.push_back(Bytes{0x08});
  // The seventh reply differs from the six before it, which shows that the last attempt is
  // returned and not the first. 0x22 is 0x02 plus 0x20: paper off and an unrecoverable error.
  transport->reads.push_back(Bytes{0x22});
  EXPECT_EQ(printer.GetStatus(true), (PrinterStatus{.PaperOff = true, .UnrecoverableError = true}));
  EXPECT_EQ(printer.GetLastStatus(), (PrinterStatus{.PaperOff = true, .UnrecoverableError = true}));
  EXPECT_EQ(events.list.size(), 7u);
}

TEST_F(PrinterTest, IgnoredConditionsDoNotStopOutput) {
  printer.SetIgnoreStatus({.CoverOpen = true});
  // 0x0C is cover open (0x08) plus paper near off (0x04). With the cover masked only 0x04 remains,
  // so the first attempt is online and the returned status lacks the ignored flag.
  transport->reads = {Bytes{0x0C}};
  EXPECT_EQ(printer.GetStatus(true), (PrinterStatus{.PaperNearOff = true}));
  EXPECT_EQ(events.list, Strings{kStatus1});
}

// The mask also applies to the Offline flag that stands for a failed pass, so a failed write ends
// the retries at once with an empty status.
TEST_F(PrinterTest, IgnoringOfflineMakesAFailedPassOnline) {
  printer.SetIgnoreStatus({.Offline = true});
  transport->writeResults.push_back(platform::Fail("write failed"));
  EXPECT_EQ(printer.GetStatus(true), PrinterStatus{});
  EXPECT_EQ(events.list, Strings{kStatus1});
}

// --- output ----------------------------------------------------------------------------------

TEST_F(PrinterTest, SendRawDataChecksStatusInsideTheLed) {
  online();
  ASSERT_TRUE(printer.SendRawData(Bytes{0x1B, 0x40}));
  EXPECT_EQ(events.list, output("write cmd 1B 40"));
  EXPECT_EQ(printer.GetLastStatus(), PrinterStatus{});
}

// Empty data returns success before the LED or the status is touched.
TEST_F(PrinterTest, SendRawDataOfNothingDoesNothing) {
  EXPECT_TRUE(printer.SendRawData({}));
  EXPECT_TRUE(events.list.empty());
  EXPECT_TRUE(transport->readSizes.empty());
}

TEST_F(PrinterTest, SendRawDataToAnOfflinePrinter) {
  // Any status that is not online refuses the output with the same message, here an open cover
  // without the Offline flag. All seven attempts run inside a single led 0 and led 1 pair.
  for (int i = 0; i < 7; ++i) transport->reads.push_back(Bytes{0x08});
  const auto r = printer.SendRawData(Bytes{0x0A});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Message(), "Printer is offline");
  Strings expected{"led 0"};
  expected.insert(expected.end(), 7, kStatus1);
  expected.push_back("led 1");
  EXPECT_EQ(events.list, expected);
  EXPECT_EQ(printer.GetLastStatus(), PrinterStatus{.CoverOpen = true});
}

TEST_F(PrinterTest, SendRawDataReturnsTheWriteError) {
  online();
  // Write results are counted over all writes, so the first entry belongs to the status request
  // and the second to the data. A failed data write is not retried, and the LED is still switched
  // back.
  transport->writeResults = {platform::Status{}, platform::Fail("device gone")};
  const auto r = printer.SendRawData(Bytes{0x0A});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Message(), "device gone");
  EXPECT_EQ(events.list, output("write cmd 0A"));
}

struct ActionCase {
  std::string name;
  std::function<platform::Status(Printer&)> action;
  std::string write;
};

// Each action must produce one complete output around the bytes its driver method returns. For the
// drawer, FakeDriver halves the pulse: 200 ms gives 100, written as 64 in hex.
TEST_F(PrinterTest, ActionsSendTheDriversSequence) {
  const std::vector<ActionCase> cases = {
      {"full cut", [](Printer& p) { return p.Cut(true); }, "write cmd 1D 56 00"},
      {"partial cut", [](Printer& p) { return p.Cut(false); }, "write cmd 1D 56 01"},
      {"eject", [](Printer& p) { return p.Eject(); }, "write cmd 1D 65 05"},
      {"retract", [](Printer& p) { return p.Retract(); }, "write cmd 1D 65 02"},
      {"bold on", [](Printer& p) { return p.Bold(true); }, "write cmd 1B 45 01"},
      {"bold off", [](Printer& p) { return p.Bold(false); }, "write cmd 1B 45 00"},
      {"drawer", [](Printer& p) { return p.CashDrawer(1, 200ms); }, "write cmd 1B 70 01 64"},
      {"image", [](Printer& p) { return p.PrintImage(graphic::Image(3, 2)); },
       "write cmd 1D 76 30 03 02"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    events.list.clear();
    online();
    EXPECT_TRUE(c.action(printer));
    EXPECT_EQ(events.list, output(c.write));
  }
  // PrintImage passes on the driver's own dots per width, 576 here, whatever the size of the
  // image.
  EXPECT_EQ(driver->imageDots, std::vector<int>{576});
}

// The wait is 10 ms for each line feed in the text, so three give 30 ms, and it falls before led
// 1. The leading 46 is the 'F' that FakeProcessor puts first when the flag is set.
TEST_F(PrinterTest, PrintWritesProcessedTextThenWaitsForItsLineFeeds) {
  online();
  ASSERT_TRUE(printer.Print("A\nB\nC\n", true));
  EXPECT_EQ(events.list,
            (Strings{"led 0", kStatus1, "write text 46 41 0A 42 0A 43 0A", "wait 30ms", "led 1"}));
  EXPECT_THAT(processor->calls, ElementsAre(std::pair<std::string, bool>{"A\nB\nC\n", true}));
  EXPECT_TRUE(log.Contains("Before Print request status"));
}

TEST_F(PrinterTest, PrintWithoutLineFeedsDoesNotWait) {
  online();
  ASSERT_TRUE(printer.Print("AB", false));
  EXPECT_EQ(events.list, (Strings{"led 0", kStatus1, "write text 66 41 42", "led 1"}));
}

// The wait comes from the text, not from the outcome of the write, and the write error must
// survive it.
TEST_F(PrinterTest, PrintWaitsEvenWhenTheWriteFails) {
  online();
  transport->writeResults = {platform::Status{}, platform::Fail("device gone")};
  const auto r = printer.Print("A\n", false);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Message(), "device gone");
  EXPECT_EQ(events.list, (Strings{"led 0", kStatus1, "write text 66 41 0A", "wait 10ms", "led 1"}));
}

// Status is checked before the text is processed, so a refused Print neither calls the processor
// nor waits.
TEST_F(PrinterTest, PrintToAnOfflinePrinterConvertsNothing) {
  for (int i = 0; i < 7; ++i) transport->reads.push_back(Bytes{0x02});
  const auto r = printer.Print("A\n", false);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Message(), "Printer is offline");
  EXPECT_TRUE(processor->calls.empty());
  EXPECT_TRUE(events.Only("write text").empty());
  EXPECT_TRUE(events.Only("wait").empty());
  EXPECT_EQ(events.list.back(), "led 1");
}

// A feed whose write fails still counts in feedsWritten, because FakeTransport records the write
// before it returns the result. So n=3 with feed 2 failing gives 2.
struct LineFeedCase {
  int n;
  int failingFeed;  // 1-based feed whose write fails; 0: none
  std::size_t feedsWritten;
};

TEST_F(PrinterTest, LineFeedSendsEachFeedAndStopsAtTheFirstError) {
  const std::vector<LineFeedCase> cases = {
      {0, 0, 0}, {1, 0, 1}, {3, 0, 3}, {3, 1, 1}, {3, 2, 2}, {3, 3, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "n=" << c.n << " failing=" << c.failingFeed);
    events.list.clear();
    // A run that stops early leaves replies and results unused, and they would shift the script of
    // the next case.
    transport->reads.clear();
    transport->writeResults.clear();
    online(c.n);
    for (int i = 1; i <= c.n; ++i) {
      transport->writeResults.push_back(platform::Status{});  // the status request
      transport->writeResults.push_back(i == c.failingFeed ? platform::Fail("jam")
                                                           : platform::Status{});
    }
    const auto r = printer.LineFeed(c.n);
    EXPECT_EQ(r.has_value(), c.failingFeed == 0);
    if (!r) {
      EXPECT_EQ(r.error().Message(), "jam");
    }
    EXPECT_EQ(events.Only("write cmd 0A").size(), c.feedsWritten);
    // Every feed is an output of its own with its own status check and LED pair, which is why n
    // feeds need n replies.
    EXPECT_EQ(events.Only("led 0").size(), c.feedsWritten);
  }
}

// The code and the sequence after it are two separate outputs, hence two ready replies. In the
// first, 06 is the size, 31 is level 49 in hex, and 74 3D 31 is the text.
TEST_F(PrinterTest, QRcodeIsFollowedByTheDriversAfterQRCode) {
  online(2);
  ASSERT_TRUE(printer.QRcode("t=1", 6, 49));
  EXPECT_EQ(events.list, (Strings{"led 0", kStatus1, "write cmd 1D 28 6B 06 31 74 3D 31", "led 1",
                                  "led 0", kStatus1, "write cmd 1B 4A 40", "led 1"}));
}

TEST_F(PrinterTest, QRcodeThatFailsSkipsAfterQRCode) {
  // The second ready reply stays unused; it is there so that a wrongly sent second output would
  // get through and be seen.
  online(2);
  transport->writeResults = {platform::Status{}, platform::Fail("jam")};
  const auto r = printer.QRcode("t=1", 6, 49);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Message(), "jam");
  EXPECT_TRUE(events.Only("write cmd 1B 4A").empty());
  EXPECT_EQ(events.list.size(), 4u);  // led, status, QR code, led
}

TEST_F(PrinterTest, QRcodeToAnOfflinePrinterSkipsAfterQRCode) {
  for (int i = 0; i < 7; ++i) transport->reads.push_back(Bytes{0x01});
  // The seven offline replies use up the attempts of the first output. The ready reply after them
  // would let the follow-up sequence through if it were tried.
  online();
  const auto r = printer.QRcode("t=1", 6, 49);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Message(), "Printer is offline");
  EXPECT_TRUE(events.Only("write cmd 1D 28").empty());
  EXPECT_TRUE(events.Only("write cmd 1B 4A").empty());
}

struct BarcodeCase {
  int system;
  std::string data;
  std::string error;  // empty: sent
};

// The system must be in the driver's list and the data length within the range for that system.
// System 67 takes 12 to 13 characters, so 11 and 14 are refused. System 68 has a range too, but
// FakeDriver does not list it, so it fails on the system even with 7 characters.
TEST_F(PrinterTest, BarcodeChecksSystemAndLength) {
  const std::vector<BarcodeCase> cases = {
      {67, "01234567890", "Invalid barcode lengt"},
      {67, "012345678901", ""},
      {67, "0123456789012", ""},
      {67, "01234567890123", "Invalid barcode lengt"},
      {65, "01234567890", ""},
      {90, "0123456", "Invalid barcode lengt"},
      {90, "012345678", ""},
      {73, "", "Invalid barcode lengt"},
      {73, std::string(255, 'x'), ""},
      {73, std::string(256, 'x'), "Invalid barcode lengt"},
      {68, "0123456", "Bad barcode system"},
      // In the driver's list but not in the table of lengths: only no data fits.
      {100, "1", "Invalid barcode lengt"},
      {100, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.system << " \"" << c.data << "\"");
    events.list.clear();
    transport->reads.clear();
    online();
    const auto r = printer.Barcode(HRIPosition{2}, HRIFont{0}, 80, BarcodeSystem(c.system), c.data);
    if (c.error.empty()) {
      EXPECT_TRUE(r);
      Bytes sent{0x1D,
                 0x6B,
                 2,
                 0,
                 80,
                 static_cast<std::uint8_t>(c.system),
                 static_cast<std::uint8_t>(c.data.size())};
      sent.insert(sent.end(), c.data.begin(), c.data.end());
      EXPECT_EQ(events.list, output(WriteEvent(PrinterDataKind::Command, sent)));
    } else {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().Message(), c.error);
      // A refusal comes before any contact with the printer: no LED switch and no status request.
      // The queued ready reply is then left over, which is why reads is cleared for each case.
      EXPECT_TRUE(events.list.empty());
    }
  }
}

TEST_F(PrinterTest, BarcodeIsLogged) {
  online();
  ASSERT_TRUE(printer.Barcode(HRIPosition{2}, HRIFont{0}, 80, kEAN13, "012345678901"));
  // The log shows the sequence in decimal: 29 107 is 1D 6B, 67 the system, 12 the data length, and
  // the digits follow as character codes from 48.
  EXPECT_TRUE(log.Contains("BARCODE: [29 107 2 0 80 67 12 48 49 50 51 52 53 54 55 56 57 48 49]"));
}

// Reset has neither a status check nor LED switches, so it can be sent to a printer that is not
// online.
TEST_F(PrinterTest, ResetWritesStraightToTheTransport) {
  ASSERT_TRUE(printer.Reset());
  transport->writeResults.push_back(platform::Fail("device gone"));
  const auto r = printer.Reset();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Message(), "device gone");
  EXPECT_EQ(events.list, (Strings{"write cmd 1B 40", "write cmd 1B 40"}));
  EXPECT_TRUE(transport->readSizes.empty());
}

// --- driver state and listeners ---------------------------------------------------------------

TEST_F(PrinterTest, SetFontTellsWidthListenersInOrder) {
  // FakeDriver reports width 24 for any size but 0, and 48 for size 0. Listeners thus get the
  // width as it is after the font has changed, in the order they registered.
  Strings calls;
  printer.RegisterWidthChangedFunction([&](int w) { calls.push_back("a" + std::to_string(w)); });
  printer.RegisterWidthChangedFunction([&](int w) { calls.push_back("b" + std::to_string(w)); });
  printer.SetFont(FontSize{1});
  printer.SetFont(FontSize{0});
  EXPECT_EQ(calls, (Strings{"a24", "b24", "a48", "b48"}));
  EXPECT_EQ(driver->fonts, (std::vector<FontSize>{FontSize{1}, FontSize{0}}));
  EXPECT_TRUE(events.list.empty());
}

TEST_F(PrinterTest, SetPresenterStatusTellsPresenterListenersInOrder) {
  Strings calls;
  printer.RegisterPresenterStatusFunction([&](bool b) { calls.push_back(b ? "a+" : "a-"); });
  printer.RegisterPresenterStatusFunction([&](bool b) { calls.push_back(b ? "b+" : "b-"); });
  printer.SetPresenterStatus(true);
  EXPECT_TRUE(driver->presenter);
  printer.SetPresenterStatus(false);
  EXPECT_FALSE(driver->presenter);
  EXPECT_EQ(calls, (Strings{"a+", "b+", "a-", "b-"}));
  EXPECT_TRUE(events.list.empty());
}

// The spacing is only handed to the driver; no command goes to the printer at this point.
TEST_F(PrinterTest, SetLineSpacingSendsNothing) {
  printer.SetLineSpacing(30);
  EXPECT_EQ(driver->lineSpacings, std::vector<int>{30});
  EXPECT_TRUE(events.list.empty());
}

TEST_F(PrinterTest, CashDrawerStatusReadsOnePass) {
  // The second request still reads once although the reply already holds the 1 byte it wants, so
  // the driver gets both bytes together.
  driver->statusLengths = {1, 1};
  transport->reads = {Bytes{0x12}, Bytes{0x34}};
  const auto r = printer.CashDrawerStatus(2);
  ASSERT_TRUE(r);
  EXPECT_TRUE(*r);
  EXPECT_THAT(driver->drawerQueries, ElementsAre(std::pair{Bytes{0x12, 0x34}, 2}));
  EXPECT_EQ(events.list, (Strings{kStatus1, "write cmd 10 04 02"}));
}

// Unlike GetStatus, this makes no further attempts and returns the read error itself instead of an
// offline status.
TEST_F(PrinterTest, CashDrawerStatusFailsWithThePass) {
  transport->reads = {std::unexpected(platform::Error("port closed"))};
  const auto r = printer.CashDrawerStatus(1);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Message(), "port closed");
  EXPECT_TRUE(driver->drawerQueries.empty());
  EXPECT_EQ(events.list, Strings{kStatus1});  // one pass only, no LED
}

struct EmbedCase {
  bool allow;
  int lineSpacing;
  int width;
  bool can;
};

// Embedding needs the driver's permission, a line spacing of 0 and a width of at least 40; 39 is
// just too narrow.
TEST_F(PrinterTest, CanEmbedQRCode) {
  const std::vector<EmbedCase> cases = {
      {true, 0, 39, false},  {true, 0, 40, true},  {true, 0, 64, true},
      {false, 0, 40, false}, {true, 1, 40, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.allow << " " << c.lineSpacing << " " << c.width);
    driver->allowEmbed = c.allow;
    driver->lineSpacing = c.lineSpacing;
    driver->width = c.width;
    EXPECT_EQ(printer.CanEmbedQRCode(), c.can);
  }
}

// Outside the fixture no LED driver is installed. The output must still succeed, with just the
// status request and the data write recorded.
TEST(PrinterWithoutLedTest, OutputWorksWithNoLedDriverInstalled) {
  Events events;
  auto transport = std::make_shared<FakeTransport>(events);
  transport->reads = {Bytes{0x00}};
  Printer p(std::make_shared<FakeDriver>(), transport, std::make_shared<FakeProcessor>(),
            [](std::chrono::milliseconds) {});
  ASSERT_TRUE(p.SendRawData(Bytes{0x0A}));
  EXPECT_EQ(events.list, (Strings{kStatus1, "write cmd 0A"}));
}

}  // namespace
}  // namespace printer_test
