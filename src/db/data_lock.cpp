#include "db/data_lock.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/file.h>
#include <unistd.h>

#include <signal.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <limits>
#include <optional>
#include <string_view>
#include <thread>

#include "db/cell_store.h"
#include "db/detail.h"
#include "platform/make_dir_all.h"
#include "platform/trim.h"

namespace db {
namespace {

// The process id in the lock file, when it names a process that is alive.
std::optional<long long> livePid(platform::FileSystem& fs, int fd) {
  char buf[32];
  const ssize_t n = fs.Pread(fd, buf, sizeof buf, 0);
  const std::string_view text =
      platform::TrimSpace(std::string_view(buf, n > 0 ? static_cast<std::size_t>(n) : 0));
  long long pid = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), pid);
  if (ec != std::errc() || end != text.data() + text.size() || pid <= 0 ||
      pid > std::numeric_limits<pid_t>::max()) {
    return std::nullopt;
  }
  if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno != EPERM) return std::nullopt;
  return pid;
}

// "pid 1234" of the lock's holder, or "pid неизвестен". A holder that has just taken the lock
// may not have written its id yet (the file still names the last holder, who is gone): it is
// read again for a short while before the id is called unknown.
std::string holderOf(platform::FileSystem& fs, int fd) {
  constexpr int kTries = 20;
  for (int i = 0; i < kTries; ++i) {
    if (auto pid = livePid(fs, fd)) return fmt::format("pid {}", *pid);
    if (i + 1 < kTries) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return "pid неизвестен";
}

}  // namespace

platform::Result<DataLock> LockDataDirectory(std::string_view dataDir) {
  platform::FileSystem& fs = detail::CellFileSystem();
  const std::string path = fmt::format("{}/{}", dataDir, kLockFileName);
  if (auto st = platform::MakeDirAll(path, fs); !st) return std::unexpected(st.error());
  const int fd = platform::OpenRetrying(fs, path, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) {
    return platform::Fail(fmt::format("open {}: {}", path, platform::ErrnoText(errno)));
  }
  platform::File file(fd);
  int rc;
  do {
    rc = fs.Flock(fd, LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    if (errno != EWOULDBLOCK) {
      return platform::Fail(fmt::format("lock {}: {}", path, platform::ErrnoText(errno)));
    }
    return platform::Fail(
        fmt::format("данные в каталоге {} заняты другим запуском ({})", dataDir, holderOf(fs, fd)));
  }
  // The holder's process id, written over the last holder's in place at a fixed width and
  // only then cut to its size: a reader sees one whole id, the last holder's or this one's,
  // never an empty file.
  const std::string pid = fmt::format("{:>10}\n", ::getpid());
  if (fs.Pwrite(fd, pid.data(), pid.size(), 0) != static_cast<ssize_t>(pid.size()) ||
      fs.Ftruncate(fd, static_cast<off_t>(pid.size())) != 0) {
    return platform::Fail(fmt::format("write {}: {}", path, platform::ErrnoText(errno)));
  }
  return DataLock(std::move(file));
}

}  // namespace db
