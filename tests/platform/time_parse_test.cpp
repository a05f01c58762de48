// The SQLite forms are pinned by tests/db/sqlite_time_test.cpp; these are the RFC 3339 texts
// of JSON records and the edges of the offset, the fraction and the clock.
#include "platform/time_parse.h"

#include <date/date.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace platform {
namespace {

using namespace std::chrono_literals;
using std::chrono::system_clock;

TEST(ParseTime, RFC3339TextsAndTheEdges) {
  const system_clock::time_point march7 = date::sys_days{date::year{2024} / 3 / 7};
  struct Case {
    std::string text;
    std::optional<system_clock::time_point> want;  // nullopt: refused
  };
  const Case cases[] = {
      {"2024-03-07T09:05:30Z", march7 + 9h + 5min + 30s},
      {"2024-03-07t09:05:30z", march7 + 9h + 5min + 30s},
      {"2024-03-07T09:05:30.5Z", march7 + 9h + 5min + 30s + 500ms},
      {"2024-03-07T09:05:30.000000001+00:00", march7 + 9h + 5min + 30s + 1ns},
      {"2024-03-07T00:30:00+23:59", march7 - 23h - 29min},
      {"2024-03-07T23:59:59-23:59", march7 + 47h + 58min + 59s},
      // Digits beyond the nanosecond are dropped, not rounded.
      {"2024-03-07T09:05:30.9999999999Z", march7 + 9h + 5min + 30s + 999999999ns},
      // The last whole seconds whose every fraction the nanosecond clock holds.
      {"2262-04-11T23:47:15Z", system_clock::time_point(9223372035s)},
      {"1677-09-21T00:12:45Z", system_clock::time_point(-9223372035s)},
      {"2262-04-11T23:47:16Z", std::nullopt},
      {"1677-09-21T00:12:44Z", std::nullopt},
      // An offset has two-digit hours and minutes, and is less than a day.
      {"2024-03-07T09:05:30+3:00", std::nullopt},
      {"2024-03-07T09:05:30+03", std::nullopt},
      {"2024-03-07T09:05:30-24:00", std::nullopt},
      {"2024-03-07T09:05:30+03:60", std::nullopt},
      {"2024-03-07T09:05:30z+03:00", std::nullopt},
      {"2024-03-07TT09:05:30", std::nullopt},
      {"+2024-03-07", std::nullopt},
      {"2024-03-07T09:05:30.5.5", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseTime(c.text), c.want);
  }
}

// The settings cells keep points in time as RFC 3339 texts and give them back with the offset
// they were written with; nothing looser than RFC 3339 is taken.
TEST(ParseRFC3339, KeepsTheOffsetAndRefusesOtherForms) {
  const system_clock::time_point march7 = date::sys_days{date::year{2024} / 3 / 7};
  struct Case {
    std::string text;
    std::optional<OffsetTime> want;  // nullopt: refused
  };
  const Case cases[] = {
      {"2024-03-07T09:05:30Z", OffsetTime{march7 + 9h + 5min + 30s, 0s}},
      {"2024-03-07T12:05:30.25+03:00", OffsetTime{march7 + 9h + 5min + 30s + 250ms, 3h}},
      {"2024-03-07T04:35:30-04:30", OffsetTime{march7 + 9h + 5min + 30s, -4h - 30min}},
      {"2024-02-29T00:00:00+00:00", OffsetTime{march7 - 7 * 24h, 0s}},
      {"2024-03-07T09:05:30", std::nullopt},  // no zone
      {"2024-03-07 09:05:30Z", std::nullopt},
      {"2024-03-07t09:05:30z", std::nullopt},
      {"2024-03-07T09:05Z", std::nullopt},
      {"2024-03-07", std::nullopt},
      {"2023-02-29T00:00:00Z", std::nullopt},
      {"2024-03-07T24:00:00Z", std::nullopt},
      {"2024-03-07T09:05:30.Z", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseRFC3339(c.text), c.want);
  }
}

}  // namespace
}  // namespace platform
