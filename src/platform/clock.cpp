/*
 * Supplies the monotonic clock through one shared constant object, built on the first SteadyClock
 * call.
 */
#include "platform/clock.h"

namespace platform {
namespace {

class Steady final : public Clock {
 public:
  TimePoint Now() const override { return std::chrono::steady_clock::now(); }
};

}  // namespace

const Clock& SteadyClock() {
  static const Steady clock;
  return clock;
}

}  // namespace platform
