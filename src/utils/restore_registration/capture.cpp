#include "utils/restore_registration/capture.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>
#include <string_view>
#include <utility>

#include "fiscal_store/transport/frame.h"
#include "platform/file.h"
#include "platform/quote.h"

namespace utils::restore_registration {
namespace {

// An answer that took this long is replayed with its delay; a quicker one is answered at once.
constexpr std::chrono::milliseconds kReplayedDelay{1000};

// A failure the drive caused by saying nothing (in time): replayed as silence. Anything else
// (a check value, a start byte, a length that did not fit) is replayed as a broken frame.
bool silent(std::string_view failure) {
  return failure.find("imeout") != std::string_view::npos;
}

// "04 00 01 00 ..." as the scenario writes bytes.
std::string hexOf(std::span<const std::uint8_t> bytes) { return platform::HexBytes(bytes); }

}  // namespace

platform::Result<std::vector<std::uint8_t>> CapturingTransport::Exchange(
    std::span<const std::uint8_t> request, std::chrono::nanoseconds timeout) {
  const auto start = std::chrono::steady_clock::now();
  auto result = inner_->Exchange(request, timeout);
  CapturedExchange e;
  e.request.assign(request.begin(), request.end());
  e.took = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - start);
  if (result) {
    e.answer = *result;
  } else {
    e.failure = result.error().Message();
  }
  exchanges_.push_back(std::move(e));
  return result;
}

std::string CaptureScenario(std::span<const CapturedExchange> exchanges) {
  using Json = nlohmann::ordered_json;
  Json faults = Json::array();
  for (std::size_t i = 0; i < exchanges.size(); ++i) {
    const CapturedExchange& e = exchanges[i];
    const int at = static_cast<int>(i + 1);
    Json f;
    if (e.answer) {
      // The answer as the drive framed it: the receiver gives the length field and the message.
      std::span<const std::uint8_t> message(*e.answer);
      message = message.size() >= 2 ? message.subspan(2) : std::span<const std::uint8_t>();
      f = Json{{"kind", "raw"}, {"at", at}, {"hex", hexOf(fiscal_store::transport::BuildFrame(message))}};
    } else if (silent(e.failure)) {
      f = Json{{"kind", "silence"}, {"at", at}};
    } else {
      // The message is lost with the check value; a frame of the answer code alone whose check
      // value is wrong fails the same way.
      auto frame = fiscal_store::transport::BuildFrame(std::vector<std::uint8_t>{0});
      frame[frame.size() - 2] ^= 0xFF;
      frame[frame.size() - 1] ^= 0xFF;
      f = Json{{"kind", "raw"}, {"at", at}, {"hex", hexOf(frame)}};
    }
    faults.push_back(std::move(f));
    if (e.answer && e.took >= kReplayedDelay) {
      faults.push_back(Json{{"kind", "delay"}, {"at", at}, {"ms", e.took.count()}});
    }
  }
  return Json{{"faults", std::move(faults)}}.dump(1) + "\n";
}

platform::Status WriteCapture(const std::string& path, std::span<const CapturedExchange> exchanges) {
  return platform::WriteFileAtomic(path, CaptureScenario(exchanges), 0600);
}

}  // namespace utils::restore_registration
