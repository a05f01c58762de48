/*
 * Encodes the whole record and hands it to an atomic write.
 */
#include "config/serial_number.h"

#include "platform/file.h"

namespace config {

platform::Status DeviceSerialNumber::Save() const {
  return platform::WriteFileAtomic("serial_number.json", platform::EncodeJSON(*this), 0644);
}

}  // namespace config
