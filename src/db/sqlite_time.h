#pragma once
// Reading the date-time texts that SQLite writes and accepts into a point in time.

#include <chrono>
#include <optional>
#include <string_view>

namespace db {

// Parses a date-time text as SQLite writes and accepts it, in UTC: a date alone, a date and a
// time ("YYYY-MM-DD HH:MM[:SS[.F...]]", "T" for the blank too), then optionally "Z" or a
// numeric offset. The forms and their checks are those of platform::ParseTime, which this
// is; nullopt for a text that fits none of them. Pure; safe from any thread.
std::optional<std::chrono::system_clock::time_point> ParseSQLiteTime(std::string_view text);

}  // namespace db
