#pragma once
// The one printer-driver value read from printer_driver_specific_values.json.

#include <cstdint>
#include <tuple>

#include "platform/json_decode.h"

namespace config {

struct PrinterDriverSpecificValuesConfig {
  std::uint8_t Value1 = 0;
  friend bool operator==(const PrinterDriverSpecificValuesConfig&,
                         const PrinterDriverSpecificValuesConfig&) = default;
};

// Value1 of the file, published by Init(); 0 until then.
extern std::uint8_t PrinterDriverSpecificValues;

}  // namespace config

template <>
struct platform::RecordFields<config::PrinterDriverSpecificValuesConfig> {
  static constexpr std::string_view name = "PrinterDriverSpecificValuesConfig";
  static constexpr auto fields =
      std::tuple{Field("Value1", &config::PrinterDriverSpecificValuesConfig::Value1)};
};
