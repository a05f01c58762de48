#pragma once
// The program and driver version read from the compiled-in version.json (with a file of the
// same name in the working directory as the fallback).

#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <tuple>

#include "platform/json_decode.h"

namespace config {

// The version the record starts from before version.json is applied.
inline constexpr std::uint8_t VersionMajor = 3;
inline constexpr std::uint8_t VersionMinor = 4;
inline constexpr std::uint16_t Build = 0;

struct Date {
  std::uint8_t Day = 0;
  std::uint8_t Month = 0;
  std::uint8_t Year = 0;  // counted from 2000

  // Midnight, local time zone, of the day; out-of-range days and months roll over into the
  // neighbouring month or year (day 0 is the last day of the month before).
  std::chrono::system_clock::time_point Time() const;

  friend bool operator==(const Date&, const Date&) = default;
};

struct VersionInfo {
  std::array<std::uint8_t, 2> Release{};
  std::uint16_t Build = 0;
  Date ReleaseDate;
  std::array<std::uint8_t, 2> DriverRelease{};
  std::uint16_t DriverBuild = 0;

  // "%d.%d.%d" of Release[0], Release[1], Build: "3.5.66" with the built-in file.
  std::string String() const;
  // "%d.%d.%d" of DriverRelease[0], DriverRelease[1], DriverBuild.
  std::string Driver() const;

  friend bool operator==(const VersionInfo&, const VersionInfo&) = default;
};

// The record version.json is applied over: Release [VersionMajor VersionMinor], Build,
// everything else zero.
VersionInfo StartingVersion();

// Published by Init(); StartingVersion() until then.
extern VersionInfo Version;

}  // namespace config

template <>
struct platform::RecordFields<config::Date> {
  using R = config::Date;
  static constexpr std::string_view name = "Date";
  static constexpr auto fields =
      std::tuple{Field("Day", &R::Day), Field("Month", &R::Month), Field("Year", &R::Year)};
};

template <>
struct platform::RecordFields<config::VersionInfo> {
  using R = config::VersionInfo;
  static constexpr std::string_view name = "VersionInfo";
  static constexpr auto fields =
      std::tuple{Field("Release", &R::Release), Field("Build", &R::Build),
                 Field("ReleaseDate", &R::ReleaseDate), Field("DriverRelease", &R::DriverRelease),
                 Field("DriverBuild", &R::DriverBuild)};
};
