#pragma once
// The register's one process-wide Printer, installed by the program at start-up, and the print
// width other packages ask for (the tag scripts get it as their `width`).

#include <memory>

#include "printer/driver/printer.h"

namespace printer {

// The width GetWidth gives while no printer is installed (the registration-restore utility
// never installs one): 32 characters, what the narrowest common receipt paper, 57 mm wide,
// holds in the normal font.
inline constexpr int kDefaultWidth = 32;

// Installs the process-wide Printer (nullptr removes it). Installing and reading the pointer
// is safe from any thread; the Printer itself has no lock, so its users take turns.
void Set(std::shared_ptr<driver::Printer> p);
// The installed Printer, or nullptr.
std::shared_ptr<driver::Printer> Current();

// The installed Printer's width in characters; kDefaultWidth when none is installed.
int GetWidth();

}  // namespace printer
