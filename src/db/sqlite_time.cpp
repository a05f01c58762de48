#include "db/sqlite_time.h"

#include <date/date.h>

#include <cstdint>
#include <limits>

namespace db {
namespace {

// Reads exactly `n` decimal digits at `pos`.
bool digits(std::string_view s, std::size_t& pos, std::size_t n, int& out) {
  if (pos + n > s.size()) return false;
  int v = 0;
  for (std::size_t i = 0; i < n; ++i) {
    char c = s[pos + i];
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  pos += n;
  out = v;
  return true;
}

bool literal(std::string_view s, std::size_t& pos, char c) {
  if (pos >= s.size() || s[pos] != c) return false;
  ++pos;
  return true;
}

}  // namespace

std::optional<std::chrono::system_clock::time_point> ParseSQLiteTime(std::string_view s) {
  using namespace std::chrono;
  std::size_t pos = 0;
  int y = 0, mo = 0, d = 0;
  if (!digits(s, pos, 4, y) || !literal(s, pos, '-') || !digits(s, pos, 2, mo) ||
      !literal(s, pos, '-') || !digits(s, pos, 2, d)) {
    return std::nullopt;
  }
  date::year_month_day ymd{date::year{y}, date::month{static_cast<unsigned>(mo)},
                           date::day{static_cast<unsigned>(d)}};
  if (!ymd.ok()) return std::nullopt;

  int h = 0, mi = 0, sec = 0;
  std::int64_t nanos = 0;
  std::int64_t offsetSeconds = 0;
  bool hasOffset = false;
  if (pos < s.size() && (s[pos] == ' ' || s[pos] == 'T')) {
    ++pos;
    if (!digits(s, pos, 2, h) || !literal(s, pos, ':') || !digits(s, pos, 2, mi)) {
      return std::nullopt;
    }
    if (h > 23 || mi > 59) return std::nullopt;
    if (literal(s, pos, ':')) {
      if (!digits(s, pos, 2, sec) || sec > 59) return std::nullopt;
      if (literal(s, pos, '.')) {
        std::size_t start = pos;
        std::int64_t scale = 100'000'000;
        while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
          nanos += (s[pos] - '0') * scale;
          scale /= 10;
          ++pos;
        }
        if (pos == start) return std::nullopt;
      }
    }
    if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) {
      int sign = s[pos] == '-' ? -1 : 1;
      ++pos;
      int oh = 0, om = 0;
      if (!digits(s, pos, 2, oh) || !literal(s, pos, ':') || !digits(s, pos, 2, om)) {
        return std::nullopt;
      }
      if (oh > 23 || om > 59) return std::nullopt;
      offsetSeconds = sign * (oh * 3600 + om * 60);
      hasOffset = true;
    }
  }
  if (pos < s.size() && s[pos] == 'Z' && !hasOffset) ++pos;
  if (pos != s.size()) return std::nullopt;

  // Whole seconds since the epoch fit easily; check the nanosecond range before converting.
  std::int64_t seconds = date::sys_days(ymd).time_since_epoch().count() * 86400LL + h * 3600LL +
                         mi * 60LL + sec - offsetSeconds;
  using Rep = system_clock::duration::rep;
  constexpr Rep perSecond = duration_cast<system_clock::duration>(std::chrono::seconds(1)).count();
  if (seconds > std::numeric_limits<Rep>::max() / perSecond - 1 ||
      seconds < std::numeric_limits<Rep>::min() / perSecond + 1) {
    return std::nullopt;
  }
  return system_clock::time_point(
      duration_cast<system_clock::duration>(std::chrono::seconds(seconds) + nanoseconds(nanos)));
}

}  // namespace db
