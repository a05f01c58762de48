/*
 * Checks that Red forwards its argument to the installed LedDriver and hands back the driver's
 * status, and that it succeeds quietly when none is installed. The driver set by SetDriver stays
 * in force between calls, so each test sets the state it needs.
 */
#include "hardware/led/led.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

namespace hardware::led {
namespace {

class RecordingLed final : public LedDriver {
 public:
  std::vector<std::array<std::uint8_t, 4>> calls;
  platform::Status result;
  platform::Status Operation(std::uint8_t led, std::uint8_t op, std::uint8_t a,
                             std::uint8_t b) override {
    calls.push_back({led, op, a, b});
    return result;
  }
};

TEST(LedTest, RedWithoutADriverDoesNothing) {
  SetDriver(nullptr);
  EXPECT_TRUE(Red(0));
}

TEST(LedTest, RedGoesToLedZeroWithZeroBytes) {
  auto d = std::make_shared<RecordingLed>();
  SetDriver(d);
  EXPECT_TRUE(Red(0));
  EXPECT_TRUE(Red(1));
  d->result = platform::Fail("gpio busy");
  const auto r = Red(7);
  // Removed before the ASSERT, which leaves the test on failure and would otherwise keep this
  // driver installed for later tests.
  SetDriver(nullptr);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Message(), "gpio busy");
  EXPECT_EQ(d->calls,
            (std::vector<std::array<std::uint8_t, 4>>{{0, 0, 0, 0}, {0, 1, 0, 0}, {0, 7, 0, 0}}));
  EXPECT_TRUE(Red(1));
  EXPECT_EQ(d->calls.size(), 3u);  // removed: no longer called
}

}  // namespace
}  // namespace hardware::led
