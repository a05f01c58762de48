/*
 * Supplies the build's password setting as a typed default.
 */
#include "config/super_admin.h"

#ifndef KX_SUPERADMIN_PASSWORD
#error "KX_SUPERADMIN_PASSWORD must be defined by the build (CMake cache variable)"
#endif

namespace config {

// Guards the cast below, which would silently drop high bits: 4294967296 would become 0.
static_assert(KX_SUPERADMIN_PASSWORD <= 0xFFFFFFFFull,
              "KX_SUPERADMIN_PASSWORD must fit an unsigned 32-bit number");

std::uint32_t DefaultSuperAdminPassword() {
  return static_cast<std::uint32_t>(KX_SUPERADMIN_PASSWORD);
}

}  // namespace config
