// One status exchange (request 0x30, 30 data bytes back) over a pseudo-terminal against the
// simulated drive answering at once, beside the time the same bytes take on the wire at
// 115200 baud (10 bits per byte: start, 8 data, stop).
//
// "reads" picks how the register's side reads the answer, for the ratios in one run:
// 0 the port as it is (each read takes everything that has arrived and hands it out in the
// pieces the frame reader asks for), 1 a call for each piece (start byte, length, the rest: the
// link's reading before the read-ahead), 2 one byte a call after a wait (the link's reading of
// old). The counters: the register side's CPU time as a share of the wire time (this thread's
// CPU clock: the simulated drive answers from a thread of its own) and its read calls per
// exchange (the kernel's count for this thread, /proc/thread-self/io).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>

#include "fiscal_store/transport/frame.h"
#include "fiscal_store/transport/transport.h"
#include "fnsim/simulator.h"
#include "platform/log.h"

namespace {

using namespace std::chrono_literals;

// The terminal read a piece a call: each read asks the terminal for exactly the bytes wanted
// (at most `most` of them), waiting for them when none is there.
class PieceReadPort final : public platform::SerialPort {
 public:
  PieceReadPort(int fd, std::size_t most) : fd_(fd), most_(most) {}
  ~PieceReadPort() override { ::close(fd_); }
  PieceReadPort(const PieceReadPort&) = delete;
  PieceReadPort& operator=(const PieceReadPort&) = delete;

  static std::unique_ptr<platform::SerialPort> Open(const std::string& path, std::size_t most) {
    int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return nullptr;
    termios tio{};
    ::tcgetattr(fd, &tio);
    ::cfmakeraw(&tio);
    ::cfsetispeed(&tio, B115200);
    ::cfsetospeed(&tio, B115200);
    ::tcsetattr(fd, TCSANOW, &tio);
    return std::make_unique<PieceReadPort>(fd, most);
  }

  platform::Result<std::size_t> Write(std::span<const std::uint8_t> bytes) override {
    ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0) return platform::Fail("write");
    pending_ = true;
    return static_cast<std::size_t>(n);
  }
  platform::Result<std::size_t> Read(std::span<std::uint8_t> buffer,
                                     std::chrono::nanoseconds timeout) override {
    buffer = buffer.first(std::min(buffer.size(), most_));
    if (!std::exchange(pending_, false)) {
      if (ssize_t n = ::read(fd_, buffer.data(), buffer.size()); n > 0) {
        return static_cast<std::size_t>(n);
      }
    }
    pollfd pfd{fd_, POLLIN, 0};
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(timeout).count();
    if (::poll(&pfd, 1, static_cast<int>(ms)) <= 0) return std::size_t{0};
    ssize_t n = ::read(fd_, buffer.data(), buffer.size());
    return n > 0 ? static_cast<std::size_t>(n) : std::size_t{0};
  }
  platform::Status Flush() override {
    ::tcflush(fd_, TCIOFLUSH);
    return {};
  }
  platform::Result<std::size_t> DiscardInput() override {
    int waiting = 0;
    ::ioctl(fd_, FIONREAD, &waiting);
    if (waiting > 0) ::tcflush(fd_, TCIFLUSH);
    return static_cast<std::size_t>(std::max(waiting, 0));
  }

 private:
  int fd_;
  std::size_t most_;
  bool pending_ = false;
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
  std::unique_ptr<platform::SerialPort> link;
  if (state.range(0) == 0) {
    auto port = platform::OpenSerialPort(sim.SlavePath(), 115200);
    if (!port) {
      state.SkipWithError(port.error().Message().c_str());
      return;
    }
    link = std::move(*port);
  } else {
    link = PieceReadPort::Open(sim.SlavePath(), state.range(0) == 1 ? SIZE_MAX : 1);
    if (!link) {
      state.SkipWithError("cannot open the terminal");
      return;
    }
  }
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
    ->ArgName("reads")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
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
