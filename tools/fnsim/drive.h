#pragma once
// The drive's command set: one handler per command code turns a request into an answer
// (answer code and data). Framing, faults and the line belong to the Responder; the drive
// only knows what it would answer. Not thread-safe: one thread drives it.

#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <vector>

#include "fnsim/scenario.h"

namespace fnsim {

inline constexpr std::uint8_t kNoError = 0x00;
inline constexpr std::uint8_t kUnknownCommand = 0x01;

// What the drive answers to one request: its answer code and the data after it.
struct Answer {
  std::uint8_t Code = kNoError;
  std::vector<std::uint8_t> Data;
};

// Answers one command; `data` is the request without its command byte.
using CommandHandler = std::function<Answer(std::span<const std::uint8_t> data)>;

class Drive {
 public:
  // Registers the handlers of every command the drive knows, all reading `scenario`.
  explicit Drive(Scenario scenario);
  Drive(const Drive&) = delete;
  Drive& operator=(const Drive&) = delete;

  // Sets (or replaces) the handler of `command`.
  void Handle(std::uint8_t command, CommandHandler handler);
  // Called when the drive loses power: handlers that keep state across requests register
  // here what they forget.
  void OnPowerLost(std::function<void()> reset);

  // The answer to `request` (command byte and data): the handler's answer with the scenario's
  // answer code override applied; UnknownCommand without data for a command nobody handles
  // and for an empty request.
  Answer Respond(std::span<const std::uint8_t> request);
  void PowerLost();

  const Scenario& GetScenario() const { return scenario_; }

 private:
  Scenario scenario_;
  std::map<std::uint8_t, CommandHandler> handlers_;
  std::vector<std::function<void()>> resets_;
};

// The identity and status commands: 0x30 status, 0x31 factory number, 0x32 expiry.
void RegisterStatusCommands(Drive& drive);
// The archive: 0x44/0x47 registration reports, 0x45/0x46 fiscal documents; and 0x07 document
// data.
void RegisterArchiveCommands(Drive& drive);

}  // namespace fnsim
