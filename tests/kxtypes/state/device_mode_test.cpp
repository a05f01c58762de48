/*
 * Checks a one-byte device mode whose text comes from a fixed table, with an empty text for bytes
 * outside it. The table test ties each named constant to its byte and its text, and a sweep over
 * the whole byte range shows that nothing else is named. The remaining tests cover the bit layout
 * of the open-document modes and the membership test, which takes both braced lists and vectors.
 */
#include "kxtypes/state/device_mode.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>
#include <vector>

namespace kxtypes::state {
namespace {

TEST(DeviceModeTest, NamesOfEveryValue) {
  struct Case {
    DeviceMode mode;
    std::uint8_t value;
    std::string_view name;
  };
  const Case cases[] = {
      {ModeAfterStart, 0, "ПОСЛЕ СТАРТА"},
      {ModeDataOutput, 1, "ВЫДАЧА ДАННЫХ"},
      {ModeTurnOpen, 2, "СМЕНА ОТКРЫТА"},
      {ModeTurnOver24h, 3, "СМЕНА ОТКРЫТА БОЛЕЕ 24 ЧАСОВ"},
      {ModeTurnClosed, 4, "СМЕНА ЗАКРЫТА"},
      {ModeWaitDateConfirm, 6, "ОЖИДАНИЕ ПОДТВЕРЖДЕНИЯ ДАТЫ"},
      {ModeDocIncome, 8, "ОТКРЫТ ДОКУМЕНТ ПРИХОДА"},
      {ModeDocExpense, 24, "ОТКРЫТ ДОКУМЕНТ РАСХОДА"},
      {ModeDocReturnIncome, 40, "ОТКРЫТ ДОКУМЕНТ ВОЗВРАТА ПРИХОДА"},
      {ModeDocReturnExpense, 56, "ОТКРЫТ ДОКУМЕНТ ВОЗВРАТА РАСХОДА"},
      {ModeDocNonFiscal, 72, "ОТКРЫТ НЕВИСКАЛЬНЫЙ ДОКУМЕНТ"},
      {ModeFatal, 255, "ФАТАЛЬНАЯ ОШИБКА УСТРОЙСТВА"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(c.mode.Byte(), c.value);
    EXPECT_EQ(DeviceMode(c.value).String(), c.name);
    EXPECT_EQ(fmt::format("{}", c.mode), c.name);
  }
}

TEST(DeviceModeTest, UndefinedValuesHaveNoName) {
  int named = 0;
  // The counter is an int because a std::uint8_t would wrap from 255 to 0 and the loop would not
  // end.
  for (int v = 0; v <= 255; ++v) {
    if (!DeviceMode(static_cast<std::uint8_t>(v)).String().empty()) ++named;
  }
  // Exactly the twelve modes of the table carry a name.
  EXPECT_EQ(named, 12);
  // These values sit close to named ones: 88 is 0x58, so it has the low bits of an open document,
  // but its kind, 5, follows the last named kind.
  for (std::uint8_t v : {5, 7, 9, 16, 88, 254}) {
    SCOPED_TRACE(v);
    EXPECT_EQ(DeviceMode(v).String(), "");
  }
}

TEST(DeviceModeTest, OpenDocumentModesCarryKindInHighBits) {
  const DeviceMode docs[] = {ModeDocIncome, ModeDocExpense, ModeDocReturnIncome,
                             ModeDocReturnExpense, ModeDocNonFiscal};
  // The array order must follow the kind number. For ModeDocReturnIncome, 40 is 0x28: the low four
  // bits give 8 and the high four give 2, its index here.
  for (std::uint8_t kind = 0; kind < 5; ++kind) {
    SCOPED_TRACE(kind);
    EXPECT_EQ(docs[kind].Byte() & 0x0F, 8);
    EXPECT_EQ(docs[kind].Byte() >> 4, kind);
  }
}

TEST(DeviceModeTest, In) {
  EXPECT_TRUE(ModeTurnOpen.In({ModeTurnOpen, ModeTurnOver24h}));
  EXPECT_TRUE(ModeTurnOver24h.In({ModeTurnOpen, ModeTurnOver24h}));
  EXPECT_FALSE(ModeTurnClosed.In({ModeTurnOpen, ModeTurnOver24h}));
  EXPECT_FALSE(ModeAfterStart.In({}));
  // The default mode is "after start" and is not in an empty list either.
  EXPECT_FALSE(DeviceMode{}.In({}));

  // A mode without a name can still be listed and found, so membership depends on the value and
  // not on the text.
  const std::vector<DeviceMode> list{ModeFatal, DeviceMode(5)};
  EXPECT_TRUE(DeviceMode(5).In(list));
  EXPECT_TRUE(ModeFatal.In(list));
  EXPECT_FALSE(ModeAfterStart.In(list));
  EXPECT_FALSE(ModeFatal.In(std::vector<DeviceMode>{}));
}

}  // namespace
}  // namespace kxtypes::state
