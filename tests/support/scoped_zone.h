#pragma once
// A local time zone for the length of a test: sets TZ to a rule text ("MSK-3",
// "CET-1CEST,M3.5.0,M10.5.0/3") and puts the former TZ back, or unsets it, when it goes.

#include <time.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace testsupport {

class ScopedZone {
 public:
  explicit ScopedZone(const char* rule) {
    if (const char* tz = std::getenv("TZ")) saved_ = tz;
    Set(rule);
  }
  ~ScopedZone() {
    if (saved_) {
      ::setenv("TZ", saved_->c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  }
  ScopedZone(const ScopedZone&) = delete;
  ScopedZone& operator=(const ScopedZone&) = delete;

  // Moves to another zone; the one before the first stays the one put back.
  static void Set(const char* rule) {
    ::setenv("TZ", rule, 1);
    ::tzset();
  }

 private:
  std::optional<std::string> saved_;
};

}  // namespace testsupport
