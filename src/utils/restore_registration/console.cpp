#include "utils/restore_registration/console.h"

#include <cstdio>
#include <iostream>

namespace utils::restore_registration {
namespace {

class Standard final : public Console {
 public:
  std::optional<std::string> ReadLine() override {
    std::string line;
    if (!std::getline(std::cin, line)) return std::nullopt;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
  }
  void Write(std::string_view text) override {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
  }
  void WriteError(std::string_view text) override {
    std::fwrite(text.data(), 1, text.size(), stderr);
  }
};

}  // namespace

Console& StandardConsole() {
  static Standard console;
  return console;
}

}  // namespace utils::restore_registration
