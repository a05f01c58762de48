// Nothing written is lost under faults: a writer killed at any moment, a file system that
// refuses the write, and each system call of the write path failing in turn.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "cell_store_fixture.h"
#include "db/cell_store.h"
#include "db/detail.h"
#include "db/file_data.h"
#include "faulty_file_system.h"
#include "platform/codepage.h"
#include "platform/log.h"

namespace db {
namespace {

namespace fs = std::filesystem;
using kxtypes::state::DetailDB;
using kxtypes::state::ModeFatal;
using Bytes = std::vector<std::uint8_t>;

using testing::cp1251;

std::string fileOf(int type, const Bytes& value) {
  return EncodeFileData(*NewFileData(type, value));
}

// Runs `body` in a forked child and returns what it reports: "" when every check in the
// child passed, otherwise the first failed check.
std::string inChild(const std::function<std::string()>& body) {
  int fds[2];
  if (::pipe(fds) != 0) return "pipe failed";
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    std::string report = body();
    if (::write(fds[1], report.data(), report.size()) < 0) ::_exit(3);
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string report;
  char buf[512];
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) report.append(buf, n);
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) report += " (child did not exit cleanly)";
  return report;
}

class DbCellStoreFaults : public testing::CellStoreTest {
 protected:
  void TearDown() override {
    detail::SetCellFileSystem(nullptr);
    testing::CellStoreTest::TearDown();
  }
};

// A writer that rewrites one cell with two alternating values is killed at random moments;
// after every kill the cell file is complete and holds one of the two values.
TEST_F(DbCellStoreFaults, AWriterKilledAtAnyMomentLeavesTheOldOrTheNewValue) {
  const Bytes a = cp1251("ПЕРВОЕ ЗНАЧЕНИЕ ЯЧЕЙКИ");
  const Bytes b = cp1251("второе, другой длины");
  const std::string fileA = fileOf(4, a), fileB = fileOf(4, b);
  ASSERT_TRUE(UpsertTable(10, 1, 1, 4, a).has_value());

  std::mt19937 rng(20240307);
  int sawA = 0, sawB = 0;
  for (int round = 0; round < 150; ++round) {
    SCOPED_TRACE(round);
    testing::KillAWriterAtRandom([&](int i) { (void)UpsertTable(10, 1, 1, 4, i % 2 == 0 ? b : a); },
                                 rng, 15000);
    if (HasFatalFailure()) return;

    const std::string content = ReadText("data/10_1_1.tbl");
    ASSERT_TRUE(content == fileA || content == fileB) << "cell file holds: " << content;
    (content == fileA ? sawA : sawB)++;
    auto got = SelectTable(10, 1, 1);
    ASSERT_TRUE(got.has_value()) << Local(got.error().Message());
    EXPECT_EQ(got->ValueType, 4);
    EXPECT_TRUE(got->Value == a || got->Value == b);
  }
  // The writer did get its writes through: both values were found.
  EXPECT_GT(sawA, 0);
  EXPECT_GT(sawB, 0);
  EXPECT_TRUE(state_->ModeChanges().empty());
}

// The file system refuses the write (the file-size limit is below the new file's size): the
// old cell file stays whole, message 75 is logged and the mode becomes fatal.
TEST_F(DbCellStoreFaults, AWriteRefusedByTheFileSystemKeepsTheOldCell) {
  const Bytes old = cp1251("КОРОТКО");
  ASSERT_TRUE(UpsertTable(11, 1, 1, 4, old).has_value());
  const std::string oldFile = ReadText("data/11_1_1.tbl");

  std::string report = inChild([&]() -> std::string {
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{16, 16};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return "setrlimit failed";
    platform::log::Capture log;
    auto st = UpsertTable(11, 1, 1, 4, cp1251("ЗНАЧЕНИЕ, КОТОРОЕ НЕ ПОМЕЩАЕТСЯ В ПРЕДЕЛ"));
    if (st.has_value()) return "write reported success";
    const std::string want = "write data/11_1_1.tbl.tmp: file too large";
    if (testing::WithoutTempIds(Local(st.error().Message())) != want) {
      return "error: " + Local(st.error().Message());
    }
    if (!testing::WithoutTempIds(Local(log.Text()))
             .contains("MSGCODE: 75, Ошибка файловой таблицы [data/11_1_1.tbl.tmp]: " + want)) {
      return "log: " + log.Text();
    }
    if (state_->GetMode() != ModeFatal || state_->GetFatalDetails() != std::vector{DetailDB}) {
      return "mode not fatal with DetailDB";
    }
    return "";
  });
  EXPECT_EQ(report, "");
  EXPECT_EQ(ReadText("data/11_1_1.tbl"), oldFile);
  EXPECT_TRUE(StoreLeftovers().empty());
  auto got = SelectTable(11, 1, 1);
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(got->Value, old);
}

