#pragma once
// File access with error texts in the form the logs use
// ("open hardware.json: no such file or directory").

#include <sys/types.h>

#include <string>
#include <string_view>
#include <utility>

#include "platform/error.h"

namespace platform {

// An open file descriptor, closed when destroyed.
class File {
 public:
  File() = default;
  explicit File(int fd) : fd_(fd) {}
  File(File&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
  File& operator=(File&& o) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File();
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
};

// "open <name>: <reason>" on failure.
Result<File> OpenFile(const std::string& name);
// The whole rest of the file; "read <name>: <reason>" on failure.
Result<std::string> ReadAll(const File& f, const std::string& name);
// OpenFile and ReadAll together.
Result<std::string> ReadFile(const std::string& name);

// Replaces `name` by a file holding `data` with permissions `mode` (umask not applied): the
// data goes to a temporary file beside it, is flushed to the disk and renamed over `name`.
// When `name` is a symbolic link (or a chain of them), the file it ends in is replaced that
// way, beside itself, and the link stays as it was. Anything but a regular file or a name not
// yet taken (a device, a FIFO, a socket, a directory) is refused and left as it is.
Status WriteFileAtomic(const std::string& name, std::string_view data, mode_t mode);

// The errno text as the logs show it: lower-case first letter ("no such file or directory").
std::string ErrnoText(int err);

}  // namespace platform
