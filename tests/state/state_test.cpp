/*
 * Checks the one process-wide record behind Getter, Setter, GetterSetter and Accessor, from a
 * single thread. Values go in through one handle and are read back through another, often a
 * temporary made for that call, so a handle with private state would fail. Reset brings the record
 * back to its start values around each test, while Init sets the data root, the hash file name and
 * the addresses, empties the fatal history and leaves the mode alone. Several tests also capture
 * the log, because its exact lines are part of the expected behaviour.
 */
#include "state/state.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/log.h"
#include "state/local_addresses.h"

namespace state {
namespace {

using kxtypes::state::DetailDB;
using kxtypes::state::DetailFN;
using kxtypes::state::DetailNone;
using kxtypes::state::ModeAfterStart;
using kxtypes::state::ModeFatal;
using kxtypes::state::ModeTurnOpen;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Every test starts from the record as it is at program start.
class StateTest : public ::testing::Test {
 protected:
  // The record outlives a test, so it is reset on both sides: before, to drop what earlier code
  // left, and after, so that nothing leaks into the next test.
  void SetUp() override { Reset(); }
  void TearDown() override { Reset(); }
};

// Sets or unsets an environment variable for one scope.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    // The old value is copied into a string before the variable changes, since the pointer from
    // getenv may not survive setenv or unsetenv. A variable that was not set leaves saved_ empty.
    if (const char* old = std::getenv(name)) saved_ = old;
    if (value) {
      ::setenv(name, value->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }
  // Unset and empty are kept apart: a variable that did not exist is removed again, not set to an
  // empty text.
  ~ScopedEnv() {
    if (saved_) {
      ::setenv(name_, saved_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  // Held as a bare pointer and used again in the destructor, so the name must outlive the object;
  // the string literals passed here do.
  const char* name_;
  std::optional<std::string> saved_;
};

// The search resumes one character after each hit, so overlapping matches count too: "aa" is found
// twice in "aaa". An empty needle would match at every position.
int countOf(const std::string& text, const std::string& needle) {
  int n = 0;
  for (auto pos = text.find(needle); pos != std::string::npos; pos = text.find(needle, pos + 1)) {
    ++n;
  }
  return n;
}

TEST_F(StateTest, ProgramStartValues) {
  Getter g;
  EXPECT_EQ(g.GetMode(), ModeAfterStart);
  EXPECT_THAT(g.GetFatalDetails(), IsEmpty());
  EXPECT_EQ(g.GetLastFatalDetails(), DetailNone);
  EXPECT_EQ(g.GetTurn(), nullptr);
  EXPECT_EQ(g.GetDoc(), nullptr);
  EXPECT_THAT(g.GetFileHash(), IsEmpty());
  EXPECT_FALSE(g.GetDeviceLocked());
  EXPECT_EQ(g.GetDeviceLockedTill(), TimePoint{});
  EXPECT_EQ(g.GetRegistrationParameters(0), RegistrationParameters{});
  EXPECT_EQ(g.GetRegistrationParameters(1), RegistrationParameters{});
}

TEST_F(StateTest, SetModeLogsOldAndNewName) {
  platform::log::Capture log;
  Setter{}.SetMode(ModeTurnOpen, DetailNone);
  EXPECT_TRUE(log.Contains("debug Changing state from ПОСЛЕ СТАРТА to СМЕНА ОТКРЫТА\n"))
      << log.Text();
  EXPECT_EQ(Getter{}.GetMode(), ModeTurnOpen);

  // Changing to the mode in force is allowed and logged the same way.
  Setter{}.SetMode(ModeTurnOpen, DetailNone);
  EXPECT_TRUE(log.Contains("debug Changing state from СМЕНА ОТКРЫТА to СМЕНА ОТКРЫТА\n"))
      << log.Text();
}

// A mode with no name is stored like any other, and its name is logged as empty text. That leaves
// nothing after "to " in the first line and two spaces in a row after "from" in the second.
TEST_F(StateTest, SetModeAcceptsUndefinedModesWithEmptyNames) {
  platform::log::Capture log;
  Setter{}.SetMode(DeviceMode(5), DetailNone);
  EXPECT_EQ(Getter{}.GetMode(), DeviceMode(5));
  Setter{}.SetMode(ModeFatal, DetailNone);
  EXPECT_EQ(Getter{}.GetMode(), ModeFatal);
  EXPECT_TRUE(log.Contains("Changing state from ПОСЛЕ СТАРТА to \n")) << log.Text();
  EXPECT_TRUE(log.Contains("Changing state from  to ФАТАЛЬНАЯ ОШИБКА УСТРОЙСТВА\n")) << log.Text();
  // A fatal mode without a detail records nothing.
  EXPECT_THAT(Getter{}.GetFatalDetails(), IsEmpty());
  EXPECT_EQ(Getter{}.GetLastFatalDetails(), DetailNone);
}

TEST_F(StateTest, LastFatalDetailOutlivesTheFatalMode) {
  Setter{}.SetMode(ModeFatal, DetailDB);
  Setter{}.SetMode(ModeTurnOpen, DetailNone);
  EXPECT_EQ(Getter{}.GetMode(), ModeTurnOpen);
  // Leaving the fatal mode with DetailNone neither clears the history nor overwrites the last
  // detail.
  EXPECT_THAT(Getter{}.GetFatalDetails(), ElementsAre(DetailDB));
  EXPECT_EQ(Getter{}.GetLastFatalDetails(), DetailDB);
}

TEST_F(StateTest, HistoryKeepsEveryDetailOldestFirst) {
  Setter{}.SetMode(ModeFatal, DetailDB);
  Setter{}.SetMode(ModeFatal, DetailFN);
  Setter{}.SetMode(ModeFatal, DetailDB);
  // Repeats are kept: DetailDB appears twice because it was set twice, with DetailFN between.
  EXPECT_THAT(Getter{}.GetFatalDetails(), ElementsAre(DetailDB, DetailFN, DetailDB));
  EXPECT_EQ(Getter{}.GetLastFatalDetails(), DetailDB);
  // A detail outside the table is still a non-zero detail.
  Setter{}.SetMode(ModeFatal, DeviceFatalDetail(77));
  EXPECT_EQ(Getter{}.GetFatalDetails().size(), 4u);
  EXPECT_EQ(Getter{}.GetLastFatalDetails(), DeviceFatalDetail(77));
}

TEST_F(StateTest, ModeAndDeviceLockAreIndependent) {
  const TimePoint till = TimePoint{} + std::chrono::hours(1000);
  Setter{}.SetDeviceLocked(true);
  Setter{}.SetDeviceLockedTill(till);
  Setter{}.SetMode(ModeFatal, DetailDB);
  Setter{}.SetMode(ModeAfterStart, DetailNone);
  EXPECT_TRUE(Getter{}.GetDeviceLocked());
  EXPECT_EQ(Getter{}.GetDeviceLockedTill(), till);
  // Unlocking must not bring back or alter a mode, just as the two mode changes above left the
  // lock and its deadline alone.
  Setter{}.SetDeviceLocked(false);
  EXPECT_EQ(Getter{}.GetMode(), ModeAfterStart);
}

TEST_F(StateTest, InitTakesDataRootFromEnvironment) {
  struct Case {
    std::optional<std::string> env;
    std::string root;
  };
  const Case cases[] = {
      {std::nullopt, "."},
      {"", "."},
      {"/mnt/data", "/mnt/data"},
      {"relative/dir/", "relative/dir/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.env.value_or("<unset>"));
    // Declared inside the loop so that each case restores DATA_ROOT before the next one sets it.
    // There is no Reset in between, so every Init has to replace the root of the case before;
    // unset and empty both give ".", and a trailing slash is kept.
    ScopedEnv env("DATA_ROOT", c.env);
    Init();
    EXPECT_EQ(Getter{}.GetDataRoot(), c.root);
  }
}

TEST_F(StateTest, InitCompletesTheRecordAndLeavesTheModeAlone) {
  Setter{}.SetMode(ModeFatal, DetailDB);
  Setter{}.SetFileForHash("other.bin");
  Setter{}.SetCashier(7);
  // Capturing starts after the preparing writes, so the text holds what Init logs and not the mode
  // change above.
  platform::log::Capture log;
  Init();
  EXPECT_TRUE(log.Contains("info Инициализация глобального состояния\n")) << log.Text();
  EXPECT_TRUE(log.Contains("debug IPs: [")) << log.Text();
  EXPECT_EQ(Getter{}.GetFileForHash(), "KX.bin");
  EXPECT_THAT(Getter{}.GetFatalDetails(), IsEmpty());
  EXPECT_EQ(Getter{}.GetMode(), ModeFatal);
  // The last detail is kept apart from the history: the list is empty by now, yet DetailDB is
  // still reported.
  EXPECT_EQ(Getter{}.GetLastFatalDetails(), DetailDB);
  EXPECT_EQ(Getter{}.GetCashier(), 7);
}

TEST_F(StateTest, InitCollectsTheIPv4AddressesOfEth0) {
  Init();
  // Whatever this host has, the store holds what the selection gives for it: no address of
  // another interface and no IPv6 address.
  std::vector<std::string> expected;
  for (const InterfaceAddress& a : ListInterfaceAddresses()) {
    if (a.Interface.Name == "eth0" && a.IP.find('.') != std::string::npos) expected.push_back(a.IP);
  }
  // Whole lists are compared, so the order of the listing counts as well. On a host without eth0
  // both are empty and the loop below checks nothing.
  EXPECT_EQ(Getter{}.GetIP(), expected);
  for (const std::string& ip : Getter{}.GetIP()) {
    EXPECT_NE(ip, "127.0.0.1");
    EXPECT_EQ(ip.find(':'), std::string::npos) << ip;
  }
}

TEST_F(StateTest, FirstFileHashWins) {
  const std::vector<std::uint8_t> a{0xDE, 0xAD, 0xBE, 0xEF};
  const std::vector<std::uint8_t> b{0x01, 0x02};
  platform::log::Capture log;
  Setter{}.SetFileHash(a);
  EXPECT_TRUE(log.Contains("debug Set hash\n")) << log.Text();
  EXPECT_FALSE(log.Contains("SKIP hash"));
  Setter{}.SetFileHash(b);
  EXPECT_TRUE(log.Contains("debug SKIP hash\n")) << log.Text();
  EXPECT_EQ(Getter{}.GetFileHash(), a);
  // Not even an empty hash clears it.
  Setter{}.SetFileHash({});
  EXPECT_EQ(Getter{}.GetFileHash(), a);
  // Three calls were made: the first stored its hash, and the second and the empty third were each
  // skipped.
  EXPECT_EQ(countOf(log.Text(), "Set hash"), 1);
  EXPECT_EQ(countOf(log.Text(), "SKIP hash"), 2);
}

// Storing an empty hash does not use up the single chance to set one, so the real hash that
// follows is still accepted.
TEST_F(StateTest, AnEmptyHashIsNoHash) {
  const std::vector<std::uint8_t> a{0xAA};
  Setter{}.SetFileHash({});
  EXPECT_THAT(Getter{}.GetFileHash(), IsEmpty());
  Setter{}.SetFileHash(a);
  EXPECT_EQ(Getter{}.GetFileHash(), a);
}

// The tag goes into several fields, so sets made with different tags compare unequal and a mix-up
// between stores shows.
RegistrationParameters sampleParameters(const std::string& tag) {
  RegistrationParameters p;
  p.UserINN = INN("77010" + tag);
  p.SerialNumber = "SN-" + tag;
  p.Name = "ООО Ромашка " + tag;
  p.Address = "Москва, ул. " + tag;
  p.TaxMode = TaxMode(0x03);
  p.Place = "place " + tag;
  return p;
}

TEST_F(StateTest, RegistrationParameterSetsAreSelectedByStore) {
  struct Case {
    RegistrationParametersStore store;
    bool current;  // the set in force is the one written
  };
  // Only store 0 means the set in force. Any other number tried here, 1, 2 or 255, lands in the
  // same second set, which is why the copy is read back through store 1 below.
  const Case cases[] = {{0, true}, {1, false}, {2, false}, {255, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.store));
    // The cases share one test, so the set written by the previous case has to be cleared by hand.
    Reset();
    const RegistrationParameters p = sampleParameters(std::to_string(c.store));
    Setter{}.SetRegistrationParameters(p, c.store);
    Getter g;
    EXPECT_EQ(g.GetRegistrationParameters(c.store), p);
    // One set must hold p and the other stay at its defaults. The conditional yields a temporary,
    // and binding it to a const reference keeps it alive to the end of the loop body.
    const RegistrationParameters& current = c.current ? p : RegistrationParameters{};
    const RegistrationParameters& copy = c.current ? RegistrationParameters{} : p;
    EXPECT_EQ(g.GetRegistrationParameters(0), current);
    EXPECT_EQ(g.GetRegistrationParameters(1), copy);
    // The single-field getters follow the set in force: after a write to store 1 they still give
    // default values.
    EXPECT_EQ(g.GetUserName(), current.Name);
    EXPECT_EQ(g.GetUserAddress(), current.Address);
    EXPECT_EQ(g.GetUserInn(), current.UserINN);
    EXPECT_EQ(g.GetUserTaxType(), current.TaxMode);
    EXPECT_EQ(g.GetSerialNumber(), current.SerialNumber);
  }
}

TEST_F(StateTest, TurnAndDocumentAreSharedNotCopied) {
  auto turn = std::make_shared<Turn>();
  Getter{}.SetTurn(turn);
  EXPECT_EQ(Getter{}.GetTurn(), turn);
  // The change is made through the test's own pointer after the turn was stored, so seeing it in
  // the store proves that both point at one object.
  turn->Open = true;
  EXPECT_TRUE(Getter{}.GetTurn()->Open);

  auto doc = std::make_shared<Doc>();
  Setter{}.SetDoc(doc);
  EXPECT_EQ(Getter{}.GetDoc(), doc);
  Setter{}.SetDoc(nullptr);
  EXPECT_EQ(Getter{}.GetDoc(), nullptr);
  EXPECT_EQ(Getter{}.GetTurn(), turn);
}

// Every operation of the accessor reaches the one record that the handles see: values
// written through the interface are read back through Getter, and the other way round.
TEST_F(StateTest, AccessorAndHandlesShareOneRecord) {
  const GetterSetter handle;
  // A copied handle must reach the same record, so the writes go through the copy and one read
  // near the end goes through the original.
  const GetterSetter copy = handle;
  const kxtypes::state::GetterSetter& gs = copy;
  auto turn = std::make_shared<Turn>();
  auto doc = std::make_shared<Doc>();
  const TimePoint till = TimePoint{} + std::chrono::seconds(1'700'000'000);

  gs.SetAfterStartFNSerial("9999078900001234");
  gs.SetCashier(42);
  gs.SetDeviceLocked(true);
  gs.SetDeviceLockedTill(till);
  gs.SetDoc(doc);
  gs.SetFileForHash("fw.bin");
  gs.SetFileHash({1, 2, 3});
  gs.SetLastDocInTurn(DocNumber(513));
  gs.SetLogFileName("/var/log/kx.log");
  gs.SetMode(ModeFatal, DetailFN);
  gs.SetRegistrationParameters(sampleParameters("cur"), 0);
  gs.SetRegistrationParameters(sampleParameters("copy"), 1);
  gs.SetTurn(turn);

  Getter g;
  EXPECT_EQ(g.GetAfterStartFNSerial(), "9999078900001234");
  EXPECT_EQ(g.GetCashier(), 42);
  EXPECT_TRUE(g.GetDeviceLocked());
  EXPECT_EQ(g.GetDeviceLockedTill(), till);
  EXPECT_EQ(g.GetDoc(), doc);
  EXPECT_EQ(g.GetFileForHash(), "fw.bin");
  EXPECT_EQ(g.GetFileHash(), (std::vector<std::uint8_t>{1, 2, 3}));
  EXPECT_EQ(g.GetLastDocInTurn(), DocNumber(513));
  EXPECT_EQ(g.GetLogFileName(), "/var/log/kx.log");
  EXPECT_EQ(g.GetMode(), ModeFatal);
  EXPECT_THAT(g.GetFatalDetails(), ElementsAre(DetailFN));
  EXPECT_EQ(g.GetLastFatalDetails(), DetailFN);
  EXPECT_EQ(g.GetRegistrationParameters(0), sampleParameters("cur"));
  EXPECT_EQ(g.GetRegistrationParameters(1), sampleParameters("copy"));
  EXPECT_EQ(g.GetTurn(), turn);

  // And back: written through the handles, read through the interface.
  Setter s;
  s.SetAfterStartFNSerial("A");
  s.SetCashier(3);
  s.SetDeviceLocked(false);
  s.SetDeviceLockedTill(TimePoint{});
  s.SetDoc(nullptr);
  s.SetFileForHash("B");
  s.SetLastDocInTurn(DocNumber(2));
  s.SetLogFileName("C");
  // A detail is passed with a mode that is not fatal, and it still becomes the last fatal detail
  // read back below.
  s.SetMode(ModeTurnOpen, DetailDB);
  s.SetRegistrationParameters(sampleParameters("x"), 0);
  g.SetTurn(nullptr);
  ScopedEnv env("DATA_ROOT", "/srv/kx");
  // Runs after the writes on purpose: it replaces the file name "B" with KX.bin and takes the new
  // data root, while the cashier, lock, log file name and mode must come through unchanged.
  Init();

  EXPECT_EQ(gs.GetAfterStartFNSerial(), "A");
  EXPECT_EQ(gs.GetCashier(), 3);
  EXPECT_FALSE(gs.GetDeviceLocked());
  EXPECT_EQ(gs.GetDeviceLockedTill(), TimePoint{});
  EXPECT_EQ(gs.GetDoc(), nullptr);
  EXPECT_EQ(gs.GetDataRoot(), "/srv/kx");
  EXPECT_EQ(gs.GetFileForHash(), "KX.bin");
  EXPECT_EQ(gs.GetLastDocInTurn(), DocNumber(2));
  EXPECT_EQ(gs.GetLogFileName(), "C");
  EXPECT_EQ(gs.GetMode(), ModeTurnOpen);
  EXPECT_THAT(gs.GetFatalDetails(), IsEmpty());  // emptied by Init
  EXPECT_EQ(gs.GetLastFatalDetails(), DetailDB);
  EXPECT_EQ(gs.GetIP(), g.GetIP());
  EXPECT_EQ(gs.GetUserName(), sampleParameters("x").Name);
  EXPECT_EQ(gs.GetUserAddress(), sampleParameters("x").Address);
  EXPECT_EQ(gs.GetUserTaxType(), sampleParameters("x").TaxMode);
  EXPECT_EQ(gs.GetSerialNumber(), sampleParameters("x").SerialNumber);
  EXPECT_EQ(handle.GetUserInn(), sampleParameters("x").UserINN);
  EXPECT_EQ(gs.GetTurn(), nullptr);

  // The shared accessor for holders is the same record as well.
  EXPECT_EQ(Accessor()->GetCashier(), 3);
}

}  // namespace
}  // namespace state