// Fails the n-th system call of the write path with `err`, for n = 1, 2, ... until a write
// gets through; each failure must leave a complete cell file, report the failing call and
// set the fatal mode. Calls before the rename must leave the old value.
TEST_F(DbCellStoreFaults, EachFailingSystemCallIsReportedAndLosesNothing) {
  const Bytes oldValue{0x11, 0x22, 0x33, 0x44};
  const Bytes newValue{0x55, 0x66, 0x77, 0x01};
  ASSERT_TRUE(UpsertTable(12, 1, 1, 3, oldValue).has_value());
  const std::string oldFile = ReadText("data/12_1_1.tbl");
  const std::string newFile = fileOf(3, newValue);

  int calls = 0, failAt = 0;
  std::vector<std::string> trace;
  testing::FaultyFileSystem ops;
  ops.Fails = [&](std::string_view call, std::string_view path) {
    trace.push_back(testing::WithoutTempIds(
        Local(call == "open" ? fmt::format("open {}", path) : std::string(call))));
    return ++calls == failAt;
  };

  const std::vector<std::string> errors = {
      "open data/12_1_1.tbl.tmp: input/output error",
      "write data/12_1_1.tbl.tmp: input/output error",
      "sync data/12_1_1.tbl.tmp: input/output error",
      "rename data/12_1_1.tbl.tmp data/12_1_1.tbl: input/output error",
      "open data: input/output error",
      "sync data: input/output error",
  };
  const std::size_t renameCall = 4;
  for (failAt = 1;; ++failAt) {
    SCOPED_TRACE(failAt);
    // Every round starts from the old value, written without faults, and a fresh state.
    detail::SetCellFileSystem(nullptr);
    auto st = std::make_shared<testing::FakeState>();
    Init(kData, kDoc, kTable, st, false);
    ASSERT_TRUE(UpsertTable(12, 1, 1, 3, oldValue).has_value());
    detail::SetCellFileSystem(&ops);
    calls = 0;
    trace.clear();

    platform::log::Capture log;
    auto result = UpsertTable(12, 1, 1, 3, newValue);
    if (result.has_value()) {
      EXPECT_EQ(failAt, static_cast<int>(errors.size()) + 1);
      EXPECT_EQ(ReadText("data/12_1_1.tbl"), newFile);
      EXPECT_TRUE(st->ModeChanges().empty());
      EXPECT_EQ(trace, (std::vector<std::string>{"open data/12_1_1.tbl.tmp", "write", "fsync",
                                                 "rename", "open data", "fsync"}));
      break;
    }
    ASSERT_LE(failAt, static_cast<int>(errors.size()));
    EXPECT_EQ(testing::WithoutTempIds(Local(result.error().Message())), errors[failAt - 1]);
    EXPECT_TRUE(testing::WithoutTempIds(Local(log.Text()))
                    .contains("MSGCODE: 75, Ошибка файловой таблицы [data/12_1_1.tbl.tmp]: " +
                              errors[failAt - 1]))
        << log.Text();
    EXPECT_EQ(st->GetMode(), ModeFatal);
    EXPECT_EQ(st->GetFatalDetails(), std::vector{DetailDB});
    EXPECT_TRUE(StoreLeftovers().empty());
    const std::string content = ReadText("data/12_1_1.tbl");
    if (static_cast<std::size_t>(failAt) <= renameCall) {
      EXPECT_EQ(content, oldFile);
    } else {
      // The rename happened but could not be made durable: the write is reported failed
      // although the new, complete file is in place.
      EXPECT_EQ(content, newFile);
    }
  }
}

TEST_F(DbCellStoreFaults, ShortWritesAndInterruptedCallsAreCompleted) {
  // Every other open interrupted; writes one byte at a time, every other one interrupted
  // before writing anything.
  struct Interrupting : platform::FileSystemWrapper {
    int interrupts = 0;
    bool interrupted() {
      if (interrupts++ % 2 != 0) return false;
      errno = EINTR;
      return true;
    }
    int Open(const char* p, int f, mode_t m) override {
      return interrupted() ? -1 : FileSystemWrapper::Open(p, f, m);
    }
    ssize_t Write(int fd, const void* d, std::size_t n) override {
      return interrupted() ? -1 : FileSystemWrapper::Write(fd, d, n > 0 ? 1 : 0);
    }
  } fs;
  detail::SetCellFileSystem(&fs);
  int& interrupts = fs.interrupts;
  const Bytes value = cp1251("ПОЛНОСТЬЮ ЗАПИСАННОЕ ЗНАЧЕНИЕ");
  auto st = UpsertTable(13, 1, 1, 4, value);
  ASSERT_TRUE(st.has_value()) << Local(st.error().Message());
  EXPECT_EQ(ReadText("data/13_1_1.tbl"), fileOf(4, value));
  EXPECT_GT(interrupts, 40);
  EXPECT_TRUE(state_->ModeChanges().empty());
}

}  // namespace
}  // namespace db
