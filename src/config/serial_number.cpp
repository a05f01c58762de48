#include "config/serial_number.h"

#include "config/file_io.h"

namespace config {

platform::Status DeviceSerialNumber::Save() const {
  return detail::WriteFileAtomic("serial_number.json", platform::EncodeJSON(*this), 0644);
}

}  // namespace config
