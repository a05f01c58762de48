#include "utils/restore_registration/capture.h"

#include <fmt/format.h>

#include <charconv>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>
#include <utility>

#include "fiscal_store/transport/frame.h"
#include "platform/file.h"
#include "platform/quote.h"

namespace utils::restore_registration {
namespace {

// An answer that took this long is replayed with its delay; a quicker one is answered at once.
constexpr std::chrono::milliseconds kReplayedDelay{1000};

// The frame that makes the receiver fail as it did: nothing for a drive that said nothing (in
// time); a start byte that is no start byte (sent again on every request to resend) for one
// that never framed its answer; a length field beyond any answer; otherwise (a check value
// that did not match, and anything else) a frame of the answer code alone whose check value is
// wrong.
std::optional<std::vector<std::uint8_t>> failingFrame(std::string_view failure) {
  if (failure.find("imeout") != std::string_view::npos) return std::nullopt;
  if (failure.find("Wrong MSG_START") != std::string_view::npos) {
    return std::vector<std::uint8_t>{0x06};
  }
  constexpr std::string_view kLength = "Wrong message length ";
  if (const auto at = failure.find(kLength); at != std::string_view::npos) {
    unsigned length = 0;
    const auto digits = failure.substr(at + kLength.size());
    std::from_chars(digits.data(), digits.data() + digits.size(), length);
    if (length > 0xFFFF) length = 0xFFFF;
    return std::vector<std::uint8_t>{fiscal_store::transport::kMsgStart,
                                     static_cast<std::uint8_t>(length & 0xFF),
                                     static_cast<std::uint8_t>(length >> 8)};
  }
  auto frame = fiscal_store::transport::BuildFrame(std::vector<std::uint8_t>{0});
  frame[frame.size() - 2] ^= 0xFF;
  frame[frame.size() - 1] ^= 0xFF;
  return frame;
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
  e.took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 start);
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
      f = Json{{"kind", "raw"},
               {"at", at},
               {"hex", hexOf(fiscal_store::transport::BuildFrame(message))}};
    } else if (const auto frame = failingFrame(e.failure)) {
      f = Json{{"kind", "raw"}, {"at", at}, {"hex", hexOf(*frame)}};
    } else {
      f = Json{{"kind", "silence"}, {"at", at}};
    }
    faults.push_back(std::move(f));
    if (e.answer && e.took >= kReplayedDelay) {
      faults.push_back(Json{{"kind", "delay"}, {"at", at}, {"ms", e.took.count()}});
    }
  }
  return Json{{"faults", std::move(faults)}}.dump(1) + "\n";
}

platform::Status WriteCapture(const std::string& path,
                              std::span<const CapturedExchange> exchanges) {
  return platform::WriteFileAtomic(path, CaptureScenario(exchanges), 0600);
}

}  // namespace utils::restore_registration
