#include "fiscal_store/transport/power.h"

#include <sys/stat.h>

#include <cstdlib>

#include "fiscal_store/transport/power_fixture.h"
#include "platform/log.h"

namespace fiscal_store::transport {
namespace {

using namespace std::chrono_literals;

TEST_F(PowerLineTest, PowerOnWritesZeroWithoutPause) {
  ASSERT_TRUE(FNPowerOn().has_value());
  EXPECT_EQ(content(file_), "0");
  EXPECT_TRUE(pauses_.empty());
  struct stat st{};
  ASSERT_EQ(::stat(file_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST_F(PowerLineTest, ResetSwitchesOffThenOnWithTwoPauses) {
  platform::log::Capture capture;
  ASSERT_TRUE(HWReset(5s).has_value());
  EXPECT_EQ(pauses_, (std::vector<std::chrono::milliseconds>{5s, 5s}));
  EXPECT_EQ(seenAtPause_, (std::vector<std::string>{"1", "0"}));
  EXPECT_EQ(content(file_), "0");
  auto log = capture.Text();
  EXPECT_LT(log.find("info FN ResetHW"), log.find("debug FN POwerOff"));
  EXPECT_LT(log.find("debug FN POwerOff"), log.find("debug FN POwerOn"));
  EXPECT_LT(log.find("debug FN POwerOn"), log.find("debug FN ResetHW done"));
}

TEST_F(PowerLineTest, WriteReplacesTheWholeContent) {
  {
    std::ofstream out(file_);
    out << "stale content\n";
  }
  ASSERT_TRUE(FNPowerOn().has_value());
  // Writing without truncation would leave "0tale content" behind.
  EXPECT_EQ(content(file_), "0");
}

TEST_F(PowerLineTest, MissingLineFailsAtOnce) {
  useFile((dir_ / "no-such-dir" / "data").string());
  platform::log::Capture capture;
  auto on = FNPowerOn();
  ASSERT_FALSE(on.has_value());
  EXPECT_THAT(on.error().Message(), testing::HasSubstr("no-such-dir/data"));
  EXPECT_TRUE(capture.Contains("debug open "));

  auto reset = HWReset(5s);
  ASSERT_FALSE(reset.has_value());
  // Switching off fails first, so the reset returns before either pause.
  EXPECT_TRUE(pauses_.empty());
}

TEST_F(PowerLineTest, PauseOverrideReplacesTheCallersPause) {
  PowerSettings s;
  s.controlFile = file_.string();
  // An override of 0ms differs from none: both pauses are still requested, each with 0 instead of
  // 5 s.
  s.pauseOverride = 0ms;
  s.sleep = [this](std::chrono::milliseconds d) { pauses_.push_back(d); };
  SetPowerSettings(s);
  ASSERT_TRUE(HWReset(5s).has_value());
  EXPECT_EQ(pauses_, (std::vector<std::chrono::milliseconds>{0ms, 0ms}));
}

TEST(PowerSettingsFromEnvironment, DefaultsAndOverrides) {
  ::unsetenv("KX_FN_POWER_FILE");
  ::unsetenv("KX_FN_RESET_PAUSE_MS");
  auto d = PowerSettingsFromEnvironment();
  EXPECT_EQ(d.controlFile, "/sys/class/gpio_sw/PC4/data");
  EXPECT_FALSE(d.pauseOverride.has_value());

  ::setenv("KX_FN_POWER_FILE", "/tmp/fn_power", 1);
  ::setenv("KX_FN_RESET_PAUSE_MS", "25", 1);
  auto o = PowerSettingsFromEnvironment();
  EXPECT_EQ(o.controlFile, "/tmp/fn_power");
  EXPECT_EQ(o.pauseOverride, 25ms);

  ::setenv("KX_FN_RESET_PAUSE_MS", "soon", 1);
  // Text that is not a number leaves the override unset instead of turning it into a pause of 0.
  EXPECT_FALSE(PowerSettingsFromEnvironment().pauseOverride.has_value());
  ::unsetenv("KX_FN_POWER_FILE");
  ::unsetenv("KX_FN_RESET_PAUSE_MS");
}

}  // namespace
}  // namespace fiscal_store::transport
