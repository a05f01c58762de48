#include "fiscal_store/commands.h"

#include <algorithm>
#include <array>
#include <mutex>
#include <utility>

#include "fiscal_store/detail.h"
#include "fiscal_store/transport/power.h"
#include "platform/endian.h"
#include "platform/local_time.h"
#include "platform/log.h"
#include "platform/quote.h"

namespace fiscal_store {
namespace {

using detail::kCodePos;
using detail::kDataPos;
// Five state bytes, five of date and time, 16 of serial number and four of LastFD: 5 + 5 + 16 + 4
// = 30.
constexpr std::size_t kStatusSize = 30;
constexpr std::size_t kNumberSize = 16;

platform::Result<std::vector<std::uint8_t>> exchange(transport::FNTransport& tr,
                                                     std::uint8_t command,
                                                     std::chrono::nanoseconds timeout) {
  const std::array<std::uint8_t, 1> request{command};
  return detail::exchange(tr, request, timeout);
}

// The answer code of a response; a response of the length field alone has none.
platform::Result<FDError> answerCode(const std::vector<std::uint8_t>& response) {
  if (response.size() <= kCodePos) return platform::Fail("EOF");
  return FDError(response[kCodePos]);
}

std::span<const std::uint8_t> dataOf(const std::vector<std::uint8_t>& response) {
  if (response.size() <= kDataPos) return {};
  return std::span(response).subspan(kDataPos);
}

std::mutex gaugeMutex;
std::shared_ptr<LastFDGauge> lastFDGauge;

void reportLastFD(std::uint32_t lastFD) {
  std::shared_ptr<LastFDGauge> g;
  {
    // Only the pointer is copied under the lock. Set then runs unlocked, so a slow gauge blocks
    // nobody, and the copy keeps the gauge alive if it is replaced meanwhile.
    std::lock_guard lock(gaugeMutex);
    g = lastFDGauge;
  }
  if (g) g->Set(lastFD);
}

}  // namespace

std::chrono::system_clock::time_point DateTime::ToTime() const {
  // Year counts from 2000, so 24 means 2024; the drive sends no seconds, hence 0.
  return platform::LocalToInstant(2000 + Year, Month, Day, Hour, Min, 0);
}

std::string StatusRespone::String() const {
  return fmt::format(
      "Phase: {}, Current doc: {}, Is doc open: {}, Turn opem: {}, Flags: {}, Last doc datetime: "
      "{:02}-{:02}-{:02} {:02}:{:02}, FN Serial: {}, Last FD: {}",
      Phase, CurDoc, DocData, SessionState, Flags, DateTime.Day, DateTime.Month, DateTime.Year,
      DateTime.Hour, DateTime.Min, NumberFN, LastFD);
}

platform::Result<StatusRespone> DecodeStatus(std::span<const std::uint8_t> d) {
  if (d.empty()) return platform::Fail("EOF");
  if (d.size() < kStatusSize) return platform::Fail("unexpected EOF");
  StatusRespone s;
  s.Phase = d[0];
  s.CurDoc = d[1];
  s.DocData = d[2];
  s.SessionState = d[3];
  s.Flags = d[4];
  s.DateTime = {d[5], d[6], d[7], d[8], d[9]};
  s.NumberFN.assign(d.begin() + 10, d.begin() + 26);
  // Little-endian: bytes 2A 01 00 00 give 0x12A, which is 298.
  s.LastFD = platform::LoadLE<std::uint32_t>(d, 26);
  return s;
}

void SetLastFDGauge(std::shared_ptr<LastFDGauge> gauge) {
  std::lock_guard lock(gaugeMutex);
  lastFDGauge = std::move(gauge);
}

platform::Result<Answer<StatusRespone>> GetStatus(transport::FNTransport& tr,
                                                  std::chrono::nanoseconds timeout,
                                                  int retryCount) {
  if (retryCount <= 0) return platform::Fail("no status attempts");
  platform::Result<std::vector<std::uint8_t>> response;
  for (int attempt = 0; attempt < retryCount; ++attempt) {
    response = exchange(tr, kCmdStatus, timeout);
    if (response) break;
    platform::log::Debug(response.error().Message());
  }
  if (!response) return std::unexpected(response.error());
  auto data = dataOf(*response);
  if (data.empty()) {
    platform::log::Errorf("Get status EOF. Result: [{}]", platform::HexBytes(*response, false));
    (void)transport::HWReset(transport::kResetPause);
    return platform::Fail("EOF");
  }
  auto status = DecodeStatus(data);
  if (!status) return std::unexpected(status.error());
  const FDError code((*response)[kCodePos]);
  if (code == NoError) reportLastFD(status->LastFD);
  return Answer<StatusRespone>{std::move(*status), code};
}

platform::Result<Answer<std::string>> GetFNNumber(transport::FNTransport& tr) {
  auto response = exchange(tr, kCmdFNNumber, std::chrono::nanoseconds::zero());
  if (!response) {
    platform::log::Debug(response.error().Message());
    return std::unexpected(response.error());
  }
  auto code = answerCode(*response);
  if (!code) return std::unexpected(code.error());
  auto data = dataOf(*response);
  data = data.first(std::min(data.size(), kNumberSize));
  // A drive that sends its code alone has no number to give; a number cut short is no number.
  if (*code == NoError && !data.empty() && data.size() < kNumberSize) {
    return platform::Fail("unexpected EOF");
  }
  return Answer<std::string>{std::string(data.begin(), data.end()), *code};
}

platform::Result<Answer<FNExpirationData>> GetFNExpirationData(transport::FNTransport& tr,
                                                               std::chrono::nanoseconds timeout) {
  auto response = exchange(tr, kCmdExpiration, timeout);
  if (!response) {
    platform::log::Debug(response.error().Message());
    return std::unexpected(response.error());
  }
  const auto& r = *response;
  if (r.size() < 8) return platform::Fail(fmt::format("bad len, need 8, has {}", r.size()));
  FNExpirationData e;
  e.Datetime = {r[3], r[4], r[5], 0, 0};
  e.MaxReports = r[6];
  e.Reports = r[7];
  return Answer<FNExpirationData>{e, FDError(r[kCodePos])};
}

}  // namespace fiscal_store
