#pragma once
// Reading date-time texts into a point in time: the texts SQLite writes and accepts, and the
// date-time texts of RFC 3339 (JSON records), which are among them.

#include <chrono>
#include <optional>
#include <string_view>

namespace platform {

// Parses a date-time text in UTC:
//   YYYY-MM-DD                      a date alone (midnight)
//   YYYY-MM-DD HH:MM                "T" (or "t") may stand for the blank
//   YYYY-MM-DD HH:MM:SS             what SQLite's CURRENT_TIMESTAMP writes
//   YYYY-MM-DD HH:MM:SS.F...        1 to 9 fraction digits count, further digits are ignored
// optionally followed by "Z" or "z" (also after a date alone) or, after a time, by a numeric
// offset "+HH:MM" / "-HH:MM" that is taken away to give UTC. Every field has exactly the digits
// shown and is range-checked (month 1-12, a day that exists in its month, hour 0-23, minute
// and second 0-59, offset below 24 hours). Gives nullopt for a text that fits none of these
// forms or whose instant lies outside the range of std::chrono::system_clock (years 1678 to
// 2261). Pure; safe from any thread.
std::optional<std::chrono::system_clock::time_point> ParseTime(std::string_view text);

// A point in time together with the zone offset its text carried.
struct OffsetTime {
  std::chrono::system_clock::time_point Time;  // the instant, in UTC
  std::chrono::seconds Offset{0};              // east of UTC; 0 for "Z"

  friend bool operator==(const OffsetTime&, const OffsetTime&) = default;
};

// Parses an RFC 3339 date-time exactly: YYYY-MM-DDTHH:MM:SS, an optional fraction of 1 or
// more digits (the first nine count), then "Z" or a numeric offset "+HH:MM" / "-HH:MM". The
// same ranges as ParseTime; gives nullopt for any other text. Pure; safe from any thread.
std::optional<OffsetTime> ParseRFC3339(std::string_view text);

}  // namespace platform
