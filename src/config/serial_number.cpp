#include "config/serial_number.h"

#include "platform/file.h"

namespace config {

platform::Status DeviceSerialNumber::Save(const std::filesystem::path& folder) const {
  return platform::WriteFileAtomic((folder / "serial_number.json").string(),
                                   platform::EncodeJSON(*this), 0644);
}

}  // namespace config
