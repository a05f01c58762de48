// Several threads reading and writing the store at once. Each test checks an invariant that
// a torn or lost write would break: fields written together are read together, nothing
// appended is lost, exactly one hash wins. Run under ThreadSanitizer they also show that no
// access escapes the lock.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <latch>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/log.h"
#include "state/state.h"

namespace state {
namespace {

using kxtypes::state::ModeFatal;

constexpr int writers = 3;
constexpr int readers = 3;
constexpr int rounds = 20000;
// For the tests whose readers run as long as the writers do.
constexpr int longRounds = 100000;

class StateConcurrencyTest : public ::testing::Test {
 protected:
  void SetUp() override { Reset(); }
  void TearDown() override { Reset(); }
};

// Runs every job on its own thread, all released at once, and waits for them.
void runTogether(const std::vector<std::function<void()>>& jobs) {
  std::latch start(static_cast<std::ptrdiff_t>(jobs.size()));
  std::vector<std::jthread> threads;
  for (const auto& job : jobs) {
    threads.emplace_back([&start, &job] {
      start.arrive_and_wait();
      job();
    });
  }
}

// Counts the writers still at work, so that readers keep reading for as long as anyone
// writes.
class WriterCount {
 public:
  explicit WriterCount(int n) : left_(n) {}
  void Done() { left_.fetch_sub(1); }
  bool Writing() const { return left_.load() > 0; }

