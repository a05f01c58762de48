#include "platform/rate_counter.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace platform {

RateCounter::RateCounter(std::chrono::nanoseconds window, int buckets, Clock clock)
    : window_(std::max(window, std::chrono::nanoseconds(1))), clock_(std::move(clock)) {
  if (!clock_) clock_ = [] { return std::chrono::steady_clock::now(); };
  // At most one bucket per nanosecond, and few enough that bucketOf cannot overflow.
  std::int64_t limit =
      std::min(window_.count(), std::numeric_limits<std::int64_t>::max() / window_.count());
  auto n = std::clamp<std::int64_t>(buckets, 1, limit);
  counts_.assign(static_cast<std::size_t>(n), 0);
  start_ = clock_();
}

// Bucket k covers the times [k * window / n, (k + 1) * window / n) after start_, n being the
// number of buckets; computed without rounding the bucket width.
std::int64_t RateCounter::bucketOf(std::chrono::steady_clock::time_point now) const {
  auto t = std::chrono::duration_cast<std::chrono::nanoseconds>(now - start_).count();
  if (t <= 0) return 0;
  auto n = static_cast<std::int64_t>(counts_.size());
  auto w = window_.count();
  return t / w * n + t % w * n / w;
}

void RateCounter::advance(std::chrono::steady_clock::time_point now) const {
  // A clock that steps back (only a fake one can) leaves the ring where it is.
  std::int64_t bucket = bucketOf(now);
  if (bucket <= current_) return;
  auto size = static_cast<std::int64_t>(counts_.size());
  std::int64_t expired = std::min(bucket - current_, size);
  for (std::int64_t k = 1; k <= expired; ++k) {
    auto& slot = counts_[static_cast<std::size_t>((current_ + k) % size)];
    total_ -= slot;
    slot = 0;
  }
  current_ = bucket;
}

void RateCounter::Incr(std::int64_t n) {
  auto now = clock_();
  std::lock_guard lock(mu_);
  advance(now);
  counts_[static_cast<std::size_t>(current_ % static_cast<std::int64_t>(counts_.size()))] += n;
  total_ += n;
}

std::int64_t RateCounter::Rate() const {
  auto now = clock_();
  std::lock_guard lock(mu_);
  advance(now);
  return total_;
}

}  // namespace platform
