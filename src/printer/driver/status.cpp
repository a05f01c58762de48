/*
 * Judges, packs and masks a set of printer condition flags; each operation only reads the set, and
 * masking returns a new one.
 */
#include "printer/driver/status.h"

namespace printer::driver {

bool PrinterStatus::Online() const {
  return !Offline && !PaperOff && !CoverOpen && !RecoverableError && !UnrecoverableError &&
         !InvalidAnswer;
}

std::uint8_t PrinterStatus::Byte() const {
  std::uint8_t b = 0;
  // An entry's position is its bit number, so reordering the array changes the byte: PaperOff with
  // CoverOpen gives 2 + 8 = 10, and bit 7 stays clear.
  const bool flags[] = {Offline,          PaperOff,           PaperNearOff, CoverOpen,
                        RecoverableError, UnrecoverableError, InvalidAnswer};
  for (int bit = 0; bit < 7; ++bit) {
    if (flags[bit]) b |= static_cast<std::uint8_t>(1u << bit);
  }
  return b;
}

PrinterStatus PrinterStatus::IgnoreStatus(const PrinterStatus& ignore) const {
  return PrinterStatus{
      .Offline = Offline && !ignore.Offline,
      .PaperOff = PaperOff && !ignore.PaperOff,
      .PaperNearOff = PaperNearOff && !ignore.PaperNearOff,
      .CoverOpen = CoverOpen && !ignore.CoverOpen,
      .RecoverableError = RecoverableError && !ignore.RecoverableError,
      .UnrecoverableError = UnrecoverableError && !ignore.UnrecoverableError,
      .InvalidAnswer = InvalidAnswer && !ignore.InvalidAnswer,
  };
}

}  // namespace printer::driver
