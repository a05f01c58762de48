/*
 * Hands the text to platform::ParseTime unchanged, adding no checks.
 */
#include "db/sqlite_time.h"

#include "platform/time_parse.h"

namespace db {

std::optional<std::chrono::system_clock::time_point> ParseSQLiteTime(std::string_view text) {
  return platform::ParseTime(text);
}

}  // namespace db
