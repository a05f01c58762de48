#pragma once
// The super-administrator password read from superadmin.json. Its default is a build setting
// (CMake cache variable KX_SUPERADMIN_PASSWORD). The password is never written to the log.

#include <cstdint>
#include <tuple>

#include "platform/json_decode.h"

namespace config {

// The build's default super-administrator password.
std::uint32_t DefaultSuperAdminPassword();

struct SuperAdminPassword {
  std::uint32_t Password = DefaultSuperAdminPassword();
  friend bool operator==(const SuperAdminPassword&, const SuperAdminPassword&) = default;
};

// Published by Init() (its Password); the build default until then.
extern SuperAdminPassword SuperAdmin;

}  // namespace config

template <>
struct platform::RecordFields<config::SuperAdminPassword> {
  static constexpr std::string_view name = "SuperAdminPassword";
  static constexpr auto fields =
      std::tuple{Field("Password", &config::SuperAdminPassword::Password)};
};
