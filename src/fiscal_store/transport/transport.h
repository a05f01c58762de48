#pragma once
// The serial exchange with the fiscal drive: one framed request, one checked response.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "platform/error.h"
#include "platform/json_decode.h"
#include "platform/rate_counter.h"
#include "platform/serial_port.h"

namespace fiscal_store::transport {

// Port settings of the drive's serial line.
struct RS232Configuration {
  std::string Name;
  int Speed = 0;
  int Timeout = 0;  // seconds
};

// The drive link's settings: `defaults` (the hardware configuration's for the drive), with
// "fn_port.json" of `folder` (empty: the working directory) decoded over them. Never fails;
// problems are logged.
RS232Configuration readConfig(RS232Configuration defaults,
                              const std::filesystem::path& folder = {});

// What every drive command sends its requests through. An exchange gives the response's
// length field followed by its message: [0..1] length, [2] answer code with its top bit
// cleared, [3..] data.
class FNTransport {
 public:
  virtual ~FNTransport() = default;
  // A zero `timeout` means the connection's default.
  virtual platform::Result<std::vector<std::uint8_t>> Exchange(
      std::span<const std::uint8_t> request, std::chrono::nanoseconds timeout) = 0;
};

// The process-wide transport for firmware that shares one connection; empty until a program
// installs one. The drive commands do not reach it: each is given the transport it talks
// through.
extern std::shared_ptr<FNTransport> Transport_con;

// Optional observer of exchange durations, labelled "total" and "exchange" (seconds).
class ExchangeHistogram {
 public:
  virtual ~ExchangeHistogram() = default;
  virtual void Observe(std::string_view label, double seconds) = 0;
};
void SetExchangeHistogram(std::shared_ptr<ExchangeHistogram> histogram);

// Timing of all exchanges of the process.
struct PerfCounters {
  std::atomic<std::int64_t> Total{0};     // ns, whole Exchange calls including the lock wait
  std::atomic<std::int64_t> Exchange{0};  // ns, time spent holding the connection
  platform::RateCounter Rate;             // Exchange calls in the last second

  // {"Total": n, "Exchange": n, "Rate": n}
  std::string MarshalJSON() const;
  std::string String() const { return MarshalJSON(); }
};
extern PerfCounters Counters;

// What went over the drive's line in this process: exchanges, the bytes of their frames each
// way and the time from each request's sending to its answer (or its failure).
struct LineStats {
  std::atomic<std::int64_t> Exchanges{0};
  std::atomic<std::int64_t> BytesOut{0};
  std::atomic<std::int64_t> BytesIn{0};
  std::atomic<std::int64_t> OnTheLine{0};  // ns
};
extern LineStats Line;

// One connection to the drive. Exchanges are serialised by the connection's lock, which
// Lock/Unlock expose to callers that need several exchanges in a row.
//
// Before each request is sent, whatever the drive sent that nobody read (a late answer to an
// earlier request, a doubled frame) is discarded and logged, so that it can never be taken for
// the answer to this request.
class RS232_con final : public FNTransport {
 public:
  RS232_con() = default;
  RS232_con(const RS232_con&) = delete;
  RS232_con& operator=(const RS232_con&) = delete;

  // Opens the port `conf` names at its speed; its time-out is the connection's default.
  platform::Status Open(const RS232Configuration& conf);
  // Closes the port and opens it again as Open does, for a drive powered from outside that is
  // not power-cycled. Takes no lock: the exchange that calls it (through HWReset) holds it.
  platform::Status Reopen(const RS232Configuration& conf);
  // Uses an already open port (tests, the simulator's benchmarks), and `clock` for every
  // time-out and duration (the steady clock unless a test moves time itself).
  void Attach(std::unique_ptr<platform::SerialPort> port, std::chrono::nanoseconds timeout,
              const platform::Clock& clock = platform::SteadyClock());

  platform::Result<std::vector<std::uint8_t>> Exchange(std::span<const std::uint8_t> request,
                                                       std::chrono::nanoseconds timeout) override;

  void Lock() { mutex_.lock(); }
  void Unlock() { mutex_.unlock(); }
  // Diagnostic: holds the lock for 5 seconds.
  void TestLock();

  // The longest send-to-answer time seen so far.
  std::chrono::nanoseconds MaxDuration() const { return std::chrono::nanoseconds(max_dur_.load()); }
  std::chrono::nanoseconds DefaultTimeout() const { return timeout_; }

 private:
  platform::Status sendRequest(std::span<const std::uint8_t> request);

  std::mutex mutex_;
  std::unique_ptr<platform::SerialPort> port_;
  std::atomic<std::int64_t> max_dur_{0};
  std::chrono::nanoseconds timeout_{0};
  std::atomic<const platform::Clock*> clock_{&platform::SteadyClock()};
};

}  // namespace fiscal_store::transport

template <>
struct platform::RecordFields<fiscal_store::transport::RS232Configuration> {
  using T = fiscal_store::transport::RS232Configuration;
  static constexpr auto fields =
      std::tuple{Field("Name", &T::Name), Field("Speed", &T::Speed), Field("Timeout", &T::Timeout)};
};
