#include "fiscal_store/transport/frame.h"

#include <array>

namespace fiscal_store::transport {
namespace {

constexpr std::array<std::uint16_t, 256> makeTable() {
  std::array<std::uint16_t, 256> table{};
  for (unsigned i = 0; i < 256; ++i) {
    auto crc = static_cast<std::uint16_t>(i << 8);
    for (int bit = 0; bit < 8; ++bit) {
      crc = (crc & 0x8000) ? static_cast<std::uint16_t>((crc << 1) ^ 0x1021)
                           : static_cast<std::uint16_t>(crc << 1);
    }
    table[i] = crc;
  }
  return table;
}

constexpr auto kTable = makeTable();

}  // namespace

std::uint16_t Crc16(std::span<const std::uint8_t> data, std::uint16_t crc) {
  for (auto b : data) {
    crc = static_cast<std::uint16_t>((crc << 8) ^ kTable[((crc >> 8) ^ b) & 0xFF]);
  }
  return crc;
}

std::vector<std::uint8_t> BuildFrame(std::span<const std::uint8_t> message) {
  std::vector<std::uint8_t> frame;
  frame.reserve(message.size() + 5);
  frame.push_back(kMsgStart);
  frame.push_back(static_cast<std::uint8_t>(message.size() & 0xFF));
  frame.push_back(static_cast<std::uint8_t>((message.size() >> 8) & 0xFF));
  frame.insert(frame.end(), message.begin(), message.end());
  auto crc = Crc16(std::span(frame).subspan(1));
  frame.push_back(static_cast<std::uint8_t>(crc & 0xFF));
  frame.push_back(static_cast<std::uint8_t>(crc >> 8));
  return frame;
}

}  // namespace fiscal_store::transport
