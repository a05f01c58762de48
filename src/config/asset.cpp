/*
 * Passes a name lookup to the platform reader over the embedded files.
 */
#include "config/asset.h"

namespace config {

platform::Result<std::string> Asset(std::string_view name) {
  return platform::ReadAsset(detail::EmbeddedFiles(), name);
}

}  // namespace config
