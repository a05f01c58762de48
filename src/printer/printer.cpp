/*
 * Keeps one shared pointer behind a mutex; callers get their own copy, so a Printer replaced
 * through Set lives until its last holder lets go.
 */
#include "printer/printer.h"

#include <mutex>
#include <utility>

namespace printer {
namespace {

std::mutex printerMutex;
std::shared_ptr<driver::Printer> current;  // guarded by printerMutex

}  // namespace

void Set(std::shared_ptr<driver::Printer> p) {
  std::lock_guard lock(printerMutex);
  current = std::move(p);
}

std::shared_ptr<driver::Printer> Current() {
  std::lock_guard lock(printerMutex);
  return current;
}

int GetWidth() {
  const auto p = Current();
  return p ? p->GetWidth() : kDefaultWidth;
}

}  // namespace printer
