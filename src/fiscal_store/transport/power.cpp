/*
 * Switches the drive's supply through a one-character control file, or has its line reopened when
 * it is powered from outside. FNPowerOn and HWReset work on a copy of the shared settings taken on
 * entry, so a later SetPowerSettings affects only later calls. One mutex guards the settings, the
 * reopener and the said-once flag; it is released before file writes, pauses and the reopener run.
 */
#include "fiscal_store/transport/power.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string_view>
#include <thread>
#include <utility>

#include "platform/file.h"
#include "platform/log.h"

namespace fiscal_store::transport {
namespace {

std::mutex settingsMutex;
PowerSettings settings;
std::function<platform::Status()> reopener;
// Whether the log has said that the line is reopened instead of a power-cycle.
bool reopenSaid = false;

PowerSettings current() {
  std::lock_guard lock(settingsMutex);
  return settings;
}

// Replaces the control file's whole content with one character.
platform::Status writeControl(const std::string& path, char value) {
  // O_CREAT lets an overriding path name a plain file that does not exist yet.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return platform::Fail("open " + path + ": " + platform::ErrnoText(errno));
  ssize_t n;
  do {
    n = ::write(fd, &value, 1);
  } while (n < 0 && errno == EINTR);
  // Saved now because close may overwrite errno.
  int writeErr = errno;
  ::close(fd);
  if (n != 1) return platform::Fail("write " + path + ": " + platform::ErrnoText(writeErr));
  return {};
}

void pause(const PowerSettings& s, std::chrono::milliseconds timeout) {
  // An override of 0 counts as set: it removes the wait instead of falling back to `timeout`.
  auto d = s.pauseOverride.value_or(timeout);
  if (s.sleep) {
    s.sleep(d);
  } else {
    std::this_thread::sleep_for(d);
  }
}

}  // namespace

PowerSettings PowerSettingsFromEnvironment() {
  PowerSettings s;
  if (const char* file = std::getenv("KX_FN_POWER_FILE"); file != nullptr && *file != '\0') {
    s.controlFile = file;
  }
  if (const char* ms = std::getenv("KX_FN_RESET_PAUSE_MS"); ms != nullptr && *ms != '\0') {
    char* end = nullptr;
    long long v = std::strtoll(ms, &end, 10);
    // The whole text must be a non-negative decimal number: "250" gives 250 ms, while "250ms" and
    // "-1" are logged and leave the override unset.
    if (end != nullptr && *end == '\0' && v >= 0) {
      s.pauseOverride = std::chrono::milliseconds(v);
    } else {
      platform::log::Warningf("KX_FN_RESET_PAUSE_MS ignored: {}", std::string_view(ms));
    }
  }
  return s;
}

void SetPowerSettings(PowerSettings s) {
  std::lock_guard lock(settingsMutex);
  settings = std::move(s);
  // New settings let the warning about reopening be logged once more.
  reopenSaid = false;
}

void SetLineReopener(std::function<platform::Status()> reopen) {
  std::lock_guard lock(settingsMutex);
  reopener = std::move(reopen);
}

platform::Status FNPowerOn() {
  auto s = current();
  if (s.external) {
    platform::log::Info("FN powered from outside: the power line is left alone");
    return {};
  }
  platform::log::Info("FN POwerOn");
  if (auto st = writeControl(s.controlFile, '0'); !st) {
    platform::log::Debug(st.error().Message());
    return st;
  }
  return {};
}

platform::Status HWReset(std::chrono::milliseconds timeout) {
  auto s = current();
  if (s.external) {
    std::function<platform::Status()> reopen;
    bool say = false;
    {
      std::lock_guard lock(settingsMutex);
      reopen = reopener;
      // Sets the flag and yields its old value in one step under the lock, so of two concurrent
      // resets only one logs the warning.
      say = !std::exchange(reopenSaid, true);
    }
    if (say) {
      platform::log::Warning(
          "FN powered from outside: instead of a power-cycle its line is closed and opened "
          "again");
    }
    // With no reopener installed the reset succeeds without touching anything.
    if (!reopen) return {};
    auto st = reopen();
    if (!st) platform::log::Errorf("Reopening the FN line: {}", st.error());
    return st;
  }
  platform::log::Info("FN ResetHW");
  platform::log::Debug("FN POwerOff");
  if (auto st = writeControl(s.controlFile, '1'); !st) {
    platform::log::Debug(st.error().Message());
    return st;
  }
  pause(s, timeout);
  platform::log::Debug("FN POwerOn");
  if (auto st = writeControl(s.controlFile, '0'); !st) {
    platform::log::Debug(st.error().Message());
    return st;
  }
  // Unlike FNPowerOn, a reset also waits after switching on; with kResetPause and no override the
  // call blocks for about 10 s.
  pause(s, timeout);
  platform::log::Debug("FN ResetHW done");
  return {};
}

}  // namespace fiscal_store::transport
