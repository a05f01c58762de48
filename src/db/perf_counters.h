#pragma once
// Counters of the store operations (UpsertTable, SelectTable, GetLastTurn): the summed
// duration of all counted operations and how many started within the last second.
//
// Thread-safe: Total is atomic and Rate is a thread-safe rate counter.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <utility>

#include "platform/rate_counter.h"

namespace db {

struct PerfCounters {
  // Sum of the durations of all counted operations, in nanoseconds.
  std::atomic<std::int64_t> Total{0};
  // Operations started within the last second.
  platform::RateCounter Rate;

  PerfCounters() = default;
  // Counters whose one-second window runs on `clock` (tests pass a fake one).
  explicit PerfCounters(platform::RateCounter::Clock clock)
      : Rate(platform::RateCounter::kDefaultWindow, platform::RateCounter::kDefaultBuckets,
             std::move(clock)) {}

  // {"Total":<nanoseconds>,"Rate":<current count>}. Never fails.
  std::string MarshalJSON() const;
  // The same text as MarshalJSON.
  std::string String() const;
};

// The package-wide counters, with a one-second window; live as long as the process.
extern PerfCounters Counters;

// Counts one operation in `counters` for as long as it lives: 1 added to Rate when made, the
// elapsed time added to Total when destroyed.
class CountedOperation {
 public:
  explicit CountedOperation(PerfCounters& counters = Counters);
  ~CountedOperation();
  CountedOperation(const CountedOperation&) = delete;
  CountedOperation& operator=(const CountedOperation&) = delete;

 private:
  PerfCounters& counters_;
  std::chrono::steady_clock::time_point start_;
};

}  // namespace db