 private:
  std::atomic<int> left_;
};

// Long enough to live on the heap, and checkable on its own: one letter repeated, the
// length given by the letter. A copy torn by a concurrent write mixes letters or lengths.
std::string longText(int writer, int round) {
  const int k = writer * 7 + round;
  return std::string(32 + static_cast<std::size_t>(k % 26), static_cast<char>('a' + k % 26));
}

bool wellFormed(const std::string& s) {
  if (s.empty()) return true;
  const char c = s.front();
  return c >= 'a' && c <= 'z' && s.size() == 32 + static_cast<std::size_t>(c - 'a') &&
         s.find_first_not_of(c) == std::string::npos;
}

TEST_F(StateConcurrencyTest, RegistrationParametersAreReadWhole) {
  std::atomic<int> torn{0};
  std::atomic<int> reads{0};
  WriterCount writing(writers);
  std::vector<std::function<void()>> jobs;
  for (int w = 0; w < writers; ++w) {
    jobs.push_back([w, &writing] {
      const GetterSetter gs;
      for (int i = 0; i < longRounds; ++i) {
        RegistrationParameters p;
        p.Name = p.Address = p.SerialNumber = longText(w, i);
        p.TaxMode = TaxMode(static_cast<std::uint8_t>(w + 1));
        p.WorkMode = kxtypes::regparm::WorkMode(static_cast<std::uint8_t>(w + 1));
        gs.SetRegistrationParameters(p, static_cast<RegistrationParametersStore>(i % 2));
      }
      writing.Done();
    });
  }
  for (int r = 0; r < readers; ++r) {
    jobs.push_back([&torn, &reads, &writing, r] {
      const GetterSetter gs;
      while (writing.Writing()) {
        auto p = gs.GetRegistrationParameters(static_cast<RegistrationParametersStore>(r % 2));
        if (p.Name != p.Address || p.Name != p.SerialNumber || !wellFormed(p.Name) ||
            p.TaxMode.Byte() != p.WorkMode.Byte()) {
          ++torn;
        }
        ++reads;
      }
    });
  }
  runTogether(jobs);
  EXPECT_EQ(torn.load(), 0);
  EXPECT_GT(reads.load(), 0);
  const auto last = Getter{}.GetRegistrationParameters(0);
  EXPECT_FALSE(last.Name.empty());
  EXPECT_TRUE(wellFormed(last.Name)) << last.Name;
  EXPECT_EQ(last.Name, last.Address);
}

TEST_F(StateConcurrencyTest, NoFatalDetailIsLost) {
  std::atomic<int> shrunk{0};
  std::atomic<int> foreign{0};
  std::vector<std::function<void()>> jobs;
  for (int w = 0; w < writers; ++w) {
    jobs.push_back([w] {
      const DeviceFatalDetail detail(static_cast<std::uint8_t>(w + 1));
      for (int i = 0; i < rounds; ++i) Setter{}.SetMode(ModeFatal, detail);
    });
  }
  for (int r = 0; r < readers; ++r) {
    jobs.push_back([&shrunk, &foreign] {
      std::size_t seen = 0;
      for (int i = 0; i < rounds / 10; ++i) {
        auto history = Getter{}.GetFatalDetails();
        if (history.size() < seen) ++shrunk;
        // Each detail is checked as it first shows: the ones before it were checked at an
        // earlier read, and the final count below checks every one of them again. (Checking the
        // whole history at every read made the case quadratic: half a minute under the
        // sanitizers.)
        for (std::size_t k = seen; k < history.size(); ++k) {
          if (history[k].Byte() < 1 || history[k].Byte() > writers) ++foreign;
        }
        seen = history.size();
        if (Getter{}.GetMode() != ModeFatal && !history.empty()) ++foreign;
      }
    });
  }
  runTogether(jobs);
  EXPECT_EQ(shrunk.load(), 0);
  EXPECT_EQ(foreign.load(), 0);
  const auto history = Getter{}.GetFatalDetails();
  ASSERT_EQ(history.size(), static_cast<std::size_t>(writers * rounds));
  std::map<int, int> perDetail;
  for (auto d : history) ++perDetail[d.Byte()];
  for (int w = 1; w <= writers; ++w) EXPECT_EQ(perDetail[w], rounds) << "detail " << w;
  EXPECT_EQ(Getter{}.GetLastFatalDetails(), history.back());
}

// One field at a time, so that every write of the writers meets the readers.
TEST_F(StateConcurrencyTest, FieldsSurviveConcurrentReplacement) {
  struct Case {
    const char* name;
    std::function<void(const GetterSetter&, const std::string&)> set;
    // False when the value read is not one that some writer wrote whole.
    std::function<bool(const GetterSetter&)> readWhole;
  };
  const Case cases[] = {
      {"log file name", [](const GetterSetter& gs, const std::string& t) { gs.SetLogFileName(t); },
       [](const GetterSetter& gs) { return wellFormed(gs.GetLogFileName()); }},
      {"after-start drive serial",
       [](const GetterSetter& gs, const std::string& t) { gs.SetAfterStartFNSerial(t); },
       [](const GetterSetter& gs) { return wellFormed(gs.GetAfterStartFNSerial()); }},
      {"file for hash", [](const GetterSetter& gs, const std::string& t) { gs.SetFileForHash(t); },
       [](const GetterSetter& gs) { return wellFormed(gs.GetFileForHash()); }},
      {"document",
       [](const GetterSetter& gs, const std::string& t) {
         auto doc = std::make_shared<Doc>();
         doc->Description = t;
         gs.SetDoc(std::move(doc));
       },
       [](const GetterSetter& gs) {
         auto doc = gs.GetDoc();
         return !doc || wellFormed(doc->Description);
       }},
      {"turn",
       [](const GetterSetter& gs, const std::string& t) {
         auto turn = std::make_shared<Turn>();
         turn->Open = turn->Emergency = t.size() % 2 == 0;
         gs.SetTurn(std::move(turn));
       },
       [](const GetterSetter& gs) {
         auto turn = gs.GetTurn();
         return !turn || turn->Open == turn->Emergency;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::atomic<int> bad{0};
    WriterCount writing(writers);
    std::vector<std::function<void()>> jobs;
    for (int w = 0; w < writers; ++w) {
      jobs.push_back([w, &c, &writing] {
        const GetterSetter gs;
        for (int i = 0; i < longRounds; ++i) c.set(gs, longText(w, i));
        writing.Done();
      });
    }
    for (int r = 0; r < readers; ++r) {
      jobs.push_back([&bad, &c, &writing] {
        const GetterSetter gs;
        while (writing.Writing()) {
          if (!c.readWhole(gs)) ++bad;
        }
      });
    }
    runTogether(jobs);
    EXPECT_EQ(bad.load(), 0);
  }
  // Only the store holds the last turn now: every replaced one was released.
  ASSERT_NE(Getter{}.GetTurn(), nullptr);
  EXPECT_EQ(Getter{}.GetTurn().use_count(), 2);
}

TEST_F(StateConcurrencyTest, ExactlyOneConcurrentHashWins) {
  constexpr int contenders = 8;
  platform::log::Capture log;
  std::vector<std::function<void()>> jobs;
  for (int t = 0; t < contenders; ++t) {
    jobs.push_back([t] {
      Setter{}.SetFileHash(std::vector<std::uint8_t>(32, static_cast<std::uint8_t>(t + 1)));
    });
  }
  runTogether(jobs);
  const auto hash = Getter{}.GetFileHash();
  ASSERT_EQ(hash.size(), 32u);
  EXPECT_TRUE(std::ranges::all_of(hash, [&](std::uint8_t b) { return b == hash.front(); }));
  EXPECT_GE(hash.front(), 1);
  EXPECT_LE(hash.front(), contenders);
  const std::string text = log.Text();
  auto count = [&](const std::string& needle) {
    int n = 0;
    for (auto p = text.find(needle); p != std::string::npos; p = text.find(needle, p + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count("debug Set hash"), 1) << text;
  EXPECT_EQ(count("debug SKIP hash"), contenders - 1) << text;
}

}  // namespace
}  // namespace state
