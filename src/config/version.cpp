/*
 * Turns the version records into dotted text and a calendar instant.
 */
#include "config/version.h"

#include <fmt/format.h>

#include "platform/local_time.h"

namespace config {

std::chrono::system_clock::time_point Date::Time() const {
  // Year is promoted to int before the addition, so 24 gives 2024 without wrapping at 255.
  return platform::LocalToInstant(Year + 2000, Month, Day, 0, 0, 0);
}

VersionInfo StartingVersion() {
  VersionInfo v;
  // With Build 0 this makes String() return "3.4.0".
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
