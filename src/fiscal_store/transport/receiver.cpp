#include "fiscal_store/transport/receiver.h"

#include <array>

#include "fiscal_store/transport/frame.h"
#include "platform/log.h"

namespace fiscal_store::transport {

platform::Status ReadBytes(platform::SerialPort& port, std::span<std::uint8_t> buffer,
                           std::chrono::nanoseconds timeout, std::chrono::nanoseconds portTimeout) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + timeout;
  for (auto& byte : buffer) {
    auto left = deadline - Clock::now();
    if (left <= std::chrono::nanoseconds::zero()) {
      platform::log::Debug("readBytes timeuot");
      return platform::Fail("Timeout");
    }
    // A port time-out of zero sets no limit of its own.
    const bool portLimits = portTimeout > std::chrono::nanoseconds::zero() && portTimeout < left;
    auto n = port.Read(std::span(&byte, 1), portLimits ? portTimeout : left);
    if (!n) return std::unexpected(n.error());
    if (*n == 0) {
      if (portLimits) return platform::Fail("port read timeout");
      platform::log::Debug("readBytes timeuot");
      return platform::Fail("Timeout");
    }
  }
  return {};
}

platform::Result<std::vector<std::uint8_t>> ReceiveFrame(platform::SerialPort& port,
                                                         std::chrono::nanoseconds timeout,
                                                         std::chrono::nanoseconds portTimeout) {
  constexpr int kStartAttempts = 5;
  for (int attempt = 0; attempt < kStartAttempts; ++attempt) {
    std::array<std::uint8_t, kResponseBuffer> buf{};
    if (auto st = ReadBytes(port, std::span(buf).first(1), timeout, portTimeout); !st) {
      return std::unexpected(st.error());
    }
    if (buf[0] != kMsgStart) {
      platform::log::Errorf("Wrong MSG_START {}", buf[0]);
      if (auto st = port.Flush(); !st) return std::unexpected(st.error());
      const std::uint8_t resend = kResend;
      if (auto w = port.Write(std::span(&resend, 1)); !w) return std::unexpected(w.error());
      continue;
    }
    if (auto st = ReadBytes(port, std::span(buf).subspan(1, 2), timeout, portTimeout); !st) {
      return std::unexpected(st.error());
    }
    const std::size_t len = buf[1] | (static_cast<std::size_t>(buf[2]) << 8);
    if (len > kMaxMessage) {
      // The rest cannot fit the buffer: drop what is queued so the next exchange starts clean.
      (void)port.Flush();
      return platform::Fail("Wrong message length " + std::to_string(len));
    }
    if (auto st = ReadBytes(port, std::span(buf).subspan(3, len + 2), timeout, portTimeout); !st) {
      return std::unexpected(st.error());
    }
    const std::uint16_t computed = Crc16(std::span(buf).subspan(1, len + 2));
    const std::uint16_t received = buf[3 + len] | (buf[4 + len] << 8);
    if (computed != received) {
      platform::log::Debugf("CRC error  {:x} {:x} \n", computed, received);
      return platform::Fail("CRC error");
    }
    return std::vector<std::uint8_t>(buf.begin() + 1, buf.begin() + 3 + len);
  }
  return platform::Fail("Wrong MSG_START");
}

}  // namespace fiscal_store::transport
