#pragma once
// A register started in a fresh folder of its own: both databases in "data" (the cell
// directory) and a device state whose mode changes the tests read.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "db/db.h"
#include "fake_state.h"
#include "platform/codepage.h"
#include "work_dir.h"

namespace db::testing {

// A text as the cells keep it: Windows-1251.
inline std::vector<std::uint8_t> cp1251(const std::string& utf8) {
  return platform::EncodeWindows1251(utf8);
}

// `text` with the process id and sequence number of every temporary file name dropped
// ("data/1_1_1.tbl.tmp-4242-7" becomes "data/1_1_1.tbl.tmp"), for texts that name them.
inline std::string WithoutTempIds(std::string text) {
  static const std::regex id(R"(\.tmp-[0-9]+-[0-9]+)");
  return std::regex_replace(text, id, ".tmp");
}

// Starts a child process that calls write(0), write(1), ... without end, waits until its first
// call is through (so that on a loaded machine the kill still falls among the writes), lets it
// run for a random while of up to `maxDelayUs` and kills it with SIGKILL.
inline void KillAWriterAtRandom(const std::function<void(int)>& write, std::mt19937& rng,
                                int maxDelayUs) {
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::close(ready[0]);
    for (int i = 0;; ++i) {
      write(i);
      if (i == 0) {
        const char one = '1';
        (void)::write(ready[1], &one, 1);
        ::close(ready[1]);
      }
    }
  }
  ::close(ready[1]);
  char signal = 0;
  ASSERT_EQ(::read(ready[0], &signal, 1), 1);
  ::close(ready[0]);
  std::uniform_int_distribution<int> delayUs(0, maxDelayUs);
  ::usleep(static_cast<useconds_t>(delayUs(rng)));
  ASSERT_EQ(::kill(pid, SIGKILL), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFSIGNALED(status));
}

class CellStoreTest : public WorkDirTest {
 protected:
  void SetUp() override {
    WorkDirTest::SetUp();
    Init(kData, kDoc, kTable, state_, false);
    ASSERT_TRUE(state_->ModeChanges().empty());
  }

  std::shared_ptr<FakeState> state_ = std::make_shared<FakeState>();
};

}  // namespace db::testing
