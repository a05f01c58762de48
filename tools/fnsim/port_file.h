#pragma once
// The register's serial port settings file, "fn_port.json", pointed at a simulated drive.

#include <string>
#include <string_view>

#include "platform/error.h"

namespace fnsim {

inline constexpr std::string_view kPortFileName = "fn_port.json";

// The text of an fn_port.json that names `slavePath` as the port: the keys of `existing` (a
// JSON object such as {"Speed": 9600, "Timeout": 2}) are kept, except any key that reads
// "name" in whatever letter case (the register matches keys so), which "Name" replaces.
// Empty or blank `existing`: only "Name". Fails when `existing` is not a JSON object.
platform::Result<std::string> MergePortFile(std::string_view existing,
                                            const std::string& slavePath);

}  // namespace fnsim
