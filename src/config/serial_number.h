#pragma once
// The register's serial number record, read from serial_number.json and written back by
// Save().

#include <filesystem>
#include <string>
#include <tuple>

#include "platform/error.h"
#include "platform/json_decode.h"

namespace config {

struct DeviceSerialNumber {
  std::string Serial = "12345678901234567890";  // factory serial number, 20 characters
  std::string RegistrationNumber;               // issued by the tax service
  std::string INN;                              // the user's taxpayer number

  // Writes the record as compact JSON {"Serial":..,"RegistrationNumber":..,"INN":..} to
  // serial_number.json in `folder` (empty: the working directory), mode 0644, replacing the
  // file. The new file is written beside it, flushed and renamed over it, so a crash leaves the
  // old or the new record, never a cut one. Returns the write error ("open ...", "write ...",
  // "rename ...").
  platform::Status Save(const std::filesystem::path& folder = {}) const;

  friend bool operator==(const DeviceSerialNumber&, const DeviceSerialNumber&) = default;
};

// Published by Init(); the defaults until then.
extern DeviceSerialNumber SerialNumber;

}  // namespace config

template <>
struct platform::RecordFields<config::DeviceSerialNumber> {
  using R = config::DeviceSerialNumber;
  static constexpr std::string_view name = "DeviceSerialNumber";
  static constexpr auto fields =
      std::tuple{Field("Serial", &R::Serial), Field("RegistrationNumber", &R::RegistrationNumber),
                 Field("INN", &R::INN)};
};
