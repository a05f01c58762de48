#pragma once
// The drive's frame, the same in both directions:
//   0x04 | length L (2 bytes, little-endian) | message (L bytes) | check value (2 bytes, LE)
// The check value is CRC-16/CCITT-FALSE over the length bytes and the message.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/crc16.h"

namespace fiscal_store::transport {

inline constexpr std::uint8_t kMsgStart = 0x04;
// Written by the register after a wrong start byte, asking the drive to send again.
inline constexpr std::uint8_t kResend = 0x05;
// A response message holds the answer code and at most 1024 data bytes.
inline constexpr std::size_t kMaxMessage = 1025;
// What a frame adds to its message: the start byte, the length (2) and the check value (2).
inline constexpr std::size_t kFrameOverhead = 5;
// Start byte, length, message and check value of the longest response.
inline constexpr std::size_t kResponseBuffer = kMaxMessage + kFrameOverhead;

// The check value (platform/crc16.h), named here for the frame's readers and writers.
using platform::Crc16;

// The whole frame for `message`. Messages longer than 0xFFFF bytes cannot be framed;
// callers never build such requests.
std::vector<std::uint8_t> BuildFrame(std::span<const std::uint8_t> message);

}  // namespace fiscal_store::transport
