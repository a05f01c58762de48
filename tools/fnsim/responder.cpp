/*
 * Turns the register's bytes into the drive's writes. Receive feeds the reader and passes each
 * event to answer or resend, either of which may yield nothing. answer selects the faults that hit
 * the request and applies them to the drive's reply, then leaves the frame and the remaining
 * strays for later resends. PowerLine clears that state but not the request counters, so faults
 * keep their numbering.
 */
#include "fnsim/responder.h"

#include <algorithm>
#include <utility>

#include "fiscal_store/transport/frame.h"

namespace fnsim {

namespace transport = fiscal_store::transport;

namespace {

// Overwrites the last two bytes, so the frame must already have room for the check value.
void putCrc(std::vector<std::uint8_t>& frame, std::uint16_t crc) {
  frame[frame.size() - 2] = static_cast<std::uint8_t>(crc & 0xFF);
  frame[frame.size() - 1] = static_cast<std::uint8_t>(crc >> 8);
}

// Leaves out the start byte and the two check bytes: of a 6-byte frame, bytes 1 to 3 are summed.
std::uint16_t rightCrc(const std::vector<std::uint8_t>& frame) {
  return transport::Crc16(std::span(frame).subspan(1, frame.size() - 3));
}

}  // namespace

Responder::Responder(Scenario scenario, std::chrono::milliseconds idleReset)
    : drive_(std::move(scenario)), reader_(idleReset) {}

std::vector<Transmission> Responder::Receive(std::span<const std::uint8_t> bytes,
                                             Clock::time_point now) {
  std::vector<Transmission> out;
  if (!powerOn_) {
    heardWhileOff_ += bytes.size();
    return out;
  }
  for (auto& event : reader_.Feed(bytes, now)) {
    std::optional<Transmission> t;
    if (event.Kind == ReaderEvent::Type::Resend) {
      ++resends_;
      t = resend();
    } else {
      requests_.push_back(event.Message);
      t = answer(event.Message);
    }
    if (t) out.push_back(std::move(*t));
  }
  return out;
}

void Responder::PowerLine(char c) {
  if (c == '0') {
    powerOn_ = true;
  } else if (c == '1' && powerOn_) {
    powerOn_ = false;
    reader_.Reset();
    drive_.PowerLost();
    lastFrame_.clear();
    straysLeft_ = 0;
  }
}

std::optional<Transmission> Responder::answer(const std::vector<std::uint8_t>& request) {
  ++total_;
  // Counting comes before matching, so the first request is number 1. An empty request counts in
  // the total but for no command.
  std::size_t ofCommand = request.empty() ? 0 : ++perCommand_[request[0]];
  std::vector<const Fault*> hits;
  for (const auto& f : drive_.GetScenario().Faults) {
    if (f.Command && (request.empty() || request[0] != *f.Command)) continue;
    // A fault with a command goes by that command's own count: "at" 2 with command 0x30 means the
    // second 0x30 request, whatever came between.
    if (f.Hits(f.Command ? ofCommand : total_)) hits.push_back(&f);
  }
  auto each = [&hits](FaultKind kind, auto&& apply) {
    for (const auto* f : hits) {
      if (f->Kind == kind) apply(*f);
    }
  };

  // Stage 1: the answer.
  Answer a = drive_.Respond(request);
  bool empty = false;
  each(FaultKind::Code, [&](const Fault& f) { a.Code = f.Code; });
  each(FaultKind::CodeOnly, [&](const Fault&) { a.Data.clear(); });
  // The minimum keeps resize from padding the data with zeros when it is already shorter.
  each(FaultKind::Short, [&](const Fault& f) { a.Data.resize(std::min(a.Data.size(), f.Bytes)); });
  each(FaultKind::Empty, [&](const Fault&) { empty = true; });

  // Stage 2: the frame.
  std::vector<std::uint8_t> message;
  if (!empty) {
    message.push_back(a.Code);
    message.insert(message.end(), a.Data.begin(), a.Data.end());
  }
  auto frame = transport::BuildFrame(message);
  each(FaultKind::Length, [&](const Fault& f) {
    frame[1] = static_cast<std::uint8_t>(f.Length & 0xFF);
    frame[2] = static_cast<std::uint8_t>(f.Length >> 8);
    putCrc(frame, rightCrc(frame));  // only the length is wrong
  });
  each(FaultKind::BadCrc, [&](const Fault& f) {
    // Flipping all 16 bits is sure to differ from the right value: 0x1234 becomes 0xEDCB.
    putCrc(frame, f.Crc.value_or(static_cast<std::uint16_t>(rightCrc(frame) ^ 0xFFFF)));
  });
  // Raw comes last in this stage and replaces the whole frame, so it hides length and bad_crc
  // faults.
  each(FaultKind::Raw, [&](const Fault& f) { frame = f.RawBytes; });

  // Stage 3: sending.
  Transmission t{{}, drive_.GetScenario().AnswerDelay};
  bool silent = false;
  std::optional<std::size_t> truncateTo;
  std::optional<std::uint8_t> stray;
  bool doubled = false;
  each(FaultKind::Silence, [&](const Fault&) { silent = true; });
  each(FaultKind::Double, [&](const Fault&) { doubled = true; });
  each(FaultKind::Truncated, [&](const Fault& f) { truncateTo = f.Bytes; });
  each(FaultKind::Delay, [&](const Fault& f) { t.Delay += f.Delay; });
  each(FaultKind::Stray, [&](const Fault& f) {
    stray = f.Byte;
    strayByte_ = f.Byte;
    // This answer carries the first stray byte itself: 3 strays leave 2 for resends.
    straysLeft_ = f.Strays - 1;
  });
  if (!stray) straysLeft_ = 0;

  // With no frame kept, a following 0x05 gets no reply. Silence wins when both hit.
  if (silent || truncateTo) {
    lastFrame_.clear();
    straysLeft_ = 0;
    if (silent) return std::nullopt;
    t.Bytes.assign(frame.begin(), frame.begin() + std::min(frame.size(), *truncateTo));
    return t;
  }
  // Kept with its frame faults but without stray byte or doubling, so a resend repeats a wrong
  // check value.
  lastFrame_ = frame;
  if (stray) t.Bytes.push_back(*stray);
  t.Bytes.insert(t.Bytes.end(), frame.begin(), frame.end());
  if (doubled) t.Bytes.insert(t.Bytes.end(), frame.begin(), frame.end());
  return t;
}

std::optional<Transmission> Responder::resend() {
  if (lastFrame_.empty()) return std::nullopt;
  Transmission t{{}, drive_.GetScenario().AnswerDelay};
  if (straysLeft_ > 0) {
    --straysLeft_;
    t.Bytes.push_back(strayByte_);
  }
  t.Bytes.insert(t.Bytes.end(), lastFrame_.begin(), lastFrame_.end());
  return t;
}

}  // namespace fnsim
