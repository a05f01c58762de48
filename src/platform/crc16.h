#pragma once
// CRC-16/CCITT-FALSE: polynomial 0x1021, initial 0xFFFF, no reflection, no final XOR. The
// drive's frames carry it as their check value, and a registration number's control digits
// are made from it. A pure function, safe from any thread.

#include <cstdint>
#include <span>

namespace platform {

// The check value of `data`, continuing from `crc` (a previous result, to feed data in parts).
std::uint16_t Crc16(std::span<const std::uint8_t> data, std::uint16_t crc = 0xFFFF);

}  // namespace platform
