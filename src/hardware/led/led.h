#pragma once
// The register's LEDs. Each request goes to the one process-wide LedDriver the program has
// installed; while none is installed, requests do nothing and succeed.

#include <cstdint>
#include <memory>

#include "platform/error.h"

namespace hardware::led {

// The device behind the LEDs. `Operation` applies operation `op` to LED `led`; `a` and `b`
// are the operation's further bytes, their meaning is the device's.
class LedDriver {
 public:
  virtual ~LedDriver() = default;
  virtual platform::Status Operation(std::uint8_t led, std::uint8_t op, std::uint8_t a,
                                     std::uint8_t b) = 0;
};

// The red LED's number.
inline constexpr std::uint8_t kRed = 0;

// Installs the process-wide driver (nullptr removes it). Safe from any thread; a request
// already running keeps the driver it started with.
void SetDriver(std::shared_ptr<LedDriver> driver);
std::shared_ptr<LedDriver> CurrentDriver();

// Applies `op` to the red LED (LED 0, both further bytes 0) through the installed driver and
// returns its error; with no driver installed, nothing happens.
platform::Status Red(std::uint8_t op);

}  // namespace hardware::led
