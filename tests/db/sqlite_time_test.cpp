/*
 * Checks ParseSQLiteTime from both sides: a table of texts it must read, paired with the UTC
 * instants they stand for, and a table of texts for which it must return no value. The expected
 * instants are built by a small helper from a calendar date and a time of day, so they do not
 * depend on the parser. Both loops put the text into a trace, so a failure names the case it came
 * from.
 */
#include "db/sqlite_time.h"

#include <date/date.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace db {
namespace {

using namespace std::chrono;
using namespace std::chrono_literals;

// sys_days gives midnight UTC of the date, and the time of day is added to it. The cast is needed
// where system_clock ticks more coarsely than a nanosecond, since that conversion loses digits and
// is not implicit.
system_clock::time_point utc(int y, unsigned mo, unsigned d, nanoseconds tod = 0ns) {
  return system_clock::time_point(date::sys_days(date::year{y} / mo / d)) +
         duration_cast<system_clock::duration>(tod);
}

TEST(ParseSQLiteTime, ReadsEveryDateTimeFormAsUTC) {
  struct Case {
    std::string text;
    system_clock::time_point want;
  };
  // An offset is subtracted to get UTC: 09:05:30.25-01:30 is 10:35:30.25, and 23:30-01:00 on 7
  // March becomes 00:30 on 8 March.
  const Case cases[] = {
      // What CURRENT_TIMESTAMP writes.
      {"2024-03-07 09:05:30", utc(2024, 3, 7, 9h + 5min + 30s)},
      {"2024-03-07T09:05:30", utc(2024, 3, 7, 9h + 5min + 30s)},
      {"2024-03-07 09:05:30Z", utc(2024, 3, 7, 9h + 5min + 30s)},
      {"2024-03-07 09:05:30.5", utc(2024, 3, 7, 9h + 5min + 30s + 500ms)},
      {"2024-03-07 09:05:30.123", utc(2024, 3, 7, 9h + 5min + 30s + 123ms)},
      {"2024-03-07T09:05:30.123456789", utc(2024, 3, 7, 9h + 5min + 30s + 123456789ns)},
      // Digits beyond the nanosecond are ignored.
      {"2024-03-07 09:05:30.1234567891", utc(2024, 3, 7, 9h + 5min + 30s + 123456789ns)},
      {"2024-03-07 09:05:30+03:00", utc(2024, 3, 7, 6h + 5min + 30s)},
      {"2024-03-07 09:05:30.25-01:30", utc(2024, 3, 7, 10h + 35min + 30s + 250ms)},
      {"2024-03-07T23:30:00-01:00", utc(2024, 3, 8, 30min)},
      {"2024-03-07 09:05", utc(2024, 3, 7, 9h + 5min)},
      {"2024-03-07T09:05", utc(2024, 3, 7, 9h + 5min)},
      {"2024-03-07 09:05+02:00", utc(2024, 3, 7, 7h + 5min)},
      {"2024-03-07", utc(2024, 3, 7)},
      {"2024-03-07Z", utc(2024, 3, 7)},
      {"2024-02-29 00:00:00", utc(2024, 2, 29)},
      {"1970-01-01 00:00:00", system_clock::time_point{}},
      {"1969-12-31 23:59:59", system_clock::time_point{} - 1s},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto got = ParseSQLiteTime(c.text);
    // Stops here on an empty result, because the next line dereferences it.
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(*got, c.want);
  }
}

TEST(ParseSQLiteTime, RefusesTextsThatFitNoForm) {
  // The last two dates are well formed but out of range: 64 bits of nanoseconds around 1970 reach
  // only from 1677 to 2262.
  const char* cases[] = {
      "",
      "now",
      "2024-3-7",
      "24-03-07 09:05:30",
      "2024/03/07 09:05:30",
      "2024-02-30",  // no such day
      "2023-02-29",  // not a leap year
      "2024-13-01",  // no such month
      "2024-00-10",
      "2024-03-07 24:00:00",  // hour out of range
      "2024-03-07 09:60:00",
      "2024-03-07 09:05:60",  // no leap second
      "2024-03-07 9:05:30",
      "2024-03-07 09:05:30.",  // a point without digits
      "2024-03-07 09:05:30+0300",
      "2024-03-07 09:05:30+24:00",
      "2024-03-07 09:05:30+03:00Z",
      "2024-03-07+03:00",  // an offset needs a time
      "2024-03-07 09:05:30 ",
      " 2024-03-07",
      "2024-03-07x",
      "09:05:30",  // a time alone
      "2024-03-07 09:05:30abc",
      "2600-01-01 00:00:00",  // beyond the nanosecond clock
      "1600-01-01 00:00:00",
  };
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(ParseSQLiteTime(text).has_value());
  }
}

}  // namespace
}  // namespace db
