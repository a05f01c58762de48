#include "db/data_lock.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <string_view>

#include "db/cell_store.h"
#include "msg/make_dir_all.h"
#include "platform/trim.h"

namespace db {

platform::Result<DataLock> LockDataDirectory() {
  const std::string path = fmt::format("{}/{}", kCellDirectory, kLockFileName);
  if (auto st = msg::MakeDirAll(path); !st) return std::unexpected(st.error());
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    return platform::Fail(fmt::format("open {}: {}", path, platform::ErrnoText(errno)));
  }
  platform::File file(fd);
  int rc;
  do {
    rc = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    if (errno != EWOULDBLOCK) {
      return platform::Fail(fmt::format("lock {}: {}", path, platform::ErrnoText(errno)));
    }
    std::string holder;
    char buf[32];
    const ssize_t n = ::pread(fd, buf, sizeof buf, 0);
    const std::string_view text =
        platform::TrimSpace(std::string_view(buf, n > 0 ? static_cast<std::size_t>(n) : 0));
    long long pid = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), pid);
    if (ec == std::errc() && end == text.data() + text.size() && pid > 0) {
      holder = fmt::format(" (pid {})", pid);
    }
    return platform::Fail(
        fmt::format("данные в каталоге {} заняты другим запуском{}", kCellDirectory, holder));
  }
  // Only the holder writes its process id, so a reader sees either none or a whole one.
  const std::string pid = fmt::format("{}\n", ::getpid());
  if (::ftruncate(fd, 0) != 0 ||
      ::pwrite(fd, pid.data(), pid.size(), 0) != static_cast<ssize_t>(pid.size())) {
    return platform::Fail(fmt::format("write {}: {}", path, platform::ErrnoText(errno)));
  }
  return DataLock(std::move(file));
}

}  // namespace db
