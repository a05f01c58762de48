#include "platform/local_time.h"

#include <gtest/gtest.h>

#include "support/scoped_zone.h"

namespace platform {
namespace {

using namespace std::chrono;

// Each case sets its zone; the zone before the test comes back after it.
class ZoneTest : public ::testing::Test {
 protected:
  static void Zone(const char* rule) { testsupport::ScopedZone::Set(rule); }

 private:
  testsupport::ScopedZone saved_{"UTC0"};
};

// Central Europe: one hour east of UTC, two in summer, from 01:00 UTC of the last Sunday of
// March to 01:00 UTC of the last Sunday of October.
constexpr const char* kCentralEurope = "CET-1CEST,M3.5.0,M10.5.0/3";
// Moscow: three hours east of UTC all year.
constexpr const char* kMoscow = "MSK-3";

sys_seconds utc(int y, unsigned m, unsigned d, int h = 0, int min = 0, int s = 0) {
  return sys_days{year{y} / month{m} / day{d}} + hours{h} + minutes{min} + seconds{s};
}

struct Reading {
  int year, month, day, hour, minute, second;
};

TEST_F(ZoneTest, LocalReadingsBecomeInstantsUpToTheDrivesLastSecond) {
  struct Case {
    const char* zone;
    Reading local;
    sys_seconds instant;
  };
  const Case cases[] = {
      {kMoscow, {2024, 3, 12, 10, 15, 0}, utc(2024, 3, 12, 7, 15)},
      {kMoscow, {2040, 1, 1, 0, 0, 0}, utc(2039, 12, 31, 21)},
      {kMoscow, {2106, 2, 7, 9, 28, 15}, utc(2106, 2, 7, 6, 28, 15)},  // 2^32 - 1 seconds
      {kCentralEurope, {2024, 1, 15, 12, 0, 0}, utc(2024, 1, 15, 11)},
      {kCentralEurope, {2024, 7, 1, 12, 0, 0}, utc(2024, 7, 1, 10)},
      {kCentralEurope, {2040, 1, 1, 0, 0, 0}, utc(2039, 12, 31, 23)},
      {kCentralEurope, {2040, 7, 1, 12, 0, 0}, utc(2040, 7, 1, 10)},
      // Summer time of 2040 begins on Sunday 25 March and ends on Sunday 28 October.
      {kCentralEurope, {2040, 3, 25, 1, 59, 59}, utc(2040, 3, 25, 0, 59, 59)},
      {kCentralEurope, {2040, 3, 25, 3, 0, 0}, utc(2040, 3, 25, 1)},
      {kCentralEurope, {2040, 10, 27, 12, 0, 0}, utc(2040, 10, 27, 10)},
      {kCentralEurope, {2040, 10, 28, 12, 0, 0}, utc(2040, 10, 28, 11)},
      {kCentralEurope, {2099, 3, 29, 3, 0, 0}, utc(2099, 3, 29, 1)},
      {kCentralEurope, {2100, 3, 28, 3, 0, 0}, utc(2100, 3, 28, 1)},  // 2100 has no 29 February
      {kCentralEurope, {2105, 10, 25, 12, 0, 0}, utc(2105, 10, 25, 11)},
      // Parts out of range roll over.
      {kMoscow, {2039, 13, 1, 0, 0, 0}, utc(2039, 12, 31, 21)},
      {kMoscow, {2040, 3, 0, 3, 0, 0}, utc(2040, 2, 29)},
      {kMoscow, {2040, 12, 31, 24, 0, 0}, utc(2040, 12, 31, 21)},
      {kMoscow, {2041, 1, 1, 0, 0, -1}, utc(2040, 12, 31, 20, 59, 59)},
  };
  for (const auto& c : cases) {
    const auto& r = c.local;
    SCOPED_TRACE(testing::Message() << c.zone << " " << r.year << "-" << r.month << "-" << r.day
                                    << " " << r.hour << ":" << r.minute << ":" << r.second);
    Zone(c.zone);
    EXPECT_EQ(LocalToInstant(r.year, r.month, r.day, r.hour, r.minute, r.second), c.instant);
  }
}

TEST_F(ZoneTest, OffsetsAtInstantsUpToTheDrivesLastSecond) {
  struct Case {
    const char* zone;
    sys_seconds instant;
    seconds offset;
  };
  const Case cases[] = {
      {kMoscow, utc(2024, 3, 12, 7, 15), hours{3}},
      {kMoscow, utc(2040, 1, 1), hours{3}},
      {kMoscow, sys_seconds{seconds{0xFFFFFFFFLL}}, hours{3}},
      {kCentralEurope, utc(2024, 7, 1), hours{2}},
      {kCentralEurope, utc(2040, 1, 1), hours{1}},
      {kCentralEurope, utc(2040, 3, 25, 0, 59, 59), hours{1}},
      {kCentralEurope, utc(2040, 3, 25, 1), hours{2}},
      {kCentralEurope, utc(2040, 10, 28, 0, 59, 59), hours{2}},
      {kCentralEurope, utc(2040, 10, 28, 1), hours{1}},
      {kCentralEurope, utc(2100, 3, 28, 1), hours{2}},
      {kCentralEurope, sys_seconds{seconds{0xFFFFFFFFLL}}, hours{1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.zone << " " << c.instant.time_since_epoch().count());
    Zone(c.zone);
    EXPECT_EQ(LocalOffset(c.instant), c.offset);
  }
}

}  // namespace
}  // namespace platform
