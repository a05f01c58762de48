#pragma once
// The file-system calls of the programs, behind one interface, so that a test can break any one
// of them (fail it, interrupt it, kill the process right before it) and see what the caller
// makes of it. Each call behaves as its libc namesake: -1 (or null) and errno on failure, no
// retry on EINTR. The default is the libc calls; FileSystemWrapper forwards every call to
// another file system, and a test overrides the calls it wants to break.

#include <dirent.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>

namespace platform {

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  virtual int Open(const char* path, int flags, mode_t mode) = 0;
  virtual ssize_t Read(int fd, void* data, std::size_t size) = 0;
  virtual ssize_t Write(int fd, const void* data, std::size_t size) = 0;
  virtual ssize_t Pread(int fd, void* data, std::size_t size, off_t offset) = 0;
  virtual ssize_t Pwrite(int fd, const void* data, std::size_t size, off_t offset) = 0;
  virtual int Ftruncate(int fd, off_t size) = 0;
  // An advisory lock of the whole file (flock's operations).
  virtual int Flock(int fd, int operation) = 0;
  virtual int Fsync(int fd) = 0;
  // Flushes the whole file system `fd` is on.
  virtual int Syncfs(int fd) = 0;
  virtual int Fchmod(int fd, mode_t mode) = 0;
  virtual int Rename(const char* from, const char* to) = 0;
  virtual int Unlink(const char* path) = 0;
  virtual int Mkdir(const char* path, mode_t mode) = 0;
  virtual int Stat(const char* path, struct stat* st) = 0;
  virtual int Lstat(const char* path, struct stat* st) = 0;
  virtual ssize_t Readlink(const char* path, char* buf, std::size_t size) = 0;
  virtual DIR* OpenDir(const char* path) = 0;
  // Null at the end of the listing (errno unchanged) or on failure (errno set).
  virtual dirent* ReadDir(DIR* dir) = 0;
  virtual int CloseDir(DIR* dir) = 0;
};

// The libc calls; one for the process, never destroyed.
FileSystem& DefaultFileSystem();

// Every call forwarded to `target`.
class FileSystemWrapper : public FileSystem {
 public:
  explicit FileSystemWrapper(FileSystem& target = DefaultFileSystem()) : target_(target) {}
  FileSystem& target() const { return target_; }

  int Open(const char* path, int flags, mode_t mode) override {
    return target_.Open(path, flags, mode);
  }
  ssize_t Read(int fd, void* data, std::size_t size) override {
    return target_.Read(fd, data, size);
  }
  ssize_t Write(int fd, const void* data, std::size_t size) override {
    return target_.Write(fd, data, size);
  }
  ssize_t Pread(int fd, void* data, std::size_t size, off_t offset) override {
    return target_.Pread(fd, data, size, offset);
  }
  ssize_t Pwrite(int fd, const void* data, std::size_t size, off_t offset) override {
    return target_.Pwrite(fd, data, size, offset);
  }
  int Ftruncate(int fd, off_t size) override { return target_.Ftruncate(fd, size); }
  int Flock(int fd, int operation) override { return target_.Flock(fd, operation); }
  int Fsync(int fd) override { return target_.Fsync(fd); }
  int Syncfs(int fd) override { return target_.Syncfs(fd); }
  int Fchmod(int fd, mode_t mode) override { return target_.Fchmod(fd, mode); }
  int Rename(const char* from, const char* to) override { return target_.Rename(from, to); }
  int Unlink(const char* path) override { return target_.Unlink(path); }
  int Mkdir(const char* path, mode_t mode) override { return target_.Mkdir(path, mode); }
  int Stat(const char* path, struct stat* st) override { return target_.Stat(path, st); }
  int Lstat(const char* path, struct stat* st) override { return target_.Lstat(path, st); }
  ssize_t Readlink(const char* path, char* buf, std::size_t size) override {
    return target_.Readlink(path, buf, size);
  }
  DIR* OpenDir(const char* path) override { return target_.OpenDir(path); }
  dirent* ReadDir(DIR* dir) override { return target_.ReadDir(dir); }
  int CloseDir(DIR* dir) override { return target_.CloseDir(dir); }

 private:
  FileSystem& target_;
};

}  // namespace platform
