/*
 * Turns the register's one-byte date and time parts into points in time and back. Going out, the
 * parts are read as local time with 2000 added to the year; coming back, a UTC offset is added and
 * the sum split into parts. Date validity rests on making both trips.
 */
#include "kxtypes/datetime/datetime.h"

#include "platform/local_time.h"

namespace kxtypes::datetime {
namespace {

// Out-of-range parts roll over as in mktime; the zone rules find summer time themselves.
TimePoint localTime(int year, int month, int day, int hour, int minute, int second) {
  return platform::LocalToInstant(year, month, day, hour, minute, second);
}

DateTime fromParts(int year, unsigned month, unsigned day, long hour, long minute, long second) {
  return DateTime{
      .Date = {.Day = static_cast<std::uint8_t>(day),
               .Month = static_cast<std::uint8_t>(month),
               .Year = static_cast<std::uint8_t>(year - 2000)},
      .Time = {.Hour = static_cast<std::uint8_t>(hour),
               .Minute = static_cast<std::uint8_t>(minute),
               .Second = static_cast<std::uint8_t>(second)},
  };
}

}  // namespace

std::string Date::String() const { return fmt::format("{:02d}-{:02d}-{:02d}", Day, Month, Year); }

TimePoint Date::ToTime() const { return localTime(2000 + Year, Month, Day, 0, 0, 0); }

// 31-02-24 rolls over to 2 March 2024, which comes back as 02-03-24 and so differs. An all-zero
// date rolls back to 30 November 1999 and is refused too.
bool Date::IsValid() const { return IsEqual(NewDateTimeFromTime(ToTime()).Date); }

bool Date::IsEqual(const Date& other) const {
  return Day == other.Day && Month == other.Month && Year == other.Year;
}

std::string Time::String() const { return fmt::format("{:02d}:{:02d}", Hour, Minute); }

bool Time::IsValid() const { return Hour <= 23 && Minute <= 59 && Second <= 59; }

std::string DateTime::String() const { return Date.String() + " " + Time.String(); }

std::array<std::uint8_t, 6> DateTime::Bytes() const {
  return {Date.Day, Date.Month, Date.Year, Time.Hour, Time.Minute, Time.Second};
}

TimePoint DateTime::ToTime() const {
  return localTime(2000 + Date.Year, Date.Month, Date.Day, Time.Hour, Time.Minute, Time.Second);
}

DateTime NewDateTimeFromTime(TimePoint t) {
  return NewDateTimeFromTime(t, platform::LocalOffset(std::chrono::floor<std::chrono::seconds>(t)));
}

DateTime NewDateTimeFromTime(TimePoint t, std::chrono::seconds utcOffset) {
  using namespace std::chrono;
  auto secs = floor<seconds>(t);
  // Tested before the offset is added, so the instant 1970-01-01 00:00 UTC means unset, whatever
  // the zone.
  if (secs.time_since_epoch().count() == 0) return DateTime{};
  // With the offset added, plain calendar arithmetic yields local parts: 22:30 UTC on 31 December
  // 2023 at +3 h becomes 01:30 on 1 January 2024. Floor, unlike truncation, keeps the time of day
  // non-negative before 1970.
  auto wall = secs + utcOffset;
  auto day = floor<days>(wall);
  year_month_day ymd{day};
  hh_mm_ss hms{wall - day};
  return fromParts(static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                   static_cast<unsigned>(ymd.day()), hms.hours().count(), hms.minutes().count(),
                   hms.seconds().count());
}

}  // namespace kxtypes::datetime
