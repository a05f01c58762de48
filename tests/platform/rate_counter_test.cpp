/*
 * Checks that a counter of recent events reports the sum of the increments made within its last
 * window, and pins down when each one drops out. Apart from the last test, time comes from a clock
 * that stands still until the test moves it, so expiry is checked to the nanosecond without
 * sleeping. A test builds the counter on that clock, then alternates setting the time, adding
 * events and reading the rate. Expiry works in whole buckets, so the exact edge is asserted only
 * for chosen times, and elsewhere the rate is held between two bounds.
 */
#include "platform/rate_counter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

namespace platform {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A clock that moves only when told; safe to read from several threads.
class FakeClock {
 public:
  // The returned function holds a pointer to this object, so the clock must outlive every counter
  // built on it. The fixture's member does, since counters are locals of the test body.
  RateCounter::Clock Fn() {
    return [this] { return kOrigin + std::chrono::nanoseconds(now_.load()); };
  }
  void Set(std::chrono::nanoseconds t) { now_.store(t.count()); }
  void Advance(std::chrono::nanoseconds d) { now_.fetch_add(d.count()); }

 private:
  // Starting far above the epoch keeps a time minus one window positive.
  static constexpr Clock::time_point kOrigin = Clock::time_point(1000h);
  std::atomic<std::int64_t> now_{0};
};

class RateCounterTest : public ::testing::Test {
 protected:
  FakeClock clock_;
};

TEST_F(RateCounterTest, EventsFallOutOfTheWindowAfterASecond) {
  RateCounter counter(1s, 20, clock_.Fn());
  EXPECT_EQ(counter.Window(), 1s);
  EXPECT_EQ(counter.Rate(), 0);
  counter.Incr();
  counter.Incr();
  counter.Incr(5);
  EXPECT_EQ(counter.Rate(), 7);
  clock_.Set(999ms);
  EXPECT_EQ(counter.Rate(), 7);
  // An event exactly one window old no longer counts.
  clock_.Set(1s);
  EXPECT_EQ(counter.Rate(), 0);
}

TEST_F(RateCounterTest, PartialExpiryKeepsTheYoungerEvents) {
  RateCounter counter(1s, 20, clock_.Fn());
  counter.Incr(3);
  clock_.Set(500ms);
  counter.Incr(2);
  clock_.Set(999ms);
  EXPECT_EQ(counter.Rate(), 5);
  clock_.Set(1s);
  EXPECT_EQ(counter.Rate(), 2);
  clock_.Set(1499ms);
  EXPECT_EQ(counter.Rate(), 2);
  clock_.Set(1500ms);
  EXPECT_EQ(counter.Rate(), 0);
}

// An event leaves the count no later than one window after it happened, and no earlier than
// one bucket before that.
TEST_F(RateCounterTest, ExpiryLiesWithinOneBucketBeforeTheWindowEnds) {
  constexpr auto kWindow = std::chrono::nanoseconds(1s);
  constexpr int kBuckets = 20;
  constexpr auto kBucket = kWindow / kBuckets;
  // Buckets are 50 ms wide, so 49 ms and 50 ms fall on either side of an edge. The event at 10 ms
  // must still count at 959.999999 ms and be gone at 1010 ms.
  for (auto at : {0ns, 1ns, std::chrono::nanoseconds(10ms), std::chrono::nanoseconds(49ms),
                  std::chrono::nanoseconds(50ms), std::chrono::nanoseconds(1234567891ns)}) {
    SCOPED_TRACE(testing::Message() << "event at " << at.count() << " ns");
    clock_.Set(0ns);
    RateCounter counter(kWindow, kBuckets, clock_.Fn());
    clock_.Set(at);
    counter.Incr();
    clock_.Set(at + kWindow - kBucket - 1ns);
    EXPECT_EQ(counter.Rate(), 1);
    clock_.Set(at + kWindow);
    EXPECT_EQ(counter.Rate(), 0);
  }
}

TEST_F(RateCounterTest, IrregularStreamStaysWithinTheWindowBounds) {
  constexpr auto kWindow = std::chrono::nanoseconds(1s);
  constexpr int kBuckets = 10;
  constexpr auto kBucket = kWindow / kBuckets;
  RateCounter counter(kWindow, kBuckets, clock_.Fn());
  std::vector<std::chrono::nanoseconds> events;
  std::chrono::nanoseconds t{0};
  // Steps of 1..97 ms, a pattern that does not line up with the buckets, and a long pause.
  for (int i = 0; i < 400; ++i) {
    // 37 and 97 share no factor, so 97 successive steps take every length once: 1, 38, 75, 15 ms
    // and so on.
    t += std::chrono::milliseconds(1 + (i * 37) % 97);
    if (i == 200) t += 3s;
    clock_.Set(t);
    counter.Incr();
    events.push_back(t);
    std::int64_t surelyIn = 0;  // younger than window - bucket
    std::int64_t possibly = 0;  // younger than window
    for (auto e : events) {
      // With 100 ms buckets and t = 2000 ms, an event at 1100 ms must count, one at 1050 ms may,
      // and one at 1000 ms must not.
      if (e >= t - kWindow + kBucket) ++surelyIn;
      if (e > t - kWindow) ++possibly;
    }
    std::int64_t rate = counter.Rate();
    ASSERT_GE(rate, surelyIn) << "at " << t.count() << " ns";
    ASSERT_LE(rate, possibly) << "at " << t.count() << " ns";
  }
}

TEST_F(RateCounterTest, LongIdleEmptiesEveryBucket) {
  RateCounter counter(1s, 20, clock_.Fn());
  for (int i = 0; i < 20; ++i) {
    counter.Incr(i + 1);
    clock_.Advance(50ms);
  }
  clock_.Advance(1h);
  EXPECT_EQ(counter.Rate(), 0);
  // Old sums left in a reused bucket would show up here on top of the 4.
  counter.Incr(4);
  EXPECT_EQ(counter.Rate(), 4);
}

TEST_F(RateCounterTest, NegativeIncrementTakesEventsBack) {
  RateCounter counter(1s, 20, clock_.Fn());
  counter.Incr(5);
  counter.Incr(-2);
  EXPECT_EQ(counter.Rate(), 3);
}

TEST_F(RateCounterTest, ClockSteppingBackCountsIntoTheNewestBucket) {
  RateCounter counter(1s, 20, clock_.Fn());
  clock_.Set(700ms);
  counter.Incr();
  clock_.Set(100ms);
  counter.Incr();
  EXPECT_EQ(counter.Rate(), 2);
  // Filed under its own time of 100 ms, the second event would be gone by 1100 ms; both last until
  // 1700 ms.
  clock_.Set(1699ms);
  EXPECT_EQ(counter.Rate(), 2);
  clock_.Set(1700ms);
  EXPECT_EQ(counter.Rate(), 0);
}

TEST_F(RateCounterTest, OtherWindowsAndOddBucketCounts) {
  struct Case {
    std::chrono::nanoseconds window;
    int buckets;
  };
  // Covers a bucket count of zero, more buckets than the window has nanoseconds, and a window that
  // seven does not divide evenly.
  for (Case c : {Case{2s, 4}, Case{2s, 0}, Case{3ns, 10}, Case{1s, 7}}) {
    SCOPED_TRACE(testing::Message() << c.window.count() << " ns, " << c.buckets << " buckets");
    clock_.Set(0ns);
    RateCounter counter(c.window, c.buckets, clock_.Fn());
    counter.Incr(2);
    clock_.Set(c.window - 1ns);
    EXPECT_EQ(counter.Rate(), 2);
    clock_.Set(c.window);
    EXPECT_EQ(counter.Rate(), 0);
  }
}

TEST_F(RateCounterTest, ConcurrentIncrementsSumExactly) {
  RateCounter counter(1s, 20, clock_.Fn());
  constexpr int kThreads = 4;
  constexpr int kPerThread = 100000;
  std::atomic<bool> go{false};
  std::atomic<bool> done{false};
  std::thread reader([&] {
    while (!go.load()) {
    }
    while (!done.load()) {
      auto r = counter.Rate();
      ASSERT_GE(r, 0);
      ASSERT_LE(r, std::int64_t{kThreads} * kPerThread);
    }
  });
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t) {
    writers.emplace_back([&] {
      while (!go.load()) {
      }
      for (int i = 0; i < kPerThread; ++i) {
        // Four threads each advance the clock ten times by 10 ms, 400 ms in total, well under the
        // window.
        counter.Incr();
        // The time moves, but every event stays within the window.
        if (i % 10000 == 0) clock_.Advance(10ms);
      }
    });
  }
  go.store(true);  // all start together, so that they contend
  for (auto& w : writers) w.join();
  // Set only after the writers finish, so the reader keeps polling throughout their run; its loop
  // ends on this flag.
  done.store(true);
  reader.join();
  EXPECT_EQ(counter.Rate(), std::int64_t{kThreads} * kPerThread);
}

TEST(RateCounterRealClockTest, CountsWithTheSteadyClock) {
  RateCounter counter;
  EXPECT_EQ(counter.Window(), std::chrono::seconds(1));
  counter.Incr(3);
  EXPECT_EQ(counter.Rate(), 3);
}

}  // namespace
}  // namespace platform
