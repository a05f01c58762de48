#pragma once
// The device's static configuration: small JSON files in the working directory, each over
// built-in defaults, published as package-level records.
//
// Init() runs once on the start-up thread before anything reads the records; afterwards the
// records are only read, without locking. No configuration problem is fatal: a missing or
// malformed file is logged and the defaults (or the partly decoded record) stay in force.

#include <filesystem>

#include "config/asset.h"
#include "config/hardware.h"
#include "config/json_api.h"
#include "config/printer_driver_specific_values.h"
#include "config/serial_number.h"
#include "config/super_admin.h"
#include "config/version.h"

namespace config {

// Reads, in this order, hardware.json into Hardware, version.json (compiled-in, then the file)
// into Version, superadmin.json into SuperAdmin.Password, serial_number.json into
// SerialNumber, json_api.json (over the Consul TLM host list) into JSONAPI and
// printer_driver_specific_values.json into PrinterDriverSpecificValues. The files are looked
// up in `folder` (empty: the working directory).
void Init(const std::filesystem::path& folder = {});

}  // namespace config
