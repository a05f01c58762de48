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
  // The drive is powered from outside (a USB-serial adapter on a bench): the power line is never
  // written; where the drive would be power-cycled, its line is closed and opened again
  // (SetLineReopener), and that is said once.
  bool external = false;
};

// The defaults, with the environment's KX_FN_POWER_FILE (control file path) and
// KX_FN_RESET_PAUSE_MS (pause in milliseconds) applied when they are set.
PowerSettings PowerSettingsFromEnvironment();
// Installs the settings used by FNPowerOn and HWReset. Call at start-up, before any exchange.
void SetPowerSettings(PowerSettings settings);

// What closes and opens again the drive's line, for a drive powered from outside; empty: none.
// The transport that owns the line installs it; it runs where HWReset is called, the
// exchange's lock held.
void SetLineReopener(std::function<platform::Status()> reopen);

// Switches the drive on. No pause follows. A drive powered from outside is left alone.
platform::Status FNPowerOn();

// Power-cycles the drive: off, `timeout` pause, on, `timeout` pause. A failed write ends it at
// once with that error. A drive powered from outside gets its line closed and opened again
// instead (no pause), and the first time the log says so.
platform::Status HWReset(std::chrono::milliseconds timeout);

}  // namespace fiscal_store::transport
