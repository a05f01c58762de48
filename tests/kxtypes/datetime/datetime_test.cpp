/*
 * Checks the conversions between calendar fields and points in time, and the text, byte and JSON
 * forms of Date, Time and DateTime. The year is held as a byte counted from 2000. Tests that go
 * through the local zone use the LocalZoneTest fixture, which fixes the zone so that expected UTC
 * values do not depend on the machine; the others pass an explicit offset or involve no zone.
 * ToTime accepts fields that are out of range and rolls them over, while IsValid refuses them.
 */
#include "kxtypes/datetime/datetime.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "platform/json_decode.h"
#include "support/scoped_zone.h"

namespace kxtypes::datetime {
namespace {

using ::testing::ElementsAre;
using namespace std::chrono;

// Runs the test in a fixed local zone: Moscow time, three hours east of UTC all year.
class LocalZoneTest : public ::testing::Test {
 protected:
  static TimePoint utc(int y, unsigned m, unsigned d, int h = 0, int min = 0, int s = 0) {
    return sys_days{year{y} / month{m} / day{d}} + hours{h} + minutes{min} + seconds{s};
  }

 private:
  // POSIX zone strings count hours west of Greenwich, so -3 means three hours east. As a fixture
  // member it is in place before each test body runs.
  testsupport::ScopedZone zone_{"MSK-3"};
};

TEST_F(LocalZoneTest, DateValidityIsARoundTripThroughTheCalendar) {
  struct Case {
    Date date;
    bool valid;
  };
  // A date is valid when it comes back unchanged from the calendar. Day 0 and month 13 fail
  // because they roll into a neighbouring month or year.
  const Case cases[] = {
      {{29, 2, 24}, true},   // leap year
      {{31, 2, 24}, false},  // becomes 2 March
      {{29, 2, 23}, false}, {{31, 12, 99}, true}, {{1, 1, 0}, true},
      {{0, 1, 24}, false},  {{1, 13, 24}, false}, {{31, 4, 24}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.date.String());
    EXPECT_EQ(c.date.IsValid(), c.valid);
  }
}

TEST_F(LocalZoneTest, ToTimeIsLocalMidnightAndRollsOver) {
  // Local midnight is three hours ahead of UTC, so 7 March begins at 21:00 UTC on 6 March.
  EXPECT_EQ((Date{7, 3, 24}.ToTime()), utc(2024, 3, 6, 21));
  EXPECT_EQ((Date{32, 1, 24}.ToTime()), (Date{1, 2, 24}.ToTime()));
  EXPECT_EQ((DateTime{{7, 3, 24}, {9, 5, 30}}.ToTime()), utc(2024, 3, 7, 6, 5, 30));
  // 24:00:00 on 31 December is midnight of 1 January in Moscow, which is 21:00 UTC on the 31st.
  EXPECT_EQ((DateTime{{31, 12, 24}, {24, 0, 0}}.ToTime()), utc(2024, 12, 31, 21));
}

TEST_F(LocalZoneTest, NewDateTimeFromTimeUsesTheLocalZone) {
  EXPECT_EQ(NewDateTimeFromTime(utc(2031, 12, 31, 20, 59, 58)),
            (DateTime{{31, 12, 31}, {23, 59, 58}}));
  // Past midnight in Moscow while still the old year in UTC.
  EXPECT_EQ(NewDateTimeFromTime(utc(2031, 12, 31, 21)), (DateTime{{1, 1, 32}, {0, 0, 0}}));
  // Fractions of a second are dropped, not rounded.
  EXPECT_EQ(NewDateTimeFromTime(utc(2024, 3, 7) + milliseconds(999)),
            (DateTime{{7, 3, 24}, {3, 0, 0}}));
}

// A 32-bit time_t ends on 19 January 2038; the drive's dates go on.
TEST_F(LocalZoneTest, DatesPastJanuary2038) {
  EXPECT_EQ((DateTime{{1, 1, 40}, {3, 0, 0}}.ToTime()), utc(2040, 1, 1));
  EXPECT_EQ(NewDateTimeFromTime(utc(2040, 1, 1)), (DateTime{{1, 1, 40}, {3, 0, 0}}));
  // 2^32 - 1 seconds after the epoch; year byte 106 stands for 2106, and 06:28:15 UTC is 09:28:15
  // local.
  EXPECT_EQ(NewDateTimeFromTime(utc(2106, 2, 7, 6, 28, 15)),  // the drive's last second
            (DateTime{{7, 2, 106}, {9, 28, 15}}));
  EXPECT_TRUE((Date{29, 2, 40}.IsValid()));
  EXPECT_FALSE((Date{29, 2, 39}.IsValid()));
}

TEST_F(LocalZoneTest, UnixEpochIsTheUnsetDate) {
  EXPECT_EQ(NewDateTimeFromTime(TimePoint{}), DateTime{});
  // The fraction is dropped before the comparison with the epoch, so half a second later still
  // counts as unset.
  EXPECT_EQ(NewDateTimeFromTime(TimePoint{} + milliseconds(500)), DateTime{});
  // The point itself is compared, not its local fields; otherwise a three-hour offset would give
  // 03:00 on 1 January 1970.
  EXPECT_EQ(NewDateTimeFromTime(TimePoint{}, hours(3)), DateTime{});
  // One second later is a real (if old) date: 1970 does not fit the year byte.
  EXPECT_EQ(NewDateTimeFromTime(TimePoint{} + seconds(1), seconds(0)),
            (DateTime{{1, 1, static_cast<std::uint8_t>(1970 - 2000)}, {0, 0, 1}}));
}

// The second argument is the offset east of UTC and replaces the local zone, so no fixture is
// needed. With +3 hours, 23:59:58 on 31 December 2031 becomes 02:59:58 on 1 January 2032.
TEST(NewDateTimeFromTimeTest, FixedZoneOfThePoint) {
  auto t = sys_days{year{2031} / 12 / 31} + hours{23} + minutes{59} + seconds{58};
  EXPECT_EQ(NewDateTimeFromTime(t, seconds(0)), (DateTime{{31, 12, 31}, {23, 59, 58}}));
  EXPECT_EQ(NewDateTimeFromTime(t, hours(3)), (DateTime{{1, 1, 32}, {2, 59, 58}}));
  EXPECT_EQ(NewDateTimeFromTime(t, -hours(24)), (DateTime{{30, 12, 31}, {23, 59, 58}}));
}

TEST_F(LocalZoneTest, DateTimeSurvivesARoundTrip) {
  const DateTime cases[] = {
      {{7, 3, 24}, {9, 5, 30}}, {{1, 1, 0}, {0, 0, 0}}, {{31, 12, 99}, {23, 59, 59}}};
  // Exact only because the fixed zone has no clock changes: no local time is skipped or occurs
  // twice.
  for (const auto& dt : cases) {
    SCOPED_TRACE(dt.String());
    EXPECT_EQ(NewDateTimeFromTime(dt.ToTime()), dt);
  }
}

TEST(TimeTest, Validity) {
  struct Case {
    Time time;
    bool valid;
  };
  // 24:00:00 is refused here although ToTime accepts it as the next midnight.
  const Case cases[] = {
      {{23, 59, 59}, true}, {{0, 0, 0}, true},    {{24, 0, 0}, false},
      {{12, 60, 0}, false}, {{12, 0, 60}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.time.String());
    EXPECT_EQ(c.time.IsValid(), c.valid);
  }
}

TEST(TextTest, DateTimePrintsDayFirstWithoutSeconds) {
  DateTime dt{{7, 3, 24}, {9, 5, 30}};
  EXPECT_EQ(dt.String(), "07-03-24 09:05");
  EXPECT_EQ(dt.Date.String(), "07-03-24");
  EXPECT_EQ(dt.Time.String(), "09:05");
  EXPECT_EQ(fmt::format("{}|{:+}", dt, dt.Date), "07-03-24 09:05|07-03-24");
  // Three digits are not cut.
  EXPECT_EQ((Date{1, 2, 255}.String()), "01-02-255");
}

TEST(BytesTest, DayFirstFieldOrder) {
  // One byte for each field: year 24 is 0x18 and second 30 is 0x1E.
  EXPECT_THAT((DateTime{{7, 3, 24}, {9, 5, 30}}.Bytes()),
              ElementsAre(0x07, 0x03, 0x18, 0x09, 0x05, 0x1E));
}

TEST(DateTest, IsEqualComparesAllThreeParts) {
  Date d{7, 3, 24};
  EXPECT_TRUE(d.IsEqual({7, 3, 24}));
  EXPECT_FALSE(d.IsEqual({8, 3, 24}));
  EXPECT_FALSE(d.IsEqual({7, 4, 24}));
  EXPECT_FALSE(d.IsEqual({7, 3, 25}));
}

TEST(JsonTest, RoundTrip) {
  DateTime dt{{7, 3, 24}, {9, 5, 30}};
  std::string text = platform::EncodeJSON(dt);
  nlohmann::json j = nlohmann::json::parse(text);
  // Both sides are parsed, so key order and spacing in the encoded text do not matter.
  EXPECT_EQ(
      j, nlohmann::json::parse(
             R"({"Date":{"Day":7,"Month":3,"Year":24},"Time":{"Hour":9,"Minute":5,"Second":30}})"));
  EXPECT_EQ(platform::FromJSON<DateTime>(text), dt);
  // Inside other records the three print their String().
  EXPECT_EQ(platform::PlusV(std::vector<DateTime>{dt}), "[07-03-24 09:05]");
}

}  // namespace
}  // namespace kxtypes::datetime
