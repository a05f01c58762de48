/*
 * Dispatches each request by its first byte through a handler table, which the two register
 * functions called in the constructor fill.
 */
#include "fnsim/drive.h"

#include <utility>

namespace fnsim {

// The archive handlers keep a reference into scenario_, so it must stay where it is for the
// drive's lifetime.
Drive::Drive(Scenario scenario) : scenario_(std::move(scenario)) {
  RegisterStatusCommands(*this);
  RegisterArchiveCommands(*this);
}

void Drive::Handle(std::uint8_t command, CommandHandler handler) {
  handlers_[command] = std::move(handler);
}

void Drive::OnPowerLost(std::function<void()> reset) { resets_.push_back(std::move(reset)); }

Answer Drive::Respond(std::span<const std::uint8_t> request) {
  if (request.empty()) return Answer{kUnknownCommand, {}};
  auto command = request[0];
  Answer answer;
  if (auto h = handlers_.find(command); h != handlers_.end()) {
    answer = h->second(request.subspan(1));
  } else {
    answer = Answer{kUnknownCommand, {}};
  }
  // The override also reaches an unhandled command, and it replaces the code while the data stays.
  if (auto o = scenario_.AnswerCodes.find(command); o != scenario_.AnswerCodes.end()) {
    answer.Code = o->second;
  }
  return answer;
}

void Drive::PowerLost() {
  for (auto& reset : resets_) reset();
}

}  // namespace fnsim
