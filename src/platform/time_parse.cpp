#include "platform/time_parse.h"

#include <date/date.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <regex>
#include <sstream>
#include <string>

namespace platform {
namespace {

// The shape of every accepted text, so that each field has exactly its digits; the values
// (calendar, ranges) are left to date::parse. Groups: 1 date, 2 hours and minutes, 3 seconds,
// 4 fraction digits, 5 the offset's sign, 6 its hours and minutes.
const std::regex& shape() {
  static const std::regex re(
      R"((\d{4}-\d{2}-\d{2})(?:[ Tt](\d{2}:\d{2})(?::(\d{2})(?:\.(\d+))?)?(?:([+-])(\d{2}:\d{2})|[Zz])?|[Zz])?)");
  return re;
}

// RFC 3339 alone, with the same groups.
const std::regex& rfc3339Shape() {
  static const std::regex re(
      R"((\d{4}-\d{2}-\d{2})T(\d{2}:\d{2}):(\d{2})(?:\.(\d+))?(?:([+-])(\d{2}:\d{2})|Z))");
  return re;
}

// Digits beyond the nanosecond are dropped rather than rounded.
constexpr std::size_t kFractionDigits = 9;

using Fields = date::fields<std::chrono::nanoseconds>;

// `text` read whole with `format`, each time field within its range (hours 0-23, minutes and
// seconds 0-59).
std::optional<Fields> read(const std::string& text, const std::string& format) {
  Fields f{};
  std::istringstream in(text);
  // date.h reads the seconds into a long double that it uses only when the read succeeded;
  // g++ cannot see that and warns.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
  in >> date::parse(format, f);
#pragma GCC diagnostic pop
  if (in.fail() || in.peek() != std::char_traits<char>::eof() || !f.tod.in_conventional_range()) {
    return std::nullopt;
  }
  return f;
}

// `text` read with `re`, whose groups are those of shape().
std::optional<OffsetTime> parseShaped(std::string_view text, const std::regex& re) {
  using namespace std::chrono;
  std::match_results<std::string_view::const_iterator> m;
  if (!std::regex_match(text.begin(), text.end(), m, re)) return std::nullopt;

  // The date and time again without what date::parse need not see: the separator becomes a
  // blank, the fraction keeps its first nine digits.
  std::string format = "%F";
  std::string dateTime = m.str(1);
  if (m[2].matched) {
    format += " %H:%M";
    dateTime += ' ' + m.str(2);
  }
  if (m[3].matched) {
    format += ":%S";
    dateTime += ':' + m.str(3);
  }
  if (m[4].matched) dateTime += '.' + m.str(4).substr(0, kFractionDigits);
  auto fields = read(dateTime, format);
  if (!fields || !fields->ymd.ok()) return std::nullopt;

  // The offset reads as a time of day, which keeps it below 24 hours.
  seconds offset{0};
  if (m[6].matched) {
    auto east = read(m.str(6), "%H:%M");
    if (!east) return std::nullopt;
    offset = duration_cast<seconds>(east->tod.to_duration());
    if (m.str(5) == "-") offset = -offset;
  }

  // Whole seconds since the epoch fit easily; check the clock's range before converting.
  const nanoseconds tod = fields->tod.to_duration();
  const std::int64_t secs =
      (date::sys_days(fields->ymd).time_since_epoch() + duration_cast<seconds>(tod) - offset)
          .count();
  using Rep = system_clock::duration::rep;
  constexpr Rep perSecond = duration_cast<system_clock::duration>(seconds(1)).count();
  if (secs > std::numeric_limits<Rep>::max() / perSecond - 1 ||
      secs < std::numeric_limits<Rep>::min() / perSecond + 1) {
    return std::nullopt;
  }
  return OffsetTime{system_clock::time_point(duration_cast<system_clock::duration>(
                        seconds(secs) + (tod - floor<seconds>(tod)))),
                    offset};
}

}  // namespace

std::optional<std::chrono::system_clock::time_point> ParseTime(std::string_view text) {
  auto t = parseShaped(text, shape());
  if (!t) return std::nullopt;
  return t->Time;
}

std::optional<OffsetTime> ParseRFC3339(std::string_view text) {
  return parseShaped(text, rfc3339Shape());
}

}  // namespace platform
