/*
 * Builds outgoing frames in the layout ReceiveFrame parses on the way back.
 */
#include "fiscal_store/transport/frame.h"

#include "platform/endian.h"

namespace fiscal_store::transport {

std::vector<std::uint8_t> BuildFrame(std::span<const std::uint8_t> message) {
  std::vector<std::uint8_t> frame;
  frame.reserve(message.size() + 5);
  frame.push_back(kMsgStart);
  platform::AppendLE(frame, static_cast<std::uint16_t>(message.size()));
  frame.insert(frame.end(), message.begin(), message.end());
  // The start byte is left out: for a 3-byte message the check covers 5 bytes.
  platform::AppendLE(frame, Crc16(std::span(frame).subspan(1)));
  return frame;
}

}  // namespace fiscal_store::transport
