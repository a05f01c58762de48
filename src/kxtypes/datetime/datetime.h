#pragma once
// Compact dates and times as the register keeps them: one byte per part, the year counted
// from 2000 (24 means 2024). Plain values without state; safe to use from any thread.

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <concepts>
#include <cstdint>
#include <string>

#include "platform/mapping.h"
#include "platform/plus_v_formatter.h"

namespace kxtypes::datetime {

using TimePoint = std::chrono::system_clock::time_point;

struct Date {
  std::uint8_t Day = 0;
  std::uint8_t Month = 0;
  std::uint8_t Year = 0;

  // "07-03-24": day, month and year, two digits each.
  std::string String() const;
  // Midnight of the date in the device's local time zone. Out-of-range parts roll over the
  // way calendar arithmetic does (day 32 of January is 1 February).
  TimePoint ToTime() const;
  // The date survives a conversion to a point in time and back unchanged.
  bool IsValid() const;
  bool IsEqual(const Date& other) const;

  friend bool operator==(const Date&, const Date&) = default;
};

struct Time {
  std::uint8_t Hour = 0;
  std::uint8_t Minute = 0;
  std::uint8_t Second = 0;

  // "09:05": hour and minute; seconds are not printed.
  std::string String() const;
  // Hour at most 23, minute and second at most 59.
  bool IsValid() const;

  friend bool operator==(const Time&, const Time&) = default;
};

struct DateTime {
  datetime::Date Date;
  datetime::Time Time;

  // "07-03-24 09:05".
  std::string String() const;
  // Day, month, year, hour, minute, second.
  std::array<std::uint8_t, 6> Bytes() const;
  // The point in time in the device's local time zone; out-of-range parts roll over.
  TimePoint ToTime() const;

  friend bool operator==(const DateTime&, const DateTime&) = default;
};

// The DateTime of `t` in the device's local time zone. A point whose Unix time is 0
// (fractions of a second ignored) gives the all-zero DateTime, the unset date. The year is
// kept to 8 bits after subtracting 2000 (1999 gives 255).
DateTime NewDateTimeFromTime(TimePoint t);
// The same, for a point that carries the fixed zone `utcOffset` east of UTC (0 for UTC).
DateTime NewDateTimeFromTime(TimePoint t, std::chrono::seconds utcOffset);

}  // namespace kxtypes::datetime

// JSON: {"Day":d,"Month":m,"Year":y}, {"Hour":h,"Minute":m,"Second":s} and
// {"Date":{...},"Time":{...}}. "%v" and "%+v" print String().
template <>
struct platform::RecordFields<kxtypes::datetime::Date> {
  static constexpr std::string_view name = "Date";
  static constexpr bool stringer = true;
  static constexpr auto fields = std::tuple{Field("Day", &kxtypes::datetime::Date::Day),
                                            Field("Month", &kxtypes::datetime::Date::Month),
                                            Field("Year", &kxtypes::datetime::Date::Year)};
};
template <>
struct platform::RecordFields<kxtypes::datetime::Time> {
  static constexpr std::string_view name = "Time";
  static constexpr bool stringer = true;
  static constexpr auto fields = std::tuple{Field("Hour", &kxtypes::datetime::Time::Hour),
                                            Field("Minute", &kxtypes::datetime::Time::Minute),
                                            Field("Second", &kxtypes::datetime::Time::Second)};
};
template <>
struct platform::RecordFields<kxtypes::datetime::DateTime> {
  static constexpr std::string_view name = "DateTime";
  static constexpr bool stringer = true;
  static constexpr auto fields = std::tuple{Field("Date", &kxtypes::datetime::DateTime::Date),
                                            Field("Time", &kxtypes::datetime::DateTime::Time)};
};

// The three types print their String() form, with "{}" and with "{:+}" alike.
template <class T>
  requires std::same_as<T, kxtypes::datetime::Date> || std::same_as<T, kxtypes::datetime::Time> ||
           std::same_as<T, kxtypes::datetime::DateTime>
struct fmt::formatter<T> : platform::PlusVFormatter {
  auto format(const T& v, fmt::format_context& ctx) const {
    auto s = v.String();
    return std::copy(s.begin(), s.end(), ctx.out());
  }
};
