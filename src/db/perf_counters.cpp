/*
 * Times store operations by scope and renders the counters as JSON, the rate being worked out at
 * the moment of the call.
 */
#include "db/perf_counters.h"

#include <fmt/format.h>

namespace db {

PerfCounters Counters;

std::string PerfCounters::MarshalJSON() const {
  return fmt::format(R"({{"Total":{},"Rate":{}}})", Total.load(std::memory_order_relaxed),
                     Rate.Rate());
}

std::string PerfCounters::String() const { return MarshalJSON(); }

CountedOperation::CountedOperation(PerfCounters& counters)
    : counters_(counters), start_(std::chrono::steady_clock::now()) {
  counters_.Rate.Incr();
}

CountedOperation::~CountedOperation() {
  auto elapsed = std::chrono::steady_clock::now() - start_;
  // Relaxed order is enough: the addition is atomic, and no other data depends on it.
  counters_.Total.fetch_add(std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count(),
                            std::memory_order_relaxed);
}

}  // namespace db
