/*
 * Checks the bit masks that hold tax systems, work modes and agent kinds: the names they print,
 * the questions they answer about single bits, and the rule that matches a document's tax system
 * against the registered ones. Bits without a name print nothing. The matching rule also writes
 * its working to the debug log, which the last test reads.
 */
#include "kxtypes/regparm/modes.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/log.h"

namespace kxtypes::regparm {
namespace {

TEST(ModesTest, TaxModeNamesJoinWithACommaOnly) {
  struct Case {
    std::uint8_t v;
    std::string want;
  };
  // Names follow bit order from the lowest: 0x14 is 4 + 16, so bits 2 and 4 are named. 0xC0 sets
  // bits 6 and 7, which have no name.
  const Case cases[] = {
      {0, ""},
      {3, "ОСН,УСН ДОХОД"},
      {32, "ПАТЕНТ"},
      {0x14, "УСН ДОХОД - РАСХОД,ЕСН"},
      {0xFF, "ОСН,УСН ДОХОД,УСН ДОХОД - РАСХОД,ЕНВД,ЕСН,ПАТЕНТ"},
      {0xC0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.v));
    EXPECT_EQ(TaxMode(c.v).String(), c.want);
  }
}

TEST(ModesTest, WorkModeNamesJoinWithOneSpace) {
  struct Case {
    std::uint8_t v;
    std::string want;
  };
  const Case cases[] = {
      {0, ""}, {3, "ШИФР АВТОН"}, {0x18, "У БСО"}, {0x3F, "ШИФР АВТОН АВТОМ У БСО ИНТ"}, {0xC0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.v));
    EXPECT_EQ(WorkMode(c.v).String(), c.want);
  }
}

TEST(ModesTest, ExtWorkModeNamesBitsZeroToThree) {
  EXPECT_EQ(ExtWorkMode(0).String(), "");
  EXPECT_EQ(ExtWorkMode(0x05).String(), "Подкацизный товар Лотерея");
  EXPECT_EQ(ExtWorkMode(0xFF).String(), "Подкацизный товар Азартные игры Лотерея Автомат");
}

TEST(ModesTest, WorkModeTestsReadTheirBits) {
  struct Case {
    std::uint8_t v;
    bool secure, offline, automat, check, internet;
  };
  // IsCheck() is the inverted one: it holds until bit 4 (0x10) is set, so an empty mask counts as
  // a check. Bit 3 (0x08) affects none of these tests.
  const Case cases[] = {
      {0x00, false, false, false, true, false}, {0x01, true, false, false, true, false},
      {0x02, false, true, false, true, false},  {0x04, false, false, true, true, false},
      {0x08, false, false, false, true, false}, {0x10, false, false, false, false, false},
      {0x20, false, false, false, true, true},  {0x3F, true, true, true, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.v));
    WorkMode m(c.v);
    EXPECT_EQ(m.IsSecure(), c.secure);
    EXPECT_EQ(m.IsOffline(), c.offline);
    EXPECT_EQ(m.IsOnline(), !c.offline);
    EXPECT_EQ(m.IsAutomat(), c.automat);
    EXPECT_EQ(m.IsCheck(), c.check);
    EXPECT_EQ(m.IsInternet(), c.internet);
  }
}

TEST(ModesTest, ExtWorkModeAndAgentModesTests) {
  // 0x0A is 8 + 2, so bits 1 and 3 are set and the tests alternate.
  ExtWorkMode e(0x0A);
  EXPECT_FALSE(e.IsExcise());
  EXPECT_TRUE(e.IsGambling());
  EXPECT_FALSE(e.IsLottery());
  EXPECT_TRUE(e.IsPrinterInAutomate());
  EXPECT_FALSE(AgentModes(0).IsSet());
  EXPECT_TRUE(AgentModes(0x40).IsSet());
}

TEST(TaxModeIsValidTest, OneTaxSystemAmongTheRegisteredOnes) {
  struct Case {
    std::uint8_t doc;
    std::uint8_t registered;
    bool against;
    bool want;
  };
  // A document must carry exactly one bit: 6 has two and 0 has none, so both fail whatever is
  // registered. With the last flag set, that bit must also be in the registered mask: 4 is in 6
  // (binary 110), 1 is not. With the flag clear the mask is ignored, so 4 passes against 0. Bit 7
  // has no name but is still matched.
  const Case cases[] = {
      {4, 6, true, true},  {1, 6, true, false},    {6, 6, false, false},     {6, 6, true, false},
      {4, 0, false, true}, {0, 0xFF, true, false}, {0x80, 0x80, true, true}, {0, 0, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(fmt::format("doc {} registered {} against {}", c.doc, c.registered, c.against));
    EXPECT_EQ(TaxMode(c.doc).IsValid(TaxMode(c.registered), c.against), c.want);
  }
}

TEST(TaxModeIsValidTest, LogsTheBitsAtDebugLevel) {
  auto old = platform::log::GetLevel();
  // The level is shared by the whole process, so it is put back at the end. The checks in between
  // are EXPECT and not ASSERT, because a failing ASSERT would return before that.
  platform::log::SetLevel(platform::log::Level::Debug);
  {
    platform::log::Capture capture;
    EXPECT_FALSE(TaxMode(1).IsValid(TaxMode(6), true));
    EXPECT_TRUE(capture.Contains("debug Check tax mode. Bit count: 1\n"));
    // The result has a 0 for a document bit that is not registered: bit 0 here, since 00000110
    // lacks it.
    EXPECT_TRUE(
        capture.Contains("debug Check tax mode. RP: 00000110 DOC: 00000001, RESULT: 11111110\n"));
  }
  platform::log::SetLevel(old);
}

}  // namespace
}  // namespace kxtypes::regparm
