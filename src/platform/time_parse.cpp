#include "platform/time_parse.h"

#include <re2/re2.h>

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <sstream>
#include <string>

#include "platform/date_lib.h"

namespace platform {
namespace {

// The shape of every accepted text, so that each field has exactly its digits; the values
// (calendar, ranges) are left to date::parse. Groups: 1 date, 2 hours and minutes, 3 seconds,
// 4 fraction digits, 5 the offset's sign, 6 its hours and minutes.
const RE2& shape() {
  static const RE2 re(
      R"((\d{4}-\d{2}-\d{2})(?:[ Tt](\d{2}:\d{2})(?::(\d{2})(?:\.(\d+))?)?(?:([+-])(\d{2}:\d{2})|[Zz])?|[Zz])?)");
  return re;
}

// RFC 3339 alone, with the same groups.
const RE2& rfc3339Shape() {
  static const RE2 re(
      R"((\d{4}-\d{2}-\d{2})T(\d{2}:\d{2}):(\d{2})(?:\.(\d+))?(?:([+-])(\d{2}:\d{2})|Z))");
  return re;
}

constexpr int kGroups = 6;

// Digits beyond the nanosecond are dropped rather than rounded.
constexpr std::size_t kFractionDigits = 9;

using Fields = date::fields<std::chrono::nanoseconds>;

// `text` read whole with `format`, each time field within its range (hours 0-23, minutes and
// seconds 0-59).
std::optional<Fields> read(const std::string& text, const std::string& format) {
  Fields f{};
  std::istringstream in(text);
  in >> date::parse(format, f);
  if (in.fail() || in.peek() != std::char_traits<char>::eof() || !f.tod.in_conventional_range()) {
    return std::nullopt;
  }
  return f;
}

// `text` read with `re`, whose groups are those of shape().
std::optional<OffsetTime> parseShaped(std::string_view text, const RE2& re) {
  using namespace std::chrono;
  // Group 0 is the whole text; a group that took no part in the match has no data.
  std::array<re2::StringPiece, kGroups + 1> m;
  if (!re.Match(re2::StringPiece(text.data(), text.size()), 0, text.size(), RE2::ANCHOR_BOTH,
                m.data(), static_cast<int>(m.size()))) {
    return std::nullopt;
  }
  const auto matched = [&m](int i) { return m[i].data() != nullptr; };
  const auto str = [&m](int i) { return std::string(m[i].data(), m[i].size()); };

  // The date and time again without what date::parse need not see: the separator becomes a
  // blank, the fraction keeps its first nine digits.
  std::string format = "%F";
  std::string dateTime = str(1);
  if (matched(2)) {
    format += " %H:%M";
    dateTime += ' ' + str(2);
  }
  if (matched(3)) {
    format += ":%S";
    dateTime += ':' + str(3);
  }
  if (matched(4)) dateTime += '.' + str(4).substr(0, kFractionDigits);
  auto fields = read(dateTime, format);
  if (!fields || !fields->ymd.ok()) return std::nullopt;

  // The offset reads as a time of day, which keeps it below 24 hours.
  seconds offset{0};
  if (matched(6)) {
    auto east = read(str(6), "%H:%M");
    if (!east) return std::nullopt;
    offset = duration_cast<seconds>(east->tod.to_duration());
    if (str(5) == "-") offset = -offset;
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
