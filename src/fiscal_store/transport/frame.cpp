#include "fiscal_store/transport/frame.h"

namespace fiscal_store::transport {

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
