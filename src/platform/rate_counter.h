#pragma once
// A rate counter over a sliding window (one second unless told otherwise): Incr counts
// events, Rate gives how many were counted within the last window.
//
// The window is cut into equal buckets, so memory stays fixed whatever the event rate. An
// event leaves the count when its bucket leaves the window: later than window - window/buckets
// and at the latest one window after it was counted.
//
// Thread-safe: Incr and Rate may be called from any number of threads.

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

namespace platform {

class RateCounter {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  static constexpr std::chrono::nanoseconds kDefaultWindow = std::chrono::seconds(1);
  static constexpr int kDefaultBuckets = 20;

  // `buckets` below 1 counts as 1, and the window is divided into no more buckets than it has
  // nanoseconds. A window below 1 ns counts as 1 ns. `clock` defaults to
  // std::chrono::steady_clock; tests pass a fake one.
  explicit RateCounter(std::chrono::nanoseconds window = kDefaultWindow,
                       int buckets = kDefaultBuckets, Clock clock = {});

  // Counts n events now (n may be negative to take events back).
  void Incr(std::int64_t n = 1);
  // The number of events counted within the last window.
  std::int64_t Rate() const;

  std::chrono::nanoseconds Window() const { return window_; }

 private:
  std::int64_t bucketOf(std::chrono::steady_clock::time_point now) const;
  // Moves the ring to the bucket of `now`, emptying the buckets that left the window.
  void advance(std::chrono::steady_clock::time_point now) const;

  std::chrono::nanoseconds window_;
  Clock clock_;
  std::chrono::steady_clock::time_point start_;

  mutable std::mutex mu_;
  // counts_[k % size] holds the events of bucket k, for the buckets current_ - size + 1 up to
  // current_; total_ is their sum.
  mutable std::vector<std::int64_t> counts_;
  mutable std::int64_t current_ = 0;
  mutable std::int64_t total_ = 0;
};

}  // namespace platform
