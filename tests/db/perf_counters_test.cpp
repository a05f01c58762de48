/*
 * Checks the counters of database operations: the life of a CountedOperation object adds its
 * duration to Total and one event to Rate, which looks back over about a second.
 */
#include "db/perf_counters.h"

#include <gtest/gtest.h>

#include <chrono>

namespace db {
namespace {

using namespace std::chrono_literals;

// A clock that moves only when a test changes now. The function from Fn() keeps a pointer to this
// object, so it must outlive the counters using it.
class FakeClock {
 public:
  std::chrono::steady_clock::time_point now = std::chrono::steady_clock::time_point(100s);
  platform::RateCounter::Clock Fn() {
    return [this] { return now; };
  }
};

TEST(DbPerfCounters, FourOperationsWithinOneSecondShowRateFour) {
  FakeClock clock;
  PerfCounters counters(clock.Fn());
  EXPECT_EQ(counters.MarshalJSON(), R"({"Total":0,"Rate":0})");
  for (int i = 0; i < 4; ++i) {
    CountedOperation op(counters);
    clock.now += 100ms;
  }
  EXPECT_EQ(counters.Rate.Rate(), 4);
  auto text = counters.MarshalJSON();
  EXPECT_EQ(text, "{\"Total\":" + std::to_string(counters.Total.load()) + ",\"Rate\":4}");
  EXPECT_EQ(counters.String(), text);

  // A second later the operations have left the window; their time stays in Total.
  clock.now += 2s;
  EXPECT_EQ(counters.Rate.Rate(), 0);
  EXPECT_EQ(counters.String(),
            "{\"Total\":" + std::to_string(counters.Total.load()) + ",\"Rate\":0}");
}

TEST(DbPerfCounters, TotalSumsTheDurationsOfTheOperations) {
  PerfCounters counters;
  std::int64_t last = 0;
  for (int i = 0; i < 3; ++i) {
    {
      CountedOperation op(counters);
      // Some work that takes a measurable time on any clock.
      auto until = std::chrono::steady_clock::now() + 200us;
      while (std::chrono::steady_clock::now() < until) {
      }
    }
    // Total counts nanoseconds, so 200 µs is 200'000. Subtracting last measures each operation
    // alone.
    EXPECT_GE(counters.Total.load() - last, 200'000);
    last = counters.Total.load();
  }
}

}  // namespace
}  // namespace db
