#pragma once
// The register's side of the simulated drive's line, for tests: opens the slave terminal raw,
// writes framed requests and reads the drive's bytes with a deadline.

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "fiscal_store/transport/frame.h"
#include "fnsim/unique_fd.h"
#include "support/hex.h"

namespace fnsim::testing {

class RegisterLine {
 public:
  explicit RegisterLine(const std::string& path)
      : fd_(::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC)) {
    if (fd_.Valid()) {
      termios t{};
      ::tcgetattr(fd_.Get(), &t);
      ::cfmakeraw(&t);
      ::tcsetattr(fd_.Get(), TCSANOW, &t);
    }
  }

  bool Open() const { return fd_.Valid(); }

  void Write(const std::vector<std::uint8_t>& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
      auto n = ::write(fd_.Get(), bytes.data() + done, bytes.size() - done);
      if (n <= 0) return;
      done += static_cast<std::size_t>(n);
    }
  }
  void Send(const std::vector<std::uint8_t>& message) {
    Write(fiscal_store::transport::BuildFrame(message));
  }

  // Reads until `count` bytes have come or `timeout` ran out; returns what came.
  std::vector<std::uint8_t> Read(std::size_t count,
                                 std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    std::vector<std::uint8_t> out;
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (out.size() < count) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) break;
      pollfd p{fd_.Get(), POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
      std::uint8_t buf[256];
      auto n = ::read(fd_.Get(), buf, std::min(sizeof buf, count - out.size()));
      if (n > 0) out.insert(out.end(), buf, buf + n);
    }
    return out;
  }

 private:
  UniqueFd fd_;
};

using testsupport::Hex;

}  // namespace fnsim::testing
