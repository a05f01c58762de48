#include "fiscal_store/transport/frame.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string_view>

namespace fiscal_store::transport {
namespace {

std::vector<std::uint8_t> bytes(std::string_view s) { return {s.begin(), s.end()}; }

TEST(Crc16, KnownAnswers) {
  // The CRC-16/CCITT-FALSE check value from the catalogue of parametrised CRC algorithms.
  EXPECT_EQ(Crc16(bytes("123456789")), 0x29B1);
  EXPECT_EQ(Crc16({}), 0xFFFF);
  // Over the length bytes and the command of the status request.
  EXPECT_EQ(Crc16(std::vector<std::uint8_t>{0x01, 0x00, 0x30}), 0xCDFF);
}

TEST(Crc16, ContinuesFromAPreviousValue) {
  auto whole = Crc16(bytes("123456789"));
  auto split = Crc16(bytes("6789"), Crc16(bytes("12345")));
  EXPECT_EQ(whole, split);
}

TEST(BuildFrame, StatusRequest) {
  EXPECT_THAT(BuildFrame(std::vector<std::uint8_t>{0x30}),
              testing::ElementsAre(0x04, 0x01, 0x00, 0x30, 0xFF, 0xCD));
}

TEST(BuildFrame, LengthIsLittleEndianAndCheckCoversLengthAndMessage) {
  std::vector<std::uint8_t> message(300, 0xAB);
  auto frame = BuildFrame(message);
  ASSERT_EQ(frame.size(), 305u);
  EXPECT_EQ(frame[1], 0x2C);  // 300 = 0x012C
  EXPECT_EQ(frame[2], 0x01);
  auto crc = Crc16(std::span(frame).subspan(1, 302));
  EXPECT_EQ(frame[303], crc & 0xFF);
  EXPECT_EQ(frame[304], crc >> 8);
}

TEST(BuildFrame, EmptyMessage) { EXPECT_THAT(BuildFrame({}), testing::SizeIs(5)); }

}  // namespace
}  // namespace fiscal_store::transport
