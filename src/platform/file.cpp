#include "platform/file.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {

File& File::operator=(File&& o) noexcept {
  if (this != &o) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(o.fd_, -1);
  }
  return *this;
}

File::~File() {
  if (fd_ >= 0) ::close(fd_);
}

std::string ErrnoText(int err) {
  std::string text = std::strerror(err);
  if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') text[0] = static_cast<char>(text[0] + 32);
  return text;
}

Result<File> OpenFile(const std::string& name) {
  int fd;
  do {
    fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return Fail(fmt::format("open {}: {}", name, ErrnoText(errno)));
  return File(fd);
}

Result<std::string> ReadAll(const File& f, const std::string& name) {
  std::string out;
  char buf[8192];
  for (;;) {
    ssize_t n = ::read(f.fd(), buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Fail(fmt::format("read {}: {}", name, ErrnoText(errno)));
    }
    if (n == 0) return out;
    out.append(buf, static_cast<std::size_t>(n));
  }
}

Result<std::string> ReadFile(const std::string& name) {
  auto f = OpenFile(name);
  if (!f) return std::unexpected(f.error());
  return ReadAll(*f, name);
}

namespace {

Status writeAll(int fd, std::string_view data, const std::string& name) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return Fail(fmt::format("write {}: {}", name, ErrnoText(errno)));
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

// The directory part of `name` ("." for a bare file name), to flush the rename.
std::string dirOf(const std::string& name) {
  auto slash = name.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : name.substr(0, slash);
}

// The file a chain of symbolic links at `name` ends in (`name` itself when it is no link);
// the end need not exist yet.
Result<std::string> linkTarget(const std::string& name) {
  std::string path = name;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
    ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
    if (n < 0) return Fail(fmt::format("readlink {}: {}", path, ErrnoText(errno)));
    target.resize(static_cast<std::size_t>(n));
    path = target.starts_with('/') ? target : dirOf(path) + "/" + target;
  }
  return Fail(fmt::format("open {}: {}", name, ErrnoText(ELOOP)));
}

}  // namespace

Status WriteFileAtomic(const std::string& name, std::string_view data, mode_t mode) {
  // A link (into a persistent partition, say) stays a link: its target is replaced.
  auto target = linkTarget(name);
  if (!target) return std::unexpected(target.error());
  const std::string& file = *target;
  // Only a regular file is replaced: a rename over a device, a FIFO or a socket would put a
  // plain file in its place (as root, over /dev/null), and one over a directory fails late.
  if (struct stat st {}; ::stat(file.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    return Fail(fmt::format("replace {}: not a regular file", file));
  }
  std::string tmpl = file + ".XXXXXX";
  int fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
  if (fd < 0) return Fail(fmt::format("open {}: {}", tmpl, ErrnoText(errno)));
  File tmp(fd);
  auto fail = [&](std::string what) -> Status {
    ::unlink(tmpl.c_str());
    return Fail(std::move(what));
  };
  if (::fchmod(fd, mode) != 0) return fail(fmt::format("chmod {}: {}", tmpl, ErrnoText(errno)));
  if (auto st = writeAll(fd, data, tmpl); !st) return fail(st.error().Message());
  if (::fsync(fd) != 0) return fail(fmt::format("sync {}: {}", tmpl, ErrnoText(errno)));
  tmp = File();  // close before the rename
  if (::rename(tmpl.c_str(), file.c_str()) != 0) {
    return fail(fmt::format("rename {} {}: {}", tmpl, file, ErrnoText(errno)));
  }
  // Make the rename itself durable; a directory that cannot be flushed is no write failure.
  if (int dfd = ::open(dirOf(file).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return {};
}

}  // namespace platform
