// A run's exchanges as the scenario that replays them: each answer framed again, each failure
// as a frame (or a silence) that makes the receiver fail the same way.
#include "utils/restore_registration/capture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace utils::restore_registration {
namespace {

// CRC-16/CCITT-FALSE over the length field and the message, as the drive computes it; low
// byte first, as the frame carries it, XOR `flip`.
std::string checkValue(const std::vector<std::uint8_t>& lengthAndMessage, unsigned flip = 0) {
  unsigned crc = 0xFFFF;
  for (std::uint8_t b : lengthAndMessage) {
    crc ^= static_cast<unsigned>(b) << 8;
    for (int k = 0; k < 8; ++k) {
      crc = (crc & 0x8000) ? ((crc << 1) ^ 0x1021) & 0xFFFF : (crc << 1) & 0xFFFF;
    }
  }
  crc ^= flip;
  char out[16];
  std::snprintf(out, sizeof out, "%02X %02X", crc & 0xFFu, (crc >> 8) & 0xFFu);
  return out;
}

TEST(CaptureTest, EachExchangeBecomesTheFaultThatReplaysIt) {
  using namespace std::chrono_literals;
  const std::vector<CapturedExchange> exchanges = {
      // The status answer: length field, code 0 and one data byte.
      {{0x30}, std::vector<std::uint8_t>{0x02, 0x00, 0x00, 0x03}, "", 2ms},
      {{0x31}, std::nullopt, "Timeout", 10000ms},
      {{0x31}, std::nullopt, "CRC error", 5ms},
      {{0x31}, std::nullopt, "Wrong MSG_START", 5ms},
      {{0x31}, std::nullopt, "Wrong message length 2000", 5ms},
      // A slow answer keeps its time.
      {{0x32}, std::vector<std::uint8_t>{0x01, 0x00, 0x00}, "", 1500ms},
  };
  const auto doc = nlohmann::json::parse(CaptureScenario(exchanges));
  const std::string status = "04 02 00 00 03 " + checkValue({0x02, 0x00, 0x00, 0x03});
  const std::string broken = "04 01 00 00 " + checkValue({0x01, 0x00, 0x00}, 0xFFFF);
  const std::string expiry = "04 01 00 00 " + checkValue({0x01, 0x00, 0x00});
  const nlohmann::json expected = {{"faults",
                                    {{{"kind", "raw"}, {"at", 1}, {"hex", status}},
                                     {{"kind", "silence"}, {"at", 2}},
                                     {{"kind", "raw"}, {"at", 3}, {"hex", broken}},
                                     {{"kind", "raw"}, {"at", 4}, {"hex", "06"}},
                                     {{"kind", "raw"}, {"at", 5}, {"hex", "04 D0 07"}},
                                     {{"kind", "raw"}, {"at", 6}, {"hex", expiry}},
                                     {{"kind", "delay"}, {"at", 6}, {"ms", 1500}}}}};
  EXPECT_EQ(doc, expected) << doc.dump(1);
}

}  // namespace
}  // namespace utils::restore_registration
