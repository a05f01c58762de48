#pragma once
// The registration dialog: the 22 registration parameters of the drive's registration report
// shown to the operator one by one, kept or replaced, summed up, checked, saved into row 1 of
// settings tables 100 and 200 when the operator says so, and both tables printed.
//
// Questions go to the console's output, answers come one line each from its input. Nothing is
// written before "Сохранить в БД?" is answered yes by a real line; the end of the input at
// any question stops the dialog with an error naming the question.

#include <cstdint>
#include <string>

#include "fn/tags/report.h"
#include "fn/tags/tags.h"
#include "platform/error.h"
#include "utils/restore_registration/console.h"

namespace utils::restore_registration {

struct DialogSettings {
  // The report's values as they are, nothing asked: a parameter the report lacks is 0 or the
  // empty text. Refuses (and saves nothing) when the user's INN or the registration number is
  // missing or any check before saving fails.
  bool keep = false;
  // The register's serial number (field 2 of table 200 and the registration number's check).
  std::string serial;
  // The report's format (the code of tag 1209, fn::tags::kFormat105 ...): named at the start;
  // under 1.2 the flags come from the bits of 1290, and a parameter the format does not carry
  // (1057; the flags when 1290 is missing) keeps the value table 100 holds.
  std::uint8_t version = fn::tags::kFormat105;
};

// Runs the dialog over `report` (the registration report's root tag) with the drive's factory
// number. The error is the reason to stop (its text names the step); the tables are printed
// in every case that gets as far as the question of saving.
platform::Status RunDialog(const fn::tags::Tag& report, const std::string& fnNumber,
                           Console& console, const DialogSettings& settings);

}  // namespace utils::restore_registration
