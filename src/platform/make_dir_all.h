#pragma once
// Makes sure the directory a file path lives in exists.

#include <string_view>

#include "platform/error.h"
#include "platform/file_system.h"

namespace platform {

// Cleans `path` (duplicate separators, "." and ".." elements), takes its directory part
// ("." for a bare file name) and, when that directory does not exist, creates it with every
// missing parent, permission bits 0755 (less the umask). An existing directory, or an
// existing plain file of that name, gives no error. Errors: "stat <dir>: <reason>" when the
// status cannot be read, "mkdir <dir>: <reason>" when a directory cannot be made.
Status MakeDirAll(std::string_view path, FileSystem& fs = DefaultFileSystem());

}  // namespace platform
