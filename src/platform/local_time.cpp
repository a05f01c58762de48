#include "platform/local_time.h"

#include <ctime>

namespace platform {
namespace {

using namespace std::chrono;

// The years whose every instant, with any zone offset, a 32-bit time_t holds.
constexpr int kFirstSafeYear = 1902;
constexpr int kLastSafeYear = 2037;

// The year whose calendar stands in for `y` (see the header): `y` itself when time_t holds it.
year standIn(year y) {
  if constexpr (sizeof(std::time_t) >= 8) return y;
  if (y >= year{kFirstSafeYear} && y <= year{kLastSafeYear}) return y;
  const weekday first{sys_days{y / January / 1}};
  // Any 28 years within 1901-2099 hold every pairing of leap year and first weekday.
  for (year e{kLastSafeYear};; --e) {
    if (e.is_leap() == y.is_leap() && weekday{sys_days{e / January / 1}} == first) return e;
  }
}

// How far `y`'s stand-in year lies from it.
days standInShift(year y) { return sys_days{standIn(y) / January / 1} - sys_days{y / January / 1}; }

}  // namespace

seconds LocalOffset(sys_seconds t) {
  const days shift = standInShift(year_month_day{floor<days>(t)}.year());
  const auto secs = static_cast<std::time_t>((t + shift).time_since_epoch().count());
  std::tm tm{};
  if (::localtime_r(&secs, &tm) == nullptr) return seconds{0};
  return seconds{tm.tm_gmtoff};
}

sys_seconds LocalToInstant(int year, int month, int day, int hour, int minute, int second) {
  // The reading with its parts brought into range, in 64-bit arithmetic.
  const long long months = static_cast<long long>(year) * 12 + (month - 1);
  const long long y = months >= 0 ? months / 12 : (months - 11) / 12;
  const auto m = static_cast<unsigned>(months - y * 12 + 1);
  const local_seconds reading = local_days{std::chrono::year{static_cast<int>(y)} /
                                           std::chrono::month{m} / std::chrono::day{1}} +
                                days{day - 1} + hours{hour} + minutes{minute} + seconds{second};

  const local_days date = floor<days>(reading);
  const days shift = standInShift(year_month_day{date}.year());
  const local_days standInDate = date + shift;
  const year_month_day ymd{standInDate};
  const hh_mm_ss hms{reading - date};
  std::tm tm{};
  tm.tm_year = static_cast<int>(ymd.year()) - 1900;
  tm.tm_mon = static_cast<int>(static_cast<unsigned>(ymd.month())) - 1;
  tm.tm_mday = static_cast<int>(static_cast<unsigned>(ymd.day()));
  tm.tm_hour = static_cast<int>(hms.hours().count());
  tm.tm_min = static_cast<int>(hms.minutes().count());
  tm.tm_sec = static_cast<int>(hms.seconds().count());
  tm.tm_isdst = -1;  // the zone rules decide
  return sys_seconds{seconds{std::mktime(&tm)}} - shift;
}

}  // namespace platform
