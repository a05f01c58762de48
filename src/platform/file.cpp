#include "platform/file.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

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

Error ErrnoError(std::string_view op, std::string_view name, int err) {
  return Error(fmt::format("{} {}: {}", op, name, ErrnoText(err)));
}

int OpenRetrying(FileSystem& fs, const std::string& name, int flags, mode_t mode) {
  int fd;
  do {
    fd = fs.Open(name.c_str(), flags, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

Result<File> OpenFile(const std::string& name, FileSystem& fs) {
  int fd = OpenRetrying(fs, name, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(ErrnoError("open", name, errno));
  return File(fd);
}

Result<std::string> ReadAll(const File& f, const std::string& name, FileSystem& fs) {
  std::string out;
  char buf[8192];
  for (;;) {
    ssize_t n = fs.Read(f.fd(), buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(ErrnoError("read", name, errno));
    }
    if (n == 0) return out;
    out.append(buf, static_cast<std::size_t>(n));
  }
}

Result<std::string> ReadFile(const std::string& name, FileSystem& fs) {
  auto f = OpenFile(name, fs);
  if (!f) return std::unexpected(f.error());
  return ReadAll(*f, name, fs);
}

Status WriteAll(FileSystem& fs, int fd, std::string_view data, const std::string& name) {
  while (!data.empty()) {
    ssize_t n = fs.Write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(ErrnoError("write", name, errno));
    }
    if (n == 0) return std::unexpected(ErrnoError("write", name, EIO));
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

std::string DirectoryOf(const std::string& name) {
  auto slash = name.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : name.substr(0, slash);
}

namespace {

// The number of the process's next temporary file.
unsigned tempSequence = 0;

}  // namespace

PathResult<TempFile> WriteTemp(FileSystem& fs, const std::string& target, std::string_view content,
                               const TempOptions& options) {
  std::string name;
  int fd = -1;
  // Created private when the permissions are set afterwards, so that nobody reads it before.
  const mode_t createMode = options.mode ? 0600 : 0666;
  for (int attempt = 0; attempt < 100; ++attempt) {
    name = fmt::format("{}{}{}-{}", target, kTempMarker, ::getpid(), ++tempSequence);
    fd = OpenRetrying(fs, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, createMode);
    if (fd >= 0 || errno != EEXIST) break;
  }
  if (fd < 0) return std::unexpected(PathError{name, ErrnoError("open", name, errno)});
  File tmp(fd);
  auto discard = [&](Error err) -> PathResult<TempFile> {
    tmp = File();
    fs.Unlink(name.c_str());
    return std::unexpected(PathError{name, std::move(err)});
  };
  if (options.mode && fs.Fchmod(tmp.fd(), *options.mode) != 0) {
    return discard(ErrnoError("chmod", name, errno));
  }
  if (auto st = WriteAll(fs, tmp.fd(), content, name); !st) return discard(st.error());
  if (options.sync && fs.Fsync(tmp.fd()) != 0) return discard(ErrnoError("sync", name, errno));
  // With `sync` the data is on stable storage; without it the caller stands for the data (a
  // journal, say). Either way an error of close adds nothing to know.
  return TempFile{std::move(name)};
}

Status MoveOver(FileSystem& fs, const TempFile& tmp, const std::string& target) {
  if (fs.Rename(tmp.name.c_str(), target.c_str()) != 0) {
    const int err = errno;
    fs.Unlink(tmp.name.c_str());
    return Fail(fmt::format("rename {} {}: {}", tmp.name, target, ErrnoText(err)));
  }
  return {};
}

Status SyncDirectory(FileSystem& fs, const std::string& dir, bool wholeFileSystem) {
  int dfd = OpenRetrying(fs, dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd < 0) return std::unexpected(ErrnoError("open", dir, errno));
  File dirFile(dfd);
  if ((wholeFileSystem ? fs.Syncfs(dirFile.fd()) : fs.Fsync(dirFile.fd())) != 0) {
    return std::unexpected(ErrnoError("sync", dir, errno));
  }
  return {};
}

namespace {

// The file a chain of symbolic links at `name` ends in (`name` itself when it is no link);
// the end need not exist yet.
Result<std::string> linkTarget(FileSystem& fs, const std::string& name) {
  std::string path = name;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st{};
    if (fs.Lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
    ssize_t n = fs.Readlink(path.c_str(), target.data(), target.size());
    if (n < 0) return std::unexpected(ErrnoError("readlink", path, errno));
    target.resize(static_cast<std::size_t>(n));
    path = target.starts_with('/') ? target : DirectoryOf(path) + "/" + target;
  }
  return std::unexpected(ErrnoError("open", name, ELOOP));
}

}  // namespace

Status WriteFileAtomic(const std::string& name, std::string_view data, mode_t mode,
                       FileSystem& fs) {
  // A link (into a persistent partition, say) stays a link: its target is replaced.
  auto target = linkTarget(fs, name);
  if (!target) return std::unexpected(target.error());
  const std::string& file = *target;
  // Only a regular file is replaced: a rename over a device, a FIFO or a socket would put a
  // plain file in its place (as root, over /dev/null), and one over a directory fails late.
  if (struct stat st{}; fs.Stat(file.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    return Fail(fmt::format("replace {}: not a regular file", file));
  }
  auto tmp = WriteTemp(fs, file, data, {.sync = true, .mode = mode});
  if (!tmp) return std::unexpected(std::move(tmp.error().error));
  if (auto st = MoveOver(fs, *tmp, file); !st) return st;
  // Make the rename itself durable; a directory that cannot be flushed is no write failure.
  (void)SyncDirectory(fs, DirectoryOf(file));
  return {};
}

}  // namespace platform
