#include "platform/file_system.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <cstdio>

namespace platform {
namespace {

class LibcFileSystem final : public FileSystem {
 public:
  int Open(const char* path, int flags, mode_t mode) override { return ::open(path, flags, mode); }
  ssize_t Read(int fd, void* data, std::size_t size) override { return ::read(fd, data, size); }
  ssize_t Write(int fd, const void* data, std::size_t size) override {
    return ::write(fd, data, size);
  }
  ssize_t Pread(int fd, void* data, std::size_t size, off_t offset) override {
    return ::pread(fd, data, size, offset);
  }
  ssize_t Pwrite(int fd, const void* data, std::size_t size, off_t offset) override {
    return ::pwrite(fd, data, size, offset);
  }
  int Ftruncate(int fd, off_t size) override { return ::ftruncate(fd, size); }
  int Flock(int fd, int operation) override { return ::flock(fd, operation); }
  int Fsync(int fd) override { return ::fsync(fd); }
  int Syncfs(int fd) override { return ::syncfs(fd); }
  int Fchmod(int fd, mode_t mode) override { return ::fchmod(fd, mode); }
  int Rename(const char* from, const char* to) override { return ::rename(from, to); }
  int Unlink(const char* path) override { return ::unlink(path); }
  int Mkdir(const char* path, mode_t mode) override { return ::mkdir(path, mode); }
  int Stat(const char* path, struct stat* st) override { return ::stat(path, st); }
  int Lstat(const char* path, struct stat* st) override { return ::lstat(path, st); }
  ssize_t Readlink(const char* path, char* buf, std::size_t size) override {
    return ::readlink(path, buf, size);
  }
  DIR* OpenDir(const char* path) override { return ::opendir(path); }
  dirent* ReadDir(DIR* dir) override { return ::readdir(dir); }
  int CloseDir(DIR* dir) override { return ::closedir(dir); }
};

}  // namespace

FileSystem& DefaultFileSystem() {
  static LibcFileSystem* fs = new LibcFileSystem;  // never destroyed: used until the end
  return *fs;
}

}  // namespace platform
