#include "fiscal_store/transport/transport.h"

#include <thread>

#include "fiscal_store/transport/frame.h"
#include "fiscal_store/transport/power.h"
#include "fiscal_store/transport/receiver.h"
#include "platform/file.h"
#include "platform/log.h"

namespace fiscal_store::transport {

std::shared_ptr<FNTransport> Transport_con;
PerfCounters Counters;

namespace {

std::mutex histogramMutex;
std::shared_ptr<ExchangeHistogram> histogram;

void observe(std::string_view label, std::chrono::nanoseconds d) {
  // The pointer is copied under the lock and used outside it, so a slow observer does not block
  // SetExchangeHistogram, and replacing the histogram cannot destroy it mid-call.
  std::shared_ptr<ExchangeHistogram> h;
  {
    std::lock_guard lock(histogramMutex);
    h = histogram;
  }
  if (h) h->Observe(label, std::chrono::duration<double>(d).count());
}

}  // namespace

LineStats Line;

void SetExchangeHistogram(std::shared_ptr<ExchangeHistogram> h) {
  std::lock_guard lock(histogramMutex);
  histogram = std::move(h);
}

std::string PerfCounters::MarshalJSON() const {
  return fmt::format(R"({{"Total":{},"Exchange":{},"Rate":{}}})", Total.load(), Exchange.load(),
                     Rate.Rate());
}

RS232Configuration readConfig(RS232Configuration defaults, const std::filesystem::path& folder) {
  RS232Configuration conf = std::move(defaults);
  auto text = platform::ReadFile((folder / "fn_port.json").string());
  if (!text) {
    platform::log::Debugf("Conf open error: {}", text.error());
    return conf;
  }
  if (auto st = platform::DecodeJSONOver(*text, conf); !st) {
    platform::log::Debugf("Conf decode error: {}", st.error());
    return conf;
  }
  platform::log::Debugf("FN port configuration: {}", platform::PlusV(conf));
  return conf;
}

platform::Status RS232_con::Open(const RS232Configuration& conf) {
  timeout_ = std::chrono::seconds(conf.Timeout);
  auto port = platform::OpenSerialPort(conf.Name, conf.Speed);
  if (!port) {
    platform::log::Debugf("Error: {}\n", port.error());
    return std::unexpected(port.error());
  }
  port_ = std::move(*port);
  return {};
}

platform::Status RS232_con::Reopen(const RS232Configuration& conf) {
  port_.reset();
  return Open(conf);
}

void RS232_con::Attach(std::unique_ptr<platform::SerialPort> port, std::chrono::nanoseconds timeout,
                       const platform::Clock& clock) {
  // Waits for a running exchange to end, so a caller that already holds Lock() must not call this.
  std::lock_guard lock(mutex_);
  port_ = std::move(port);
  timeout_ = timeout;
  clock_ = &clock;
}

platform::Status RS232_con::sendRequest(std::span<const std::uint8_t> request) {
  if (!port_) return platform::Fail("port is not open");
  // Has to come before the write: discarding afterwards could drop the answer itself.
  auto stale = port_->DiscardInput();
  if (!stale) return std::unexpected(stale.error());
  if (*stale > 0) {
    platform::log::Warningf("Discarded {} unread bytes from the fiscal drive before a request",
                            *stale);
  }
  auto frame = BuildFrame(request);
  auto n = port_->Write(frame);
  if (!n) return std::unexpected(n.error());
  if (*n < frame.size()) platform::log::Debugf("send len={}\n", *n);
  return {};
}

platform::Result<std::vector<std::uint8_t>> RS232_con::Exchange(
    std::span<const std::uint8_t> request, std::chrono::nanoseconds timeout) {
  using TimePoint = platform::Clock::TimePoint;
  Counters.Rate.Incr();
  const platform::Clock* clock = clock_.load();
  const auto start = clock->Now();
  std::unique_lock lock(mutex_);
  const auto locked = clock->Now();
  // Every way out updates the counters, releasing the lock in between.
  struct Finish {
    std::unique_lock<std::mutex>& lock;
    const platform::Clock& clock;
    TimePoint start, locked;
    ~Finish() {
      auto held = clock.Now() - locked;
      Counters.Exchange += held.count();
      observe("exchange", held);
      lock.unlock();
      auto total = clock.Now() - start;
      Counters.Total += total.count();
      observe("total", total);
    }
  } finish{lock, *clock, start, locked};

  const auto sent = clock->Now();
  if (auto st = sendRequest(request); !st) {
    platform::log::Errorf("Exchange (sendRequest) error: {}", st.error());
    return std::unexpected(st.error());
  }
  if (timeout == std::chrono::nanoseconds::zero()) timeout = timeout_;
  const std::string awaited = request.empty()
                                  ? std::string("answer")
                                  : fmt::format("answer to command 0x{:02X}", request[0]);
  auto response = ReceiveFrame(*port_, timeout, timeout_, *clock, awaited);
  const auto took = (clock->Now() - sent).count();
  for (auto seen = max_dur_.load(); took > seen && !max_dur_.compare_exchange_weak(seen, took);) {
  }
  // The frames each way: the request's and, when one came, the answer's (the receiver gives
  // its length field and message, without the start byte and the check value).
  const std::size_t out = request.size() + kFrameOverhead;
  const std::size_t in = response ? response->size() + kFrameOverhead - 2 : 0;
  ++Line.Exchanges;
  Line.BytesOut += static_cast<std::int64_t>(out);
  Line.BytesIn += static_cast<std::int64_t>(in);
  Line.OnTheLine += took;
  platform::log::Debugf(
      "FN exchange {}: {} bytes out, {} bytes in, {} ms{}",
      request.empty() ? std::string("(empty)") : fmt::format("0x{:02X}", request[0]), out, in,
      took / 1'000'000, response ? "" : ", failed");
  if (!response) {
    platform::log::Errorf("Exchange (getResponse) error: {}", response.error());
    (void)HWReset(kResetPause);
    return std::unexpected(response.error());
  }
  if (response->size() >= 3) (*response)[2] &= 0x7F;
  return response;
}

void RS232_con::TestLock() {
  platform::log::Debug("Start TestLock");
  std::lock_guard lock(mutex_);
  platform::log::Debug("Lock done");
  std::this_thread::sleep_for(std::chrono::seconds(5));
  platform::log::Debug("Sleep done");
}

}  // namespace fiscal_store::transport
