#pragma once
// A file system that asks before each call whether to break it: `Fails(call, path)` is given
// the call's name ("open", "read", "write", "pread", "pwrite",
// "ftruncate", "flock", "fsync", "syncfs", "chmod", "rename", "unlink",
// "mkdir", "stat", "lstat", "readlink", "opendir", "readdir", "closedir") and the path it is
// made on (empty for calls on an open file); when it answers true the call fails with the errno
// it set (EIO unless it set another), otherwise it is forwarded. Without `Fails` every call is
// forwarded.

#include <cerrno>
#include <functional>
#include <string_view>

#include "platform/file_system.h"

namespace db::testing {

class FaultyFileSystem : public platform::FileSystemWrapper {
 public:
  std::function<bool(std::string_view call, std::string_view path)> Fails;

  int Open(const char* path, int flags, mode_t mode) override {
    return breaks("open", path) ? -1 : FileSystemWrapper::Open(path, flags, mode);
  }
  ssize_t Read(int fd, void* data, std::size_t size) override {
    return breaks("read", "") ? -1 : FileSystemWrapper::Read(fd, data, size);
  }
  ssize_t Write(int fd, const void* data, std::size_t size) override {
    return breaks("write", "") ? -1 : FileSystemWrapper::Write(fd, data, size);
  }
  ssize_t Pread(int fd, void* data, std::size_t size, off_t offset) override {
    return breaks("pread", "") ? -1 : FileSystemWrapper::Pread(fd, data, size, offset);
  }
  ssize_t Pwrite(int fd, const void* data, std::size_t size, off_t offset) override {
    return breaks("pwrite", "") ? -1 : FileSystemWrapper::Pwrite(fd, data, size, offset);
  }
  int Ftruncate(int fd, off_t size) override {
    return breaks("ftruncate", "") ? -1 : FileSystemWrapper::Ftruncate(fd, size);
  }
  int Flock(int fd, int operation) override {
    return breaks("flock", "") ? -1 : FileSystemWrapper::Flock(fd, operation);
  }
  int Fsync(int fd) override { return breaks("fsync", "") ? -1 : FileSystemWrapper::Fsync(fd); }
  int Syncfs(int fd) override { return breaks("syncfs", "") ? -1 : FileSystemWrapper::Syncfs(fd); }
  int Fchmod(int fd, mode_t mode) override {
    return breaks("chmod", "") ? -1 : FileSystemWrapper::Fchmod(fd, mode);
  }
  int Rename(const char* from, const char* to) override {
    return breaks("rename", from) ? -1 : FileSystemWrapper::Rename(from, to);
  }
  int Unlink(const char* path) override {
    return breaks("unlink", path) ? -1 : FileSystemWrapper::Unlink(path);
  }
  int Mkdir(const char* path, mode_t mode) override {
    return breaks("mkdir", path) ? -1 : FileSystemWrapper::Mkdir(path, mode);
  }
  int Stat(const char* path, struct stat* st) override {
    return breaks("stat", path) ? -1 : FileSystemWrapper::Stat(path, st);
  }
  int Lstat(const char* path, struct stat* st) override {
    return breaks("lstat", path) ? -1 : FileSystemWrapper::Lstat(path, st);
  }
  ssize_t Readlink(const char* path, char* buf, std::size_t size) override {
    return breaks("readlink", path) ? -1 : FileSystemWrapper::Readlink(path, buf, size);
  }
  DIR* OpenDir(const char* path) override {
    return breaks("opendir", path) ? nullptr : FileSystemWrapper::OpenDir(path);
  }
  dirent* ReadDir(DIR* dir) override {
    return breaks("readdir", "") ? nullptr : FileSystemWrapper::ReadDir(dir);
  }
  int CloseDir(DIR* dir) override {
    // The listing is closed all the same: only the answer is broken.
    const bool broken = breaks("closedir", "");
    const int rc = FileSystemWrapper::CloseDir(dir);
    return broken ? -1 : rc;
  }

 private:
  bool breaks(std::string_view call, std::string_view path) {
    if (!Fails) return false;
    const int saved = errno;
    errno = EIO;
    if (Fails(call, path)) return true;
    errno = saved;
    return false;
  }
};

}  // namespace db::testing
