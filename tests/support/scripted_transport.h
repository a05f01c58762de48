#pragma once
// A drive transport answering from a script, for tests of the drive commands: each step is a
// response (length field and message) or an error text. With the script used up every
// exchange fails with "Timeout".

#include <chrono>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "fiscal_store/transport/transport.h"

namespace testsupport {

using Bytes = std::vector<std::uint8_t>;

class ScriptedTransport final : public fiscal_store::transport::FNTransport {
 public:
  struct Step {
    Bytes response;
    std::string error;
  };
  std::deque<Step> steps;
  std::vector<Bytes> requests;
  std::vector<std::chrono::nanoseconds> timeouts;

  platform::Result<Bytes> Exchange(std::span<const std::uint8_t> request,
                                   std::chrono::nanoseconds timeout) override {
    requests.emplace_back(request.begin(), request.end());
    timeouts.push_back(timeout);
    if (steps.empty()) return platform::Fail("Timeout");
    auto s = steps.front();
    steps.pop_front();
    if (!s.error.empty()) return platform::Fail(s.error);
    return s.response;
  }
};

// The response of a message: the length field, then the message.
inline Bytes Response(const Bytes& message) {
  Bytes r(message.size() + 2);
  r[0] = static_cast<std::uint8_t>(message.size());
  r[1] = static_cast<std::uint8_t>(message.size() >> 8);
  std::copy(message.begin(), message.end(), r.begin() + 2);
  return r;
}

}  // namespace testsupport
