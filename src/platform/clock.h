#pragma once
// The monotonic clock that time-outs are measured with. Code that waits for something takes a
// Clock so that tests can move time forward without sleeping.

#include <chrono>

namespace platform {

class Clock {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;
  virtual ~Clock() = default;
  virtual TimePoint Now() const = 0;
};

// std::chrono::steady_clock behind the interface; one instance for the whole process.
const Clock& SteadyClock();

}  // namespace platform
