#pragma once
// Small file helpers whose errors read like the system's: "open <path>: <reason>".

#include <string>

#include "platform/error.h"

namespace platform {

// The whole content of a file.
Result<std::string> ReadWholeFile(const std::string& path);

}  // namespace platform
