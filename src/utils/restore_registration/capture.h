#pragma once
// -capture: every exchange with the drive recorded and written, at the end of the run, as a
// scenario of the simulated drive (tools/fnsim) that answers as this drive did, request by
// request in the same order: each answer as a "raw" fault on its request's number, a drive that
// stayed silent as "silence", a broken answer as a frame that breaks the same way (a wrong start
// byte, a length beyond any answer, else a wrong check value), an answer that took a second or
// more with its "delay". The file holds what the drive holds (the user's
// name, INN, address).

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "fiscal_store/transport/transport.h"
#include "platform/error.h"

namespace utils::restore_registration {

// One exchange as it went: the request, the answer (the length field and the message) or the
// failure's text, and its time.
struct CapturedExchange {
  std::vector<std::uint8_t> request;
  std::optional<std::vector<std::uint8_t>> answer;
  std::string failure;
  std::chrono::milliseconds took{0};
};

// A transport that passes every exchange on to `inner` and records it.
class CapturingTransport final : public fiscal_store::transport::FNTransport {
 public:
  explicit CapturingTransport(std::shared_ptr<fiscal_store::transport::FNTransport> inner)
      : inner_(std::move(inner)) {}

  platform::Result<std::vector<std::uint8_t>> Exchange(std::span<const std::uint8_t> request,
                                                       std::chrono::nanoseconds timeout) override;

  const std::vector<CapturedExchange>& Exchanges() const { return exchanges_; }

 private:
  std::shared_ptr<fiscal_store::transport::FNTransport> inner_;
  std::vector<CapturedExchange> exchanges_;
};

// The scenario of the simulated drive that answers `exchanges` as they went (JSON, a line feed
// at the end).
std::string CaptureScenario(std::span<const CapturedExchange> exchanges);

// Writes CaptureScenario of `exchanges` to `path`, replaced atomically (a regular file or a
// new name only).
platform::Status WriteCapture(const std::string& path, std::span<const CapturedExchange> exchanges);

}  // namespace utils::restore_registration
