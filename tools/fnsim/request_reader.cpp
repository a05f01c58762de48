/*
 * Gathers bytes in frame_, where empty means the reader stands between frames. Feed drops a stale
 * partial frame, then passes the bytes one by one to push, which emits an event when a frame is
 * complete and its check value agrees.
 */
#include "fnsim/request_reader.h"

#include "fiscal_store/transport/frame.h"

namespace fnsim {

namespace transport = fiscal_store::transport;

RequestReader::RequestReader(std::chrono::milliseconds idleReset) : idleReset_(idleReset) {}

std::vector<ReaderEvent> RequestReader::Feed(std::span<const std::uint8_t> bytes,
                                             Clock::time_point now) {
  std::vector<ReaderEvent> events;
  if (bytes.empty()) return events;
  // Staleness is judged once per call, before the new bytes are taken, and against the previous
  // call that brought any.
  if (!frame_.empty() && idleReset_.count() > 0 && now - lastByte_ > idleReset_) Reset();
  for (auto b : bytes) push(b, events);
  lastByte_ = now;
  return events;
}

void RequestReader::Reset() {
  discarded_ += frame_.size();
  frame_.clear();
}

void RequestReader::push(std::uint8_t b, std::vector<ReaderEvent>& events) {
  if (frame_.empty()) {
    if (b == transport::kMsgStart) {
      frame_.push_back(b);
    } else if (b == transport::kResend) {
      events.push_back({ReaderEvent::Type::Resend, {}});
    } else {
      ++discarded_;
    }
    return;
  }
  frame_.push_back(b);
  if (frame_.size() < 3) return;
  std::size_t length = frame_[1] | (static_cast<std::size_t>(frame_[2]) << 8);
  // Start byte, two length bytes, message and two check bytes: a one-byte message is complete at 6
  // bytes.
  if (frame_.size() < 3 + length + 2) return;

  auto body = std::span<const std::uint8_t>(frame_).subspan(1, 2 + length);
  std::uint16_t received = frame_[3 + length] | static_cast<std::uint16_t>(frame_[4 + length] << 8);
  if (transport::Crc16(body) == received) {
    events.push_back({ReaderEvent::Type::Request,
                      std::vector<std::uint8_t>(frame_.begin() + 3, frame_.begin() + 3 + length)});
  } else {
    ++badFrames_;
    discarded_ += frame_.size();
  }
  frame_.clear();
}

}  // namespace fnsim
