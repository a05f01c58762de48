/*
 * Turns an answer code into the name that error texts carry. The switch lists the same codes and
 * spellings as valueNames in the header, so a code added or renamed in one place has to change in
 * the other for the two to agree.
 */
#include "fiscal_store/fd_error.h"

namespace fiscal_store {

std::string FDError::String() const {
  switch (code_) {
    case 0x00:
      return "NoError";
    case 0x01:
      return "UnknownCommand";
    case 0x02:
      return "WrongState";
    case 0x03:
      return "FNError";
    case 0x04:
      return "KSError";
    case 0x05:
      return "FNExpired";
    case 0x06:
      return "FNArchiveOverflow";
    case 0x07:
      return "WrongDateTime";
    case 0x08:
      return "NoData";
    case 0x09:
      return "WrongArguments";
    case 0x0A:
      return "InvalidCommand";
    case 0x0B:
      return "TagNotAllowed";
    case 0x0C:
      return "DuplicateTag";
    case 0x0D:
      return "TagExpected";
    case 0x0E:
      return "PosQtyExceeded";
    case 0x0F:
      return "EmptyData";
    case 0x10:
      return "TlvSizeExceed";
    case 0x11:
      return "NoTransportToOFD";
    case 0x12:
      return "KSExceed";
    case 0x14:
      return "OFDBufferExceed";
    case 0x15:
      return "OFDWaitExceed";
    case 0x16:
      return "SessionMore24h";
    case 0x17:
      return "TimeDurationError";
    case 0x18:
      return "BadTagformat";
    case 0x19:
      return "ExciseError";
    case 0x1A:
      return "UnknownTagInPos";
    case 0x20:
      return "OFDMEssageError";
    case 0xED:
      return "ParametersCombinationInvalid";
    case 0xEE:
      return "ImportantInfoNotChanged";
    case 0xEF:
      return "INNFNSerialChanged";
    case 0xFD:
      return "SoftFNError";
    case 0xFE:
      return "WrongMSGStart";
    case 0xFF:
      return "GetFromArchiveError";
    default:
      // Codes in the gaps of the list end here. The number is printed in decimal: 0x13 gives
      // "FDError(19)" and 0x21 gives "FDError(33)". Error() and AsError() take their text from
      // String(), so they too have a text for a code without a name.
      return "FDError(" + std::to_string(code_) + ")";
  }
}

}  // namespace fiscal_store
