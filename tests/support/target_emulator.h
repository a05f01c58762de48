#pragma once
// Starting another program of this build from a test. A cross build runs its tests under an
// emulator (qemu-user), which does not follow an execve into another program of the target's
// architecture; the test starts such a program through the same emulator. KX_TARGET_EMULATOR (a
// compile definition) is the build's emulator command, its words separated by '|'; empty in a
// native build.

#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

// The words that go before a program of this build on its command line; none natively.
inline std::vector<std::string> TargetEmulator() {
  std::vector<std::string> words;
  std::string_view rest = KX_TARGET_EMULATOR;
  while (!rest.empty()) {
    const auto bar = rest.find('|');
    words.emplace_back(rest.substr(0, bar));
    if (bar == std::string_view::npos) break;
    rest.remove_prefix(bar + 1);
  }
  return words;
}

// `program` as the start of a shell command line: each word in single quotes, the emulator's
// first.
inline std::string ShellCommand(const std::string& program) {
  std::string line;
  for (const auto& word : TargetEmulator()) line += "'" + word + "' ";
  return line + "'" + program + "'";
}

}  // namespace testsupport
