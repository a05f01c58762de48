/*
 * Pins the text, byte and error forms of the drive's answer codes. The name table runs each code
 * through construction, String, Error and Byte; the smaller tests cover the one-byte wire form,
 * the default value and the conversion to a platform error.
 */
#include "fiscal_store/fd_error.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace fiscal_store {
namespace {

TEST(FDError, Names) {
  // Includes codes inside and at the edges of the gaps between named ones. A code without a name
  // prints its decimal value, so 0x13 gives FDError(19).
  const std::vector<std::pair<int, std::string>> cases = {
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
      {0x13, "FDError(19)"},
      {0x14, "OFDBufferExceed"},
      {0x15, "OFDWaitExceed"},
      {0x16, "SessionMore24h"},
      {0x17, "TimeDurationError"},
      {0x18, "BadTagformat"},
      {0x19, "ExciseError"},
      {0x1A, "UnknownTagInPos"},
      {0x1B, "FDError(27)"},
      {0x1F, "FDError(31)"},
      {0x20, "OFDMEssageError"},
      {0x21, "FDError(33)"},
      {0x7F, "FDError(127)"},
      {0xEC, "FDError(236)"},
      {0xED, "ParametersCombinationInvalid"},
      {0xEE, "ImportantInfoNotChanged"},
      {0xEF, "INNFNSerialChanged"},
      {0xF0, "FDError(240)"},
      {0xFC, "FDError(252)"},
      {0xFD, "SoftFNError"},
      {0xFE, "WrongMSGStart"},
      {0xFF, "GetFromArchiveError"},
  };
  for (const auto& [code, name] : cases) {
    SCOPED_TRACE(code);
    FDError e(static_cast<std::uint8_t>(code));
    EXPECT_EQ(e.String(), name);
    EXPECT_EQ(e.Error(), name);
    EXPECT_EQ(e.Byte(), code);
    // Calling through a const reference makes the build fail if String stops being const.
    const FDError& ref = e;
    EXPECT_EQ(ref.String(), name);
  }
}

TEST(FDError, ByteForms) {
  EXPECT_THAT(TagNotAllowed.Bytes(), testing::ElementsAre(0x0B));
  EXPECT_EQ(GetFromArchiveError.Byte(), 0xFF);
  EXPECT_EQ(FDError(), NoError);
}

TEST(FDError, AsErrorCarriesTheCode) {
  auto e = WrongState.AsError();
  EXPECT_EQ(e.Message(), "WrongState");
  // The numeric code travels beside the text, so a caller can test for 2 without comparing names.
  EXPECT_EQ(e.DriveCode(), std::optional<std::uint8_t>(2));
}

}  // namespace
}  // namespace fiscal_store
