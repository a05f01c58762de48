#pragma once
// Files of the source tree and of the build that a test reads or starts. The build hands their
// paths over relative to the folder of the test's own executable (kx_test_paths in
// cmake/KxHelpers.cmake): the same text in every checkout, so that a new checkout's compiler
// cache still serves the test's sources (an absolute path in a compile definition made every
// source of such a test compile again). The test turns them back into paths here.

#include <filesystem>
#include <string>
#include <string_view>

namespace testsupport {

// The folder of the running executable (under qemu-user too: it answers /proc/self/exe with
// the emulated program).
inline std::filesystem::path ExecutableFolder() {
  std::error_code ec;
  return std::filesystem::read_symlink("/proc/self/exe", ec).parent_path();
}

// `relative` (a path relative to the executable's folder) as a path from anywhere; an empty
// text (nothing built) stays empty, an absolute path stays as it is.
inline std::string FromExecutable(std::string_view relative) {
  if (relative.empty() || relative.front() == '/') return std::string(relative);
  return (ExecutableFolder() / relative).lexically_normal().string();
}

}  // namespace testsupport
