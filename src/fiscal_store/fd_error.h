#pragma once
// The fiscal drive's one-byte answer code. It is also the error value of every drive command:
// commands that reached the drive give its code, NoError included, and callers compare with
// NoError. The codes 0xED..0xFF never come from the drive (the transport clears the top bit of
// every received code); the program's own commands produce them.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/byte_code.h"
#include "platform/error.h"

namespace fiscal_store {

// String() is the code's name, or "FDError(n)" for a code without one.
class FDError : public platform::ByteCode<FDError> {
 public:
  using ByteCode::ByteCode;

  static constexpr std::string_view typeName = "FDError";
  static constexpr platform::Unnamed unnamed = platform::Unnamed::Number;
  static constexpr std::array<platform::ByteName, 33> valueNames{{
      {0x00, "NoError"},
      {0x01, "UnknownCommand"},
      {0x02, "WrongState"},
      {0x03, "FNError"},
      {0x04, "KSError"},
      {0x05, "FNExpired"},
      {0x06, "FNArchiveOverflow"},
      {0x07, "WrongDateTime"},
      {0x08, "NoData"},
      {0x09, "WrongArguments"},
      {0x0A, "InvalidCommand"},
      {0x0B, "TagNotAllowed"},
      {0x0C, "DuplicateTag"},
      {0x0D, "TagExpected"},
      {0x0E, "PosQtyExceeded"},
      {0x0F, "EmptyData"},
      {0x10, "TlvSizeExceed"},
      {0x11, "NoTransportToOFD"},
      {0x12, "KSExceed"},
      {0x14, "OFDBufferExceed"},
      {0x15, "OFDWaitExceed"},
      {0x16, "SessionMore24h"},
      {0x17, "TimeDurationError"},
      {0x18, "BadTagformat"},
      {0x19, "ExciseError"},
      {0x1A, "UnknownTagInPos"},
      {0x20, "OFDMEssageError"},
      {0xED, "ParametersCombinationInvalid"},
      {0xEE, "ImportantInfoNotChanged"},
      {0xEF, "INNFNSerialChanged"},
      {0xFD, "SoftFNError"},
      {0xFE, "WrongMSGStart"},
      {0xFF, "GetFromArchiveError"},
  }};

  std::string Error() const { return String(); }
  // The code as the project's error value, carrying the code.
  platform::Error AsError() const { return platform::Error::Drive(Byte(), String()); }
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
