// One status exchange (request 0x30, 30 data bytes back) over a pseudo-terminal against the
// simulated drive answering at once, beside the time the same bytes take on the wire at
// 115200 baud (10 bits per byte: start, 8 data, stop).
//
// "bytewise:1" reads the answer the way the link once did, one byte a call after a wait, for
// the ratio in one run. The counters: the register side's CPU time as a share of the wire time
// (this thread's CPU clock: the simulated drive answers from a thread of its own) and its read
// calls per exchange (the kernel's count for this thread, /proc/thread-self/io).
#include <benchmark/benchmark.h>
#include <time.h>

#include <fstream>
#include <string>

#include "fiscal_store/transport/frame.h"
#include "fiscal_store/transport/transport.h"
#include "fnsim/simulator.h"
#include "platform/log.h"

namespace {

using namespace std::chrono_literals;

// Hands the port's reads one byte at a time.
class BytewisePort final : public platform::SerialPort {
 public:
  explicit BytewisePort(std::unique_ptr<platform::SerialPort> port) : port_(std::move(port)) {}
  platform::Result<std::size_t> Write(std::span<const std::uint8_t> bytes) override {
    return port_->Write(bytes);
  }
  platform::Result<std::size_t> Read(std::span<std::uint8_t> buffer,
                                     std::chrono::nanoseconds timeout) override {
    return port_->Read(buffer.first(std::min<std::size_t>(buffer.size(), 1)), timeout);
  }
  platform::Status Flush() override { return port_->Flush(); }
  platform::Result<std::size_t> DiscardInput() override { return port_->DiscardInput(); }

 private:
  std::unique_ptr<platform::SerialPort> port_;
};

// This thread's read system calls so far.
double threadReadCalls() {
  std::ifstream io("/proc/thread-self/io");
  std::string key;
  double value = 0;
  while (io >> key >> value) {
    if (key == "syscr:") return value;
  }
  return 0;
}

double threadCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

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
  std::unique_ptr<platform::SerialPort> link = std::move(*port);
  if (state.range(0) != 0) link = std::make_unique<BytewisePort>(std::move(link));
  fiscal_store::transport::RS232_con con;
  con.Attach(std::move(link), 5s);
  const std::vector<std::uint8_t> request{0x30};
  std::size_t wireBytes = 0;
  const double reads0 = threadReadCalls();
  const double cpu0 = threadCpuSeconds();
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
  const double cpu = threadCpuSeconds() - cpu0;
  // The reads of /proc itself: one open's worth, negligible over the iterations.
  const double reads = threadReadCalls() - reads0;
  const double n = static_cast<double>(state.iterations());
  const double wireSeconds = static_cast<double>(wireBytes) * 10.0 / 115200.0;
  state.counters["wire_us_at_115200"] = wireSeconds * 1e6;
  state.counters["bytes_on_wire"] = static_cast<double>(wireBytes);
  state.counters["cpu_us"] = cpu / n * 1e6;
  state.counters["cpu_pct_of_wire"] = cpu / n / wireSeconds * 100.0;
  state.counters["reads"] = reads / n;
}
BENCHMARK(BM_StatusExchangeOverPty)
    ->ArgName("bytewise")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

void BM_BuildFrame(benchmark::State& state) {
  std::vector<std::uint8_t> message(static_cast<std::size_t>(state.range(0)), 0x5A);
  for (auto _ : state) benchmark::DoNotOptimize(fiscal_store::transport::BuildFrame(message));
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_BuildFrame)->Arg(1)->Arg(1025);

}  // namespace

BENCHMARK_MAIN();
