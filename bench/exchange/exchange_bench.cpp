// One status exchange (request 0x30, 30 data bytes back) over a pseudo-terminal against the
// simulated drive answering at once, beside the time the same bytes take on the wire at
// 115200 baud (10 bits per byte: start, 8 data, stop).
#include <benchmark/benchmark.h>

#include "fiscal_store/transport/frame.h"
#include "fiscal_store/transport/transport.h"
#include "fnsim/simulator.h"
#include "platform/log.h"

namespace {

using namespace std::chrono_literals;

void BM_StatusExchangeOverPty(benchmark::State& state) {
  platform::log::SetLevel(platform::log::Level::Error);
  fnsim::Simulator sim(fnsim::Scenario{});
  if (auto st = sim.Start(); !st) {
    state.SkipWithError(st.error().Message().c_str());
    return;
  }
  auto port = platform::OpenSerialPort(sim.SlavePath(), 115200);
  if (!port) {
    state.SkipWithError(port.error().Message().c_str());
    return;
  }
  fiscal_store::transport::RS232_con con;
  con.Attach(std::move(*port), 5s);
  const std::vector<std::uint8_t> request{0x30};
  std::size_t wireBytes = 0;
  for (auto _ : state) {
    auto r = con.Exchange(request, 0s);
    if (!r) {
      state.SkipWithError(r.error().Message().c_str());
      return;
    }
    // request frame + start byte + length and message + check value
    wireBytes = fiscal_store::transport::BuildFrame(request).size() + 1 + r->size() + 2;
    benchmark::DoNotOptimize(r);
  }
  const double wireSeconds = static_cast<double>(wireBytes) * 10.0 / 115200.0;
  state.counters["wire_us_at_115200"] = wireSeconds * 1e6;
  state.counters["bytes_on_wire"] = static_cast<double>(wireBytes);
}
BENCHMARK(BM_StatusExchangeOverPty)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_BuildFrame(benchmark::State& state) {
  std::vector<std::uint8_t> message(static_cast<std::size_t>(state.range(0)), 0x5A);
  for (auto _ : state) benchmark::DoNotOptimize(fiscal_store::transport::BuildFrame(message));
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_BuildFrame)->Arg(1)->Arg(1025);

}  // namespace

BENCHMARK_MAIN();
