#pragma once
// The levelled logger: one line per call on standard error, carrying the time, the level and
// the message. Levels: panic 0, fatal 1, error 2, warning 3, info 4, debug 5; a call is
// written when its level is at or below the current level. Thread-safe.

#include <fmt/format.h>

#include <memory>
#include <string>
#include <string_view>

namespace platform::log {

enum class Level { Panic = 0, Fatal = 1, Error = 2, Warning = 3, Info = 4, Debug = 5 };

void SetLevel(Level level);
// Levels outside 0..5 are clamped.
void SetLevel(int level);
Level GetLevel();
std::string_view LevelName(Level level);

void Write(Level level, std::string_view message);

inline void Fatal(std::string_view m) { Write(Level::Fatal, m); }
inline void Error(std::string_view m) { Write(Level::Error, m); }
inline void Warning(std::string_view m) { Write(Level::Warning, m); }
inline void Info(std::string_view m) { Write(Level::Info, m); }
inline void Debug(std::string_view m) { Write(Level::Debug, m); }
// Logs at panic level and aborts the process.
[[noreturn]] void Panic(std::string_view m);

template <class... A>
void Fatalf(fmt::format_string<A...> f, A&&... a) {
  if (GetLevel() >= Level::Fatal) Write(Level::Fatal, fmt::format(f, std::forward<A>(a)...));
}
template <class... A>
void Errorf(fmt::format_string<A...> f, A&&... a) {
  if (GetLevel() >= Level::Error) Write(Level::Error, fmt::format(f, std::forward<A>(a)...));
}
template <class... A>
void Warningf(fmt::format_string<A...> f, A&&... a) {
  if (GetLevel() >= Level::Warning) Write(Level::Warning, fmt::format(f, std::forward<A>(a)...));
}
template <class... A>
void Infof(fmt::format_string<A...> f, A&&... a) {
  if (GetLevel() >= Level::Info) Write(Level::Info, fmt::format(f, std::forward<A>(a)...));
}
template <class... A>
void Debugf(fmt::format_string<A...> f, A&&... a) {
  if (GetLevel() >= Level::Debug) Write(Level::Debug, fmt::format(f, std::forward<A>(a)...));
}

// Copies every line written while it lives (in the "level message" form, without the time)
// into a buffer, for tests; lines still go to standard error. It sets the debug level while it
// lives and restores the previous level afterwards.
class Capture {
 public:
  Capture();
  ~Capture();
  Capture(const Capture&) = delete;
  Capture& operator=(const Capture&) = delete;

  std::string Text() const;
  bool Contains(std::string_view text) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform::log
