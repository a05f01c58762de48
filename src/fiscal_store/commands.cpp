#include "fiscal_store/commands.h"

#include <array>

#include "fiscal_store/transport/power.h"
#include "fiscal_store/transport/transport.h"
#include "platform/log.h"
#include "platform/quote.h"

namespace fiscal_store {
namespace {

constexpr std::size_t kCodePos = 2;
constexpr std::size_t kDataPos = 3;
constexpr std::size_t kStatusSize = 30;

platform::Result<std::vector<std::uint8_t>> exchange(std::uint8_t command,
                                                     std::chrono::nanoseconds timeout) {
  auto& tr = transport::Transport_con;
  if (!tr) return platform::Fail("no transport to the fiscal drive");
  const std::array<std::uint8_t, 1> request{command};
  return tr->Exchange(request, timeout);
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

std::uint32_t le32(std::span<const std::uint8_t> b) {
  return b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
}

}  // namespace

std::time_t DateTime::ToTime() const {
  std::tm tm{};
  tm.tm_year = 100 + Year;
  tm.tm_mon = Month - 1;
  tm.tm_mday = Day;
  tm.tm_hour = Hour;
  tm.tm_min = Min;
  tm.tm_isdst = -1;
  return std::mktime(&tm);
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
  s.LastFD = le32(d.subspan(26, 4));
  return s;
}

platform::Result<Answer<StatusRespone>> GetStatus(std::chrono::nanoseconds timeout,
                                                  int retryCount) {
  platform::Result<std::vector<std::uint8_t>> response = platform::Fail("status is nil");
  for (int attempt = 0; attempt < retryCount; ++attempt) {
    response = exchange(kCmdStatus, timeout);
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
  return Answer<StatusRespone>{std::move(*status), FDError((*response)[kCodePos])};
}

platform::Result<Answer<std::string>> GetFNNumber() {
  auto response = exchange(kCmdFNNumber, std::chrono::nanoseconds::zero());
  if (!response) {
    platform::log::Debug(response.error().Message());
    return std::unexpected(response.error());
  }
  auto code = answerCode(*response);
  if (!code) return std::unexpected(code.error());
  auto data = dataOf(*response);
  // A drive that answers with an error code sends no number; a short number is not a number.
  if (*code == NoError && data.size() < 16) return platform::Fail("unexpected EOF");
  std::string number(data.begin(), data.begin() + std::min<std::size_t>(data.size(), 16));
  return Answer<std::string>{std::move(number), *code};
}

platform::Result<Answer<FNExpirationData>> GetFNExpirationData(std::chrono::nanoseconds timeout) {
  auto response = exchange(kCmdExpiration, timeout);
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
