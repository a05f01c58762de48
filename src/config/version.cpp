#include "config/version.h"

#include <fmt/format.h>

#include <ctime>

namespace config {

std::chrono::system_clock::time_point Date::Time() const {
  std::tm tm{};
  tm.tm_year = Year + 2000 - 1900;
  tm.tm_mon = Month - 1;
  tm.tm_mday = Day;
  tm.tm_isdst = -1;  // let the zone rules decide
  return std::chrono::system_clock::from_time_t(std::mktime(&tm));
}

VersionInfo StartingVersion() {
  VersionInfo v;
  v.Release = {VersionMajor, VersionMinor};
  v.Build = Build;
  return v;
}

std::string VersionInfo::String() const {
  return fmt::format("{}.{}.{}", unsigned{Release[0]}, unsigned{Release[1]}, unsigned{Build});
}

std::string VersionInfo::Driver() const {
  return fmt::format("{}.{}.{}", unsigned{DriverRelease[0]}, unsigned{DriverRelease[1]},
                     unsigned{DriverBuild});
}

}  // namespace config
