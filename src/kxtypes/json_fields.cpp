/*
 * Converts optional time points to RFC 3339 JSON text in UTC and back, with null standing for an
 * absent time in both directions.
 */
#include "kxtypes/json_fields.h"

#include <date/date.h>

#include <sstream>

namespace kxtypes::detail {

nlohmann::json TimeToJSON(const std::optional<std::chrono::system_clock::time_point>& t) {
  if (!t) return nullptr;
  auto ns = std::chrono::floor<std::chrono::nanoseconds>(*t);
  std::string text = date::format("%FT%T", ns);  // fraction always 9 digits
  // The dot check keeps zeros of whole seconds from being trimmed: "30.500000000" becomes "30.5",
  // and "30.000000000" becomes "30." and then "30".
  if (auto dot = text.find('.'); dot != std::string::npos) {
    text.erase(text.find_last_not_of('0') + 1);
    if (text.back() == '.') text.pop_back();
  }
  return text + "Z";
}

std::optional<std::chrono::system_clock::time_point> TimeFromJSON(const nlohmann::json& j) {
  if (j.is_null()) return std::nullopt;
  std::string text = j.get<std::string>();
  std::chrono::sys_time<std::chrono::nanoseconds> tp;
  std::istringstream in(text);
  if (!text.empty() && (text.back() == 'Z' || text.back() == 'z')) {
    in >> date::parse("%FT%T", tp);
    in.get();  // the zone letter
  } else {
    // The parser already subtracts the offset from tp, so 12:00+03:00 gives 09:00 UTC.
    std::chrono::minutes offset{};
    in >> date::parse("%FT%T%Ez", tp, offset);
  }
  // Leftover characters also count as an error.
  if (in.fail() || in.peek() != std::char_traits<char>::eof()) {
    throw nlohmann::json::other_error::create(501, "bad time text \"" + text + "\"", &j);
  }
  return std::chrono::time_point_cast<std::chrono::system_clock::duration>(tp);
}

}  // namespace kxtypes::detail
