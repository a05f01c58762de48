#include "platform/mapping.h"

#include <sstream>

#include "platform/date_lib.h"

namespace platform {
namespace {

using TimePoint = std::chrono::system_clock::time_point;

// `format` (without a fraction) followed by the fraction of a second trimmed of trailing
// zeros, the point too when nothing remains.
std::string withTrimmedFraction(const char* format, TimePoint t) {
  std::string text = date::format(format, std::chrono::floor<std::chrono::nanoseconds>(t));
  if (text.find('.') != std::string::npos) {
    text.erase(text.find_last_not_of('0') + 1);
    if (text.back() == '.') text.pop_back();
  }
  return text;
}

}  // namespace

std::string JsonValue<TimePoint>::To(const TimePoint& t) {
  return withTrimmedFraction("%FT%T", t) + "Z";
}

Status JsonValue<TimePoint>::From(const std::string& text, TimePoint& t) {
  std::chrono::sys_time<std::chrono::nanoseconds> tp;
  std::istringstream in(text);
  if (!text.empty() && (text.back() == 'Z' || text.back() == 'z')) {
    in >> date::parse("%FT%T", tp);
    in.get();  // the zone letter
  } else {
    std::chrono::minutes offset{};
    in >> date::parse("%FT%T%Ez", tp, offset);
  }
  if (in.fail() || in.peek() != std::char_traits<char>::eof()) {
    return Fail("bad time text \"" + text + "\"");
  }
  t = std::chrono::time_point_cast<TimePoint::duration>(tp);
  return {};
}

std::string JsonValue<TimePoint>::Print(const TimePoint& t) {
  return withTrimmedFraction("%F %T", t) + " +0000 UTC";
}

}  // namespace platform
