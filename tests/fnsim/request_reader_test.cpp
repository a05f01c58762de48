/*
 * Checks how RequestReader cuts a byte stream into requests and resend signals, and how it counts
 * what it throws away. The feed helper passes hex chunks with made-up times, so idle timeouts are
 * tested without sleeping. The reader keeps its partial frame and its counters between calls,
 * which the reset tests rely on.
 */
#include "fnsim/request_reader.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "register_line.h"

namespace fnsim {
namespace {

using testing::Hex;
using namespace std::chrono_literals;

// Feeds chunks (each `gap` after the previous) and describes what came out: "R:30" for a
// request, "resend" for a resend request.
struct Fed {
  std::vector<std::string> events;
  std::size_t discarded;
  std::size_t badFrames;
};

Fed feed(RequestReader& reader, const std::vector<std::string>& chunks,
         std::chrono::milliseconds gap = 0ms) {
  Fed fed;
  // The clock starts afresh in every call of feed, so a gap applies only between chunks of the
  // same call.
  auto now = Clock::time_point{} + 1h;
  for (const auto& chunk : chunks) {
    for (auto& e : reader.Feed(Hex(chunk), now)) {
      if (e.Kind == ReaderEvent::Type::Resend) {
        fed.events.push_back("resend");
      } else {
        std::string text = "R:";
        for (auto b : e.Message) text += fmt::format("{:02X}", b);
        fed.events.push_back(text);
      }
    }
    now += gap;
  }
  // These are the reader's running totals, not the counts of this call alone.
  fed.discarded = reader.DiscardedBytes();
  fed.badFrames = reader.BadFrames();
  return fed;
}

TEST(RequestReaderTest, CutsFrames) {
  struct Case {
    std::string name;
    std::vector<std::string> chunks;
    std::vector<std::string> events;
    std::size_t discarded;
    std::size_t badFrames;
  };
  // A frame is 04, a two-byte length with the low byte first, the message and two check bytes: 04
  // 01 00 30 FF CD carries the one byte 30. A wrong check value costs all six bytes and one bad
  // frame, and reading goes on with the next frame.
  const Case cases[] = {
      {"one frame", {"04 01 00 30 FF CD"}, {"R:30"}, 0, 0},
      {"byte by byte", {"04", "01", "00", "30", "FF", "CD"}, {"R:30"}, 0, 0},
      {"two frames in one write", {"04 01 00 30 FF CD 04 01 00 31 DE DD"}, {"R:30", "R:31"}, 0, 0},
      {"empty message", {"04 00 00 0F 1D"}, {"R:"}, 0, 0},
      {"noise before a frame", {"00 FF 13 04 01 00 32 BD ED"}, {"R:32"}, 3, 0},
      {"resend between frames", {"05 04 01 00 30 FF CD 05"}, {"resend", "R:30", "resend"}, 0, 0},
      {"0x05 inside a frame is data", {"04 02 00 44 05", "05 F8"}, {"R:4405"}, 0, 0},
      {"bad check value dropped whole", {"04 01 00 30 FF CE 04 01 00 31 DE DD"}, {"R:31"}, 6, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RequestReader reader(0ms);
    auto fed = feed(reader, c.chunks);
    EXPECT_EQ(fed.events, c.events);
    EXPECT_EQ(fed.discarded, c.discarded);
    EXPECT_EQ(fed.badFrames, c.badFrames);
  }
}

TEST(RequestReaderTest, IdleResetDropsAStalledFrame) {
  // Noise that announces 255 message bytes would swallow the request behind it.
  RequestReader patient(0ms);
  EXPECT_EQ(feed(patient, {"04 FF 00 01", "04 01 00 30 FF CD"}, 1s).events,
            std::vector<std::string>{});

  // 101 ms is just over the limit, so the four stale bytes are discarded before the new chunk is
  // read.
  RequestReader reader(100ms);
  auto fed = feed(reader, {"04 FF 00 01", "04 01 00 30 FF CD"}, 101ms);
  EXPECT_EQ(fed.events, std::vector<std::string>{"R:30"});
  EXPECT_EQ(fed.discarded, 4u);

  // Within the idle time the frame goes on.
  RequestReader quick(100ms);
  // A gap of exactly the idle time still continues the frame; only a longer one drops it.
  EXPECT_EQ(feed(quick, {"04 01 00", "30 FF CD"}, 100ms).events, std::vector<std::string>{"R:30"});
}

TEST(RequestReaderTest, ResetForgetsThePartialFrame) {
  RequestReader reader(0ms);
  feed(reader, {"04 01 00"});
  reader.Reset();
  auto fed = feed(reader, {"04 01 00 30 FF CD"});
  EXPECT_EQ(fed.events, std::vector<std::string>{"R:30"});
  // The three bytes pending at the reset count as discarded; the second call adds none.
  EXPECT_EQ(fed.discarded, 3u);
}

}  // namespace
}  // namespace fnsim
