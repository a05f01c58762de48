#pragma once
// The operator's console: where the run writes what the operator reads and where the answers
// come from. The real one is standard input and output; tests give a scripted one.

#include <optional>
#include <string>
#include <string_view>

#include "platform/error.h"

namespace utils::restore_registration {

class Console {
 public:
  virtual ~Console() = default;
  // One line without its line end; no value at the end of input.
  virtual std::optional<std::string> ReadLine() = 0;
  // Text for the operator (standard output), written as it stands.
  virtual void Write(std::string_view text) = 0;
  // Text about the run itself, such as the usage (standard error).
  virtual void WriteError(std::string_view text) = 0;
  // Whether the answers are typed at a terminal, which shows each answer and its line end
  // after the question; when they come from a file or a pipe the run ends the question's line
  // itself.
  virtual bool Interactive() const { return true; }
};

// Standard input, output and error.
Console& StandardConsole();

// Asks `prompt` followed by " [y/N]" and reads one line: its first word, in any letter case,
// "Y" is yes, "N" or nothing is no; anything else is answered with a hint and the question
// comes again. The end of the input is the error "нет ответа на вопрос \"<prompt>\": ввод
// закончился".
platform::Result<bool> AskYesNo(Console& console, const std::string& prompt);

// One line of input, or the error above naming `question` when the input has ended. On a
// console that is not interactive the question's line is ended either way.
platform::Result<std::string> ReadAnswer(Console& console, std::string_view question);

}  // namespace utils::restore_registration
