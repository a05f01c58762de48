#pragma once
// The fiscal drive's one-byte answer code. It is also the error value of every drive command:
// commands that reached the drive give its code, NoError included, and callers compare with
// NoError. The codes 0xED..0xFF never come from the drive (the transport clears the top bit of
// every received code); the program's own commands produce them.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/error.h"

namespace fiscal_store {

class FDError {
 public:
  constexpr FDError() = default;
  constexpr explicit FDError(std::uint8_t code) : code_(code) {}

  // The code's name, or "FDError(n)" for a code without one.
  std::string String() const;
  std::string Error() const { return String(); }
  constexpr std::uint8_t Byte() const { return code_; }
  std::vector<std::uint8_t> Bytes() const { return {code_}; }
  // The code as the project's error value, carrying the code.
  platform::Error AsError() const { return platform::Error::Drive(code_, String()); }

  friend constexpr bool operator==(FDError, FDError) = default;

 private:
  std::uint8_t code_ = 0;
};

inline constexpr FDError NoError{0x00};
inline constexpr FDError UnknownCommand{0x01};
inline constexpr FDError WrongState{0x02};
inline constexpr FDError FNError{0x03};
inline constexpr FDError KSError{0x04};
inline constexpr FDError FNExpired{0x05};
inline constexpr FDError FNArchiveOverflow{0x06};
inline constexpr FDError WrongDateTime{0x07};
inline constexpr FDError NoData{0x08};
inline constexpr FDError WrongArguments{0x09};
inline constexpr FDError InvalidCommand{0x0A};
inline constexpr FDError TagNotAllowed{0x0B};
inline constexpr FDError DuplicateTag{0x0C};
inline constexpr FDError TagExpected{0x0D};
inline constexpr FDError PosQtyExceeded{0x0E};
inline constexpr FDError EmptyData{0x0F};
inline constexpr FDError TlvSizeExceed{0x10};
inline constexpr FDError NoTransportToOFD{0x11};
inline constexpr FDError KSExceed{0x12};
inline constexpr FDError OFDBufferExceed{0x14};
inline constexpr FDError OFDWaitExceed{0x15};
inline constexpr FDError SessionMore24h{0x16};
inline constexpr FDError TimeDurationError{0x17};
inline constexpr FDError BadTagformat{0x18};
inline constexpr FDError ExciseError{0x19};
inline constexpr FDError UnknownTagInPos{0x1A};
inline constexpr FDError OFDMEssageError{0x20};
inline constexpr FDError ParametersCombinationInvalid{0xED};
inline constexpr FDError ImportantInfoNotChanged{0xEE};
inline constexpr FDError INNFNSerialChanged{0xEF};
inline constexpr FDError SoftFNError{0xFD};
inline constexpr FDError WrongMSGStart{0xFE};
inline constexpr FDError GetFromArchiveError{0xFF};

}  // namespace fiscal_store
