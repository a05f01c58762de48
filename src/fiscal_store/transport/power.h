#pragma once
// The fiscal drive's power line: a value file of the kernel's GPIO interface. Writing "0"
// switches the drive on, "1" switches it off.

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "platform/error.h"

namespace fiscal_store::transport {

inline constexpr const char* kPowerControlFile = "/sys/class/gpio_sw/PC4/data";
// The pause callers pass to HWReset.
inline constexpr std::chrono::milliseconds kResetPause{5000};

// Where the power line is and how the power-cycle waits. The production defaults are the GPIO
// file and a real sleep of the pause the caller asks for; tests and the simulator override them.
struct PowerSettings {
  std::string controlFile = kPowerControlFile;
  // When set, replaces the pause every caller of HWReset passes.
  std::optional<std::chrono::milliseconds> pauseOverride;
  std::function<void(std::chrono::milliseconds)> sleep;  // empty: std::this_thread::sleep_for
};

// The defaults, with the environment's KX_FN_POWER_FILE (control file path) and
// KX_FN_RESET_PAUSE_MS (pause in milliseconds) applied when they are set.
PowerSettings PowerSettingsFromEnvironment();
// Installs the settings used by FNPowerOn and HWReset. Call at start-up, before any exchange.
void SetPowerSettings(PowerSettings settings);

// Switches the drive on. No pause follows.
platform::Status FNPowerOn();

// Power-cycles the drive: off, `timeout` pause, on, `timeout` pause. A failed write ends it at
// once with that error.
platform::Status HWReset(std::chrono::milliseconds timeout);

}  // namespace fiscal_store::transport
