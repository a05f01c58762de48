#pragma once
// The console of a run in a test: answers given line by line, then the end of input; what the
// run writes kept apart by stream.

#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "utils/restore_registration/console.h"

namespace utils::restore_registration {

class ScriptedConsole final : public Console {
 public:
  std::deque<std::string> lines;
  std::optional<std::string> ReadLine() override {
    if (lines.empty()) return std::nullopt;
    auto l = lines.front();
    lines.pop_front();
    return l;
  }
  void Write(std::string_view text) override { out += text; }
  void WriteError(std::string_view text) override { err += text; }
  bool Interactive() const override { return interactive; }
  std::string out, err;
  // As a terminal by default: the questions' lines are left to the echo of the answers.
  bool interactive = true;
};

}  // namespace utils::restore_registration
