#include "platform/make_dir_all.h"

#include <fmt/format.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/file.h"

namespace platform {
namespace {

// Creates `dir` and its missing parents, mode 0755 less the umask. A component that exists
// as a directory is fine; anything else existing there is an error of mkdir.
platform::Status makeAll(FileSystem& fs, const std::filesystem::path& dir) {
  struct stat st{};
  if (fs.Stat(dir.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return {};
    return platform::Fail(fmt::format("mkdir {}: {}", dir.string(), platform::ErrnoText(ENOTDIR)));
  }
  auto parent = dir.parent_path();
  if (!parent.empty() && parent != dir) {
    if (auto s = makeAll(fs, parent); !s) return s;
  }
  if (fs.Mkdir(dir.c_str(), 0755) != 0) {
    int err = errno;
    // Someone else may have made it in the meantime.
    if (err == EEXIST && fs.Stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return {};
    return platform::Fail(fmt::format("mkdir {}: {}", dir.string(), platform::ErrnoText(err)));
  }
  return {};
}

}  // namespace

platform::Status MakeDirAll(std::string_view path, FileSystem& fs) {
  // The directory of "data/KXtable.db" and of "data/" is "data"; of "x", ".".
  std::filesystem::path dir = std::filesystem::path(path).lexically_normal().parent_path();
  if (dir.empty()) dir = ".";
  struct stat st{};
  if (fs.Stat(dir.c_str(), &st) == 0) return {};
  int err = errno;
  if (err != ENOENT)
    return platform::Fail(fmt::format("stat {}: {}", dir.string(), platform::ErrnoText(err)));
  return makeAll(fs, dir);
}

}  // namespace platform
