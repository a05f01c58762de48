#include "hardware/led/led.h"

#include <mutex>
#include <utility>

namespace hardware::led {
namespace {

std::mutex driverMutex;
std::shared_ptr<LedDriver> driver;  // guarded by driverMutex

}  // namespace

void SetDriver(std::shared_ptr<LedDriver> d) {
  std::lock_guard lock(driverMutex);
  driver = std::move(d);
}

std::shared_ptr<LedDriver> CurrentDriver() {
  std::lock_guard lock(driverMutex);
  return driver;
}

platform::Status Red(std::uint8_t op) {
  // The driver is called outside the lock: a slow device must not hold up SetDriver.
  const auto d = CurrentDriver();
  if (!d) return {};
  return d->Operation(kRed, op, 0, 0);
}

}  // namespace hardware::led
