#pragma once
// File access with error texts in the form the logs use
// ("open hardware.json: no such file or directory").

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/error.h"
#include "platform/file_system.h"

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

// An error of a call on a file, and the file it was made on: the name a log line shows.
struct PathError {
  std::string path;
  Error error;
};
template <class T>
using PathResult = std::expected<T, PathError>;

// "<op> <name>: <reason>" of the errno value `err`.
Error ErrnoError(std::string_view op, std::string_view name, int err);

// open(2) through `fs`, tried again while it is interrupted (EINTR).
int OpenRetrying(FileSystem& fs, const std::string& name, int flags, mode_t mode = 0);

// "open <name>: <reason>" on failure.
Result<File> OpenFile(const std::string& name, FileSystem& fs = DefaultFileSystem());
// The whole rest of the file; "read <name>: <reason>" on failure.
Result<std::string> ReadAll(const File& f, const std::string& name,
                            FileSystem& fs = DefaultFileSystem());
// OpenFile and ReadAll together.
Result<std::string> ReadFile(const std::string& name, FileSystem& fs = DefaultFileSystem());
// All of `data` written to `fd` (short writes and interruptions continued);
// "write <name>: <reason>" on failure.
Status WriteAll(FileSystem& fs, int fd, std::string_view data, const std::string& name);

// A file written beside its target under a name of its own, not yet renamed over it:
// "<target>.tmp-<pid>-<n>", the process id and a number that grows with every file the
// process writes.
struct TempFile {
  std::string name;
};
struct TempOptions {
  // Flush the content to stable storage before the file is closed.
  bool sync = true;
  // The permissions exactly (umask not applied); without, 0666 less the umask.
  std::optional<mode_t> mode;
};
// The marker between a temporary file's target and its process id.
inline constexpr std::string_view kTempMarker = ".tmp-";

// Writes `content` into a new temporary file beside `target` and closes it. The file is created
// exclusively and links are not followed, so a file or link planted at a temporary name is
// never written through; a name in use is skipped. On failure nothing is left and the error's
// path is the name the failing call was given. Errors: "open <tmp>: <reason>",
// "chmod <tmp>: ...", "write <tmp>: ...", "sync <tmp>: ...".
PathResult<TempFile> WriteTemp(FileSystem& fs, const std::string& target, std::string_view content,
                               const TempOptions& options);
// Renames the temporary file over `target`; on failure the temporary file is removed and the
// error is "rename <tmp> <target>: <reason>".
Status MoveOver(FileSystem& fs, const TempFile& tmp, const std::string& target);
// Flushes the entries of directory `dir` (renames, removals), or with `wholeFileSystem` every
// file of its file system as well, in one call. Errors: "open <dir>: ...", "sync <dir>: ...".
Status SyncDirectory(FileSystem& fs, const std::string& dir, bool wholeFileSystem = false);
// The directory part of `name` ("." for a bare file name).
std::string DirectoryOf(const std::string& name);

// Replaces `name` by a file holding `data` with permissions `mode` (umask not applied): the
// data goes to a temporary file beside it (WriteTemp), is flushed to the disk and renamed over
// `name`. When `name` is a symbolic link (or a chain of them), the file it ends in is replaced
// that way, beside itself, and the link stays as it was. Anything but a regular file or a name
// not yet taken (a device, a FIFO, a socket, a directory) is refused and left as it is.
Status WriteFileAtomic(const std::string& name, std::string_view data, mode_t mode,
                       FileSystem& fs = DefaultFileSystem());

// The errno text as the logs show it: lower-case first letter ("no such file or directory").
std::string ErrnoText(int err);

}  // namespace platform
