#include "fiscal_store/transport/receiver.h"

#include <algorithm>
#include <array>
#include <string>

#include "fiscal_store/transport/frame.h"
#include "platform/endian.h"
#include "platform/log.h"

namespace fiscal_store::transport {
namespace {

long long wholeSeconds(std::chrono::nanoseconds d) {
  return std::chrono::duration_cast<std::chrono::seconds>(d).count();
}

}  // namespace

platform::Status ReadBytes(platform::SerialPort& port, std::span<std::uint8_t> buffer,
                           std::chrono::nanoseconds timeout, std::chrono::nanoseconds portTimeout,
                           const platform::Clock& clock, std::string_view awaited) {
  using namespace std::chrono;
  const auto start = clock.Now();
  const auto deadline = start + timeout;
  auto nextReport = start + kWaitReport;
  // As many bytes as the port has at each read, never more than the buffer still wants: what
  // follows the frame stays in the port for the next exchange to find.
  for (std::size_t got = 0; got < buffer.size();) {
    auto now = clock.Now();
    if (deadline - now <= nanoseconds::zero()) {
      platform::log::Debug("readBytes timeuot");
      return platform::Fail("Timeout");
    }
    // A port time-out of zero sets no limit of its own.
    const bool portLimits = portTimeout > nanoseconds::zero() && portTimeout < deadline - now;
    const auto limit = portLimits ? now + portTimeout : deadline;
    for (;;) {
      // The wait is cut at the next report so that a long one is never silent.
      const auto until = std::min(limit, std::max(nextReport, now));
      auto n = port.Read(buffer.subspan(got), until - now);
      if (!n) return std::unexpected(n.error());
      if (*n > 0) {
        got += std::min(*n, buffer.size() - got);
        break;
      }
      now = clock.Now();
      // No byte before `until`: the wait goes on only when it was cut for a report and the
      // port really waited that long (a port that gives up early ends the read, as its own
      // time-out does).
      if (until < limit && now >= until) {
        platform::log::Infof("Waiting for the fiscal drive: {}, {} s of at most {} s", awaited,
                             wholeSeconds(now - start), wholeSeconds(timeout));
        while (nextReport <= now) nextReport += kWaitReport;
        continue;
      }
      if (portLimits) return platform::Fail("port read timeout");
      platform::log::Debug("readBytes timeuot");
      return platform::Fail("Timeout");
    }
  }
  return {};
}

platform::Result<std::vector<std::uint8_t>> ReceiveFrame(platform::SerialPort& port,
                                                         std::chrono::nanoseconds timeout,
                                                         std::chrono::nanoseconds portTimeout,
                                                         const platform::Clock& clock,
                                                         std::string_view request) {
  constexpr int kStartAttempts = 5;
  const std::string startByte = std::string(request) + ", start byte";
  const std::string rest = std::string(request) + ", rest of the frame";
  for (int attempt = 0; attempt < kStartAttempts; ++attempt) {
    std::array<std::uint8_t, kResponseBuffer> buf{};
    if (auto st = ReadBytes(port, std::span(buf).first(1), timeout, portTimeout, clock, startByte);
        !st) {
      return std::unexpected(st.error());
    }
    if (buf[0] != kMsgStart) {
      platform::log::Errorf("Wrong MSG_START {}", buf[0]);
      if (auto st = port.Flush(); !st) return std::unexpected(st.error());
      const std::uint8_t resend = kResend;
      if (auto w = port.Write(std::span(&resend, 1)); !w) return std::unexpected(w.error());
      continue;
    }
    if (auto st = ReadBytes(port, std::span(buf).subspan(1, 2), timeout, portTimeout, clock, rest);
        !st) {
      return std::unexpected(st.error());
    }
    const std::size_t len = platform::LoadLE<std::uint16_t>(buf, 1);
    if (len > kMaxMessage) {
      // The rest cannot fit the buffer: drop what is queued so the next exchange starts clean.
      (void)port.Flush();
      return platform::Fail("Wrong message length " + std::to_string(len));
    }
    if (auto st =
            ReadBytes(port, std::span(buf).subspan(3, len + 2), timeout, portTimeout, clock, rest);
        !st) {
      return std::unexpected(st.error());
    }
    const std::uint16_t computed = Crc16(std::span(buf).subspan(1, len + 2));
    const auto received = platform::LoadLE<std::uint16_t>(buf, 3 + len);
    if (computed != received) {
      platform::log::Debugf("CRC error  {:x} {:x} \n", computed, received);
      return platform::Fail("CRC error");
    }
    return std::vector<std::uint8_t>(buf.begin() + 1, buf.begin() + 3 + len);
  }
  return platform::Fail("Wrong MSG_START");
}

}  // namespace fiscal_store::transport
