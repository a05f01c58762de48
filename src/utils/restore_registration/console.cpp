/*
 * Binds the console interface to the process's standard streams and builds the question helpers on
 * that interface alone, so a scripted console takes the same path.
 */
#include "utils/restore_registration/console.h"

#include <fmt/format.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <utility>

#include "platform/trim.h"

namespace utils::restore_registration {
namespace {

class Standard final : public Console {
 public:
  std::optional<std::string> ReadLine() override {
    std::string line;
    // A last line without a line feed still counts as read; only input with nothing left gives no
    // value.
    if (!std::getline(std::cin, line)) return std::nullopt;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
  }
  void Write(std::string_view text) override {
    std::fwrite(text.data(), 1, text.size(), stdout);
    // Prompts end without a line feed, so a buffered stdout could hold the question back while the
    // run waits for its answer.
    std::fflush(stdout);
  }
  void WriteError(std::string_view text) override {
    std::fwrite(text.data(), 1, text.size(), stderr);
  }
  bool Interactive() const override {
    static const bool terminal = ::isatty(STDIN_FILENO) == 1;
    return terminal;
  }
};

}  // namespace

Console& StandardConsole() {
  static Standard console;
  return console;
}

platform::Result<std::string> ReadAnswer(Console& console, std::string_view question) {
  auto line = console.ReadLine();
  // Nothing echoed the answer: the next output would run on in the question's line.
  if (!console.Interactive()) console.Write("\n");
  if (!line) {
    return platform::Fail(fmt::format("нет ответа на вопрос \"{}\": ввод закончился", question));
  }
  return std::move(*line);
}

platform::Result<bool> AskYesNo(Console& console, const std::string& prompt) {
  for (;;) {
    console.Write(prompt + " [y/N]");
    auto line = ReadAnswer(console, prompt);
    // Ended input must leave the loop here, or the question would repeat forever.
    if (!line) return std::unexpected(line.error());
    std::string_view word = platform::TrimSpace(*line);
    // "y please" is cut to "y" and accepted, while "yes" stays whole, matches nothing and brings
    // the hint.
    word = word.substr(0, word.find_first_of(" \t"));
    if (word.empty() || word == "N" || word == "n") return false;
    if (word == "Y" || word == "y") return true;
    console.Write("Ответ не распознан: y — да, n или пустая строка — нет\n");
  }
}

}  // namespace utils::restore_registration
