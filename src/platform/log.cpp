/*
 * Filters messages by a process-wide level and hands the rest to one spdlog logger, which prints
 * them on standard error. Write is the gate: it compares levels, notes the level for the
 * formatter, then logs. Capture hooks a second sink into that same logger and raises the shared
 * level, so captures that overlap must end in reverse order to restore it.
 */
#include "platform/log.h"

#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <sstream>

namespace platform::log {
namespace {

std::atomic<int> currentLevel{static_cast<int>(Level::Info)};

// spdlog has no panic level: our level travels beside the call so that the line shows our name.
thread_local Level callLevel = Level::Info;

// Reads callLevel rather than the message's own level, which works because the sinks format on the
// thread that called Write; an asynchronous logger would break this.
class LevelFlag final : public spdlog::custom_flag_formatter {
 public:
  void format(const spdlog::details::log_msg&, const std::tm&,
              spdlog::memory_buf_t& dest) override {
    auto name = LevelName(callLevel);
    dest.append(name.data(), name.data() + name.size());
  }
  std::unique_ptr<custom_flag_formatter> clone() const override {
    return std::make_unique<LevelFlag>();
  }
};

std::unique_ptr<spdlog::formatter> makeFormatter(const char* pattern) {
  auto f = std::make_unique<spdlog::pattern_formatter>();
  // The flag must be registered before set_pattern, which compiles the pattern with the flags
  // known by then.
  f->add_flag<LevelFlag>('*').set_pattern(pattern);
  return f;
}

std::shared_ptr<spdlog::logger> makeLogger() {
  auto sink = std::make_shared<spdlog::sinks::stderr_sink_mt>();
  auto logger = std::make_shared<spdlog::logger>("kx", sink);
  logger->set_formatter(makeFormatter("%Y-%m-%d %H:%M:%S.%e %* %v"));
  // Lets everything through spdlog's own filter, so that currentLevel alone decides.
  logger->set_level(spdlog::level::trace);
  logger->flush_on(spdlog::level::trace);
  return logger;
}

spdlog::logger& logger() {
  static std::shared_ptr<spdlog::logger> instance = makeLogger();
  return *instance;
}

spdlog::level::level_enum spdLevel(Level l) {
  switch (l) {
    case Level::Panic:
    case Level::Fatal:
      return spdlog::level::critical;
    case Level::Error:
      return spdlog::level::err;
    case Level::Warning:
      return spdlog::level::warn;
    case Level::Info:
      return spdlog::level::info;
    case Level::Debug:
      return spdlog::level::debug;
  }
  return spdlog::level::info;
}

}  // namespace

void SetLevel(Level level) { currentLevel = static_cast<int>(level); }
// 9 becomes 5 and -1 becomes 0, so panic lines still pass.
void SetLevel(int level) { currentLevel = std::clamp(level, 0, 5); }
Level GetLevel() { return static_cast<Level>(currentLevel.load()); }

std::string_view LevelName(Level level) {
  switch (level) {
    case Level::Panic:
      return "panic";
    case Level::Fatal:
      return "fatal";
    case Level::Error:
      return "error";
    case Level::Warning:
      return "warning";
    case Level::Info:
      return "info";
    case Level::Debug:
      return "debug";
  }
  return "unknown";
}

void Write(Level level, std::string_view message) {
  // Lower is more severe: at Info (4), Debug (5) is dropped and Warning (3) is written.
  if (static_cast<int>(level) > currentLevel.load()) return;
  callLevel = level;
  logger().log(spdLevel(level), message);
}

void Panic(std::string_view m) {
  Write(Level::Panic, m);
  std::abort();
}

// The sink keeps a reference to `out`, so `out` is declared first and destroyed last.
struct Capture::Impl {
  Level saved = Level::Info;
  std::ostringstream out;
  std::shared_ptr<spdlog::sinks::ostream_sink_mt> sink;
};

Capture::Capture() : impl_(std::make_unique<Impl>()) {
  impl_->saved = GetLevel();
  SetLevel(Level::Debug);
  impl_->sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(impl_->out);
  impl_->sink->set_formatter(makeFormatter("%* %v"));
  logger().sinks().push_back(impl_->sink);
}

Capture::~Capture() {
  auto& sinks = logger().sinks();
  // The logger shares ownership of the sink, which would otherwise outlive the stream it writes
  // to.
  sinks.erase(std::remove(sinks.begin(), sinks.end(), impl_->sink), sinks.end());
  SetLevel(impl_->saved);
}

std::string Capture::Text() const {
  impl_->sink->flush();
  return impl_->out.str();
}

bool Capture::Contains(std::string_view text) const {
  return Text().find(text) != std::string::npos;
}

}  // namespace platform::log
