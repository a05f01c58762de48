/*
 * Checks the plain values the printer code is built on: status flags with their byte form and
 * masking, joining of command sequences, and the length range of each barcode system. No printer
 * or fake is involved; each test builds values and compares results, mostly from tables of cases.
 */
#include "printer/driver/status.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/printf.h"
#include "printer/driver/barcode.h"
#include "printer/driver/command_sequence.h"

namespace printer::driver {
namespace {

// One status with the two values derived from it; name only labels a failure.
struct FlagCase {
  std::string name;
  PrinterStatus status;
  bool online;
  std::uint8_t byte;
};

// Each flag has its own bit, in field order from 0x01 to 0x40, and combined flags add up: 0x04 and
// 0x08 give 0x0C. Paper near off is the only flag that leaves the printer online.
TEST(PrinterStatusTest, OnlineAndByteOfEachFlag) {
  const std::vector<FlagCase> cases = {
      {"none", {}, true, 0x00},
      {"Offline", {.Offline = true}, false, 0x01},
      {"PaperOff", {.PaperOff = true}, false, 0x02},
      {"PaperNearOff", {.PaperNearOff = true}, true, 0x04},
      {"CoverOpen", {.CoverOpen = true}, false, 0x08},
      {"RecoverableError", {.RecoverableError = true}, false, 0x10},
      {"UnrecoverableError", {.UnrecoverableError = true}, false, 0x20},
      {"InvalidAnswer", {.InvalidAnswer = true}, false, 0x40},
      {"all", {true, true, true, true, true, true, true}, false, 0x7F},
      {"PaperNearOff and CoverOpen", {.PaperNearOff = true, .CoverOpen = true}, false, 0x0C},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.status.Online(), c.online);
    EXPECT_EQ(c.status.Byte(), c.byte);
  }
}

TEST(PrinterStatusTest, IgnoreStatusClearsTheMaskedFlagsOnly) {
  const PrinterStatus coverOpen{.CoverOpen = true};
  const PrinterStatus ignoreCover{.CoverOpen = true};
  EXPECT_TRUE(coverOpen.IgnoreStatus(ignoreCover).Online());
  EXPECT_EQ(coverOpen.IgnoreStatus(ignoreCover), PrinterStatus{});

  const PrinterStatus several{.PaperOff = true, .PaperNearOff = true, .CoverOpen = true};
  EXPECT_EQ(several.IgnoreStatus(ignoreCover),
            (PrinterStatus{.PaperOff = true, .PaperNearOff = true}));
  // Paper off remains after the cover is masked, and that alone keeps the status offline.
  EXPECT_FALSE(several.IgnoreStatus(ignoreCover).Online());
  // A mask flag the status lacks sets nothing.
  EXPECT_EQ(PrinterStatus{}.IgnoreStatus({.Offline = true, .InvalidAnswer = true}),
            PrinterStatus{});
  // Each flag is cleared by its own mask bit.
  const PrinterStatus all{true, true, true, true, true, true, true};
  for (int bit = 0; bit < 7; ++bit) {
    SCOPED_TRACE(bit);
    PrinterStatus mask;
    // Listed in bit order, so that flags[bit] is the field behind 1 << bit. For bit 3, CoverOpen,
    // masking the full 0x7F leaves 0x77.
    bool* flags[] = {&mask.Offline,      &mask.PaperOff,         &mask.PaperNearOff,
                     &mask.CoverOpen,    &mask.RecoverableError, &mask.UnrecoverableError,
                     &mask.InvalidAnswer};
    *flags[bit] = true;
    EXPECT_EQ(all.IgnoreStatus(mask).Byte(), 0x7F & ~(1 << bit));
  }
}

TEST(PrinterStatusTest, PrintsItsFieldsByName) {
  // Fields appear in the order of their bits, and those that are false are printed too.
  EXPECT_EQ(platform::Sprintf("%+v", {PrinterStatus{.PaperNearOff = true}}),
            "{Offline:false PaperOff:false PaperNearOff:true CoverOpen:false "
            "RecoverableError:false UnrecoverableError:false InvalidAnswer:false}");
}

// An absent sequence and an empty one both add nothing; otherwise the argument's bytes follow the
// receiver's in a new sequence.
TEST(CommandSequenceTest, Combine) {
  const CommandSequence s{0x1B, 0x40};
  EXPECT_EQ(s.Combine(std::nullopt), s);
  EXPECT_EQ(s.Combine(CommandSequence{}), s);
  EXPECT_EQ(s.Combine(CommandSequence{0x0A, 0x0A}), (CommandSequence{0x1B, 0x40, 0x0A, 0x0A}));
  EXPECT_EQ(CommandSequence{}.Combine(CommandSequence{0x0A}), CommandSequence{0x0A});
  EXPECT_EQ(s, (CommandSequence{0x1B, 0x40}));  // the receiver is left alone
}

// Pairs are the shortest and longest data allowed, both inclusive. A system without an entry gives
// {0, 0}, which only empty data fits; 64, 79, 89 and 91 probe this just outside the known systems.
TEST(BarcodeLengthTest, TableBySystem) {
  const std::vector<std::pair<int, BarcodeLength>> cases = {
      {64, {0, 0}},   {65, {11, 12}}, {66, {11, 12}}, {67, {12, 13}}, {68, {7, 8}},
      {69, {1, 255}}, {73, {1, 255}}, {74, {2, 255}}, {75, {13, 13}}, {77, {13, 13}},
      {78, {2, 255}}, {79, {0, 0}},   {89, {0, 0}},   {90, {8, 9}},   {91, {0, 0}},
      {0, {0, 0}},    {255, {0, 0}},
  };
  for (const auto& [system, length] : cases) {
    SCOPED_TRACE(system);
    EXPECT_EQ(BarcodeLengthOf(BarcodeSystem(system)), length);
  }
}

}  // namespace
}  // namespace printer::driver
