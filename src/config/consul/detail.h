#pragma once
// Package-internal part of config/consul, visible for its tests.

#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"

namespace config::consul::detail {

// The values of all keys under `prefix`, as text, in the store's order. No client: warning
// "No Consul KV", an empty list and no error. Store failure: error "Consul GET error: %+v"
// and that error.
platform::Result<std::vector<std::string>> getListByPrefix(std::string_view prefix);

}  // namespace config::consul::detail
