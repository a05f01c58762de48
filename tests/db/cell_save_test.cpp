// A save of several cells is one unit: whatever stops it (a refused value, a failing system
// call, a kill at any moment), the store afterwards holds every cell old or every cell new,
// and nothing of the save is left behind once the store has been opened again.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "cell_store_fixture.h"
#include "db/cell_store.h"
#include "db/data_lock.h"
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
using ::testing::EndsWith;
using ::testing::HasSubstr;

using testing::cp1251;

// Three cells of a registration, as a save writes them.
std::vector<CellWrite> registration(const std::string& inn, const std::string& name,
                                    std::uint8_t mode) {
  return {
      {100, 1, 1, 4, cp1251(inn)},
      {100, 1, 6, 4, cp1251(name)},
      {100, 1, 5, 1, Bytes{mode}},
  };
}

// What the cell files of `cells` hold after they were written.
std::map<std::string, std::string> filesOf(const std::vector<CellWrite>& cells) {
  std::map<std::string, std::string> out;
  for (const auto& c : cells) {
    out[fmt::format("data/{}_{}_{}.tbl", c.Table, c.Row, c.Field)] =
        EncodeFileData(*NewFileData(c.ValueType, c.Value));
  }
  return out;
}

class DbCellSave : public testing::CellStoreTest {
 protected:
  void TearDown() override {
    detail::SetCellFileSystem(nullptr);
    testing::CellStoreTest::TearDown();
  }

  // The content of each file of `files` now.
  std::map<std::string, std::string> Current(const std::map<std::string, std::string>& files) {
    std::map<std::string, std::string> out;
    for (const auto& [name, content] : files) out[name] = ReadText(name);
    return out;
  }

  // Opens the store again, as the next start of the register does.
  // Gives why the cell store was left unsure, as Init says.
  std::optional<platform::Error> Reopen(const std::shared_ptr<testing::FakeState>& st) {
    return Init(kData, kDoc, kTable, st, false).cells;
  }
  // Reopens the store over a journal it cannot apply: the mode becomes fatal, and the
  // recovery's reason is given ("" when the store says it is whole).
  std::string ReopenUnsure() {
    auto st = std::make_shared<testing::FakeState>();
    const auto why = Reopen(st);
    EXPECT_EQ(st->GetMode(), ModeFatal);
    return why ? Local(why->Message()) : std::string();
  }

  // A save stopped at each of its system calls in turn: the call fails (EIO), or the process
  // dies right before it; then the store is opened again. Before each run the store is opened
  // with a fresh device state and `prepare` writes the old state; after it `now()` must be
  // `before` or `after`, `after` when the save said it got through, and nothing may be left
  // over. The stops must fall both before and after the point where the save happens.
  struct EveryStop {
    std::function<void()> prepare;
    std::function<bool()> save;  // true when it got through
    std::function<std::map<std::string, std::string>()> now;
    std::map<std::string, std::string> before, after;
    // Looks at a save that failed and said so, with the device state it ran with.
    std::function<void(const testing::FakeState&, const platform::log::Capture&)> failed =
        [](const testing::FakeState&, const platform::log::Capture&) {};
    // More to look at once the store is opened again.
    std::function<void()> reopened = [] {};
  };
  void StopAtEverySystemCall(const EveryStop& t) {
    enum class Stop { Fail, Kill };
    for (Stop stop : {Stop::Fail, Stop::Kill}) {
      bool sawOld = false, sawNew = false;
      for (int at = 1;; ++at) {
        SCOPED_TRACE(::testing::Message()
                     << (stop == Stop::Fail ? "fail" : "kill") << " at call " << at);
        ASSERT_LT(at, 200) << "the save never got through";
        detail::SetCellFileSystem(nullptr);
        auto st = std::make_shared<testing::FakeState>();
        Reopen(st);
        t.prepare();
        if (HasFatalFailure()) return;

        int calls = 0;
        // Every call of the store stops here in its turn (reads, listings and removals too);
        // a kill ends the process on the spot.
        testing::FaultyFileSystem ops;
        ops.Fails = [&](std::string_view, std::string_view) {
          if (++calls != at) return false;
          if (stop == Stop::Kill) ::_exit(9);
          return true;
        };

        bool completed = false;
        if (stop == Stop::Fail) {
          detail::SetCellFileSystem(&ops);
          platform::log::Capture log;
          completed = t.save();
          detail::SetCellFileSystem(nullptr);
          if (!completed) t.failed(*st, log);
        } else {
          pid_t pid = ::fork();
          ASSERT_GE(pid, 0);
          if (pid == 0) {
            detail::SetCellFileSystem(&ops);
            ::_exit(t.save() ? 0 : 1);
          }
          int status = 0;
          ASSERT_EQ(::waitpid(pid, &status, 0), pid);
          ASSERT_TRUE(WIFEXITED(status));
          completed = WEXITSTATUS(status) == 0;
        }

        Reopen(std::make_shared<testing::FakeState>());
        const auto now = t.now();
        EXPECT_TRUE(now == t.before || now == t.after) << ::testing::PrintToString(now);
        EXPECT_TRUE(StoreLeftovers().empty()) << ::testing::PrintToString(StoreLeftovers());
        t.reopened();
        (now == t.after ? sawNew : sawOld) = true;
        if (completed) {
          EXPECT_EQ(now, t.after);
          break;
        }
      }
      EXPECT_TRUE(sawOld);
      EXPECT_TRUE(sawNew);
    }
  }

  const std::vector<CellWrite> old_ = registration("7701234560", "ООО Старое имя", 0x05);
  const std::vector<CellWrite> new_ = registration("500100732259", "ИП Новое, длиннее", 0x21);
  const std::map<std::string, std::string> oldFiles_ = filesOf(old_);
  const std::map<std::string, std::string> newFiles_ = filesOf(new_);
};

TEST_F(DbCellSave, WritesEveryCellWithFourFlushesAndLeavesNothingBehind) {
  int flushes = 0;
  testing::FaultyFileSystem ops;
  ops.Fails = [&](std::string_view call, std::string_view) {
    if (call == "fsync" || call == "syncfs") ++flushes;
    return false;
  };
  detail::SetCellFileSystem(&ops);

  // Thirty-three cells, as the registration save writes.
  std::vector<CellWrite> cells;
  for (int table : {100, 200}) {
    for (int field = 1; field <= 17; ++field) {
      if (table == 100 && field == 2) continue;
      cells.push_back({table, 1, field, 4, cp1251(fmt::format("значение {}", field))});
    }
  }
  ASSERT_EQ(cells.size(), 33u);
  ASSERT_TRUE(UpsertTables(cells).has_value());
  EXPECT_EQ(flushes, 4);
  for (const auto& [name, content] : filesOf(cells)) EXPECT_EQ(ReadText(name), content) << name;
  EXPECT_TRUE(StoreLeftovers().empty());
  EXPECT_TRUE(state_->ModeChanges().empty());
  auto got = SelectTable(200, 1, 17);
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(got->Value, cp1251("значение 17"));
}

TEST_F(DbCellSave, ACellListedTwiceGetsItsLastValue) {
  const std::vector<CellWrite> cells = {{7, 1, 1, 1, Bytes{1}}, {7, 1, 1, 1, Bytes{2}}};
  ASSERT_TRUE(UpsertTables(cells).has_value());
  EXPECT_EQ(ReadText("data/7_1_1.tbl"), "{\"value_type\":1,\"uint8\":2}\n");
}

// Failures the store meets without help: each leaves every cell as it was, says so, logs
// message 75 and sets the fatal mode.
TEST_F(DbCellSave, AFailedSaveChangesNoCellAndSaysSo) {
  struct Case {
    const char* name;
    std::function<void()> prepare;
    std::vector<CellWrite> cells;
    std::string error;
  };
  std::vector<CellWrite> badType = new_;
  badType.push_back({100, 1, 9, 6, Bytes{1}});
  std::vector<CellWrite> directoryCell = new_;
  directoryCell.push_back({100, 1, 7, 4, cp1251("адрес")});
  const Case cases[] = {
      {"a value of a type the store does not know", [] {}, badType,
       "bad table value type 6; ни одна ячейка не изменена"},
      // The first cells are renamed into place before the directory is met: they are put
      // back.
      {"a cell file that is a directory",
       [this] { fs::create_directories(Path("data/100_1_7.tbl/x")); }, directoryCell,
       "data/100_1_7.tbl: is a directory; ни одна ячейка не изменена"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto st = std::make_shared<testing::FakeState>();
    Reopen(st);
    ASSERT_TRUE(UpsertTables(old_).has_value());
    c.prepare();
    platform::log::Capture log;
    auto saved = UpsertTables(c.cells);
    ASSERT_FALSE(saved.has_value());
    EXPECT_THAT(Local(saved.error().Message()), EndsWith(c.error));
    EXPECT_TRUE(Logged(log, "MSGCODE: 75")) << log.Text();
    EXPECT_EQ(Current(oldFiles_), oldFiles_);
    EXPECT_TRUE(StoreLeftovers().empty()) << ::testing::PrintToString(StoreLeftovers());
    EXPECT_EQ(st->GetMode(), ModeFatal);
    EXPECT_EQ(st->GetFatalDetails(), std::vector{DetailDB});
  }
}

// Each system call of the save in turn fails, or the process dies right before it; then the
// store is opened again. Every cell is old or every cell is new, and nothing is left over.
TEST_F(DbCellSave, AFailureOrAKillAtAnySystemCallLeavesEveryCellOldOrEveryCellNew) {
  StopAtEverySystemCall({
      .prepare = [&] { ASSERT_TRUE(UpsertTables(old_).has_value()); },
      .save = [&] { return UpsertTables(new_).has_value(); },
      .now = [&] { return Current(oldFiles_); },
      .before = oldFiles_,
      .after = newFiles_,
      .failed =
          [this](const testing::FakeState& st, const platform::log::Capture& log) {
            EXPECT_TRUE(Logged(log, "MSGCODE: 75")) << log.Text();
            EXPECT_EQ(st.GetMode(), ModeFatal);
          },
  });
}

// The next start finds a save cut off after its journal was in place, with its staged files
// left by the dead process, and each call of that start fails in turn (the journal's reads,
// the listing of the folders, the removal of the leftovers too): the cells are every one old
// or every one new once the store has been opened again, and nothing is left over.
TEST_F(DbCellSave, AFailureAtAnyCallOfTheRecoveryLeavesEveryCellOldOrEveryCellNew) {
  for (int at = 1;; ++at) {
    SCOPED_TRACE(::testing::Message() << "fail at call " << at);
    ASSERT_LT(at, 200) << "the recovery never got through";
    Reopen(std::make_shared<testing::FakeState>());
    ASSERT_TRUE(UpsertTables(old_).has_value());
    // The save dies at its first rename of a cell: the journal holds it, nothing is applied.
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      testing::FaultyFileSystem dying;
      dying.Fails = [](std::string_view call, std::string_view path) {
        if (call == "rename" && path.find(".tbl.tmp-") != std::string_view::npos) ::_exit(9);
        return false;
      };
      detail::SetCellFileSystem(&dying);
      ::_exit(UpsertTables(new_) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 9);
    ASSERT_TRUE(fs::exists(Path("data/cells.journal")));

    int calls = 0;
    testing::FaultyFileSystem ops;
    ops.Fails = [&](std::string_view, std::string_view) { return ++calls == at; };
    detail::SetCellFileSystem(&ops);
    (void)Reopen(std::make_shared<testing::FakeState>());
    detail::SetCellFileSystem(nullptr);

    Reopen(std::make_shared<testing::FakeState>());
    const auto now = Current(oldFiles_);
    EXPECT_TRUE(now == oldFiles_ || now == newFiles_) << ::testing::PrintToString(now);
    EXPECT_TRUE(StoreLeftovers().empty()) << ::testing::PrintToString(StoreLeftovers());
    if (calls < at) {
      // No call failed: the recovery finished the save.
      EXPECT_EQ(now, newFiles_);
      break;
    }
  }
}

// A save may carry files of its own beside the cells (the copy of the values it replaces):
// they exist, whole, exactly when the cells are new, whatever stops the save; a cell may be
// removed within the same unit.
TEST_F(DbCellSave, ASideFileAndARemovalBelongToTheSave) {
  const std::string kSide = "backup/registration-20261215T183000Z.json";
  const std::string kSidePath = Path("data/") + kSide;
  const std::string kCopy = "{\"copy\":\"of the old cells\"}\n";
  const SideFile side{kSide, kCopy};
  // The new save also removes field 17, which the old one had written.
  std::vector<CellWrite> old = old_;
  old.push_back({100, 1, 17, 4, cp1251("cheki@old.ru")});
  std::vector<CellWrite> next = new_;
  next.push_back(
      CellWrite{.Table = 100, .Row = 1, .Field = 17, .ValueType = 4, .Value = {}, .Remove = true});
  std::map<std::string, std::string> oldFiles = filesOf(old);
  std::map<std::string, std::string> newFiles = newFiles_;
  newFiles["data/100_1_17.tbl"] = "";  // no file
  const auto now = [&] {
    std::map<std::string, std::string> out = Current(oldFiles);
    out["side"] = fs::exists(kSidePath) ? ReadText(kSidePath) : "<none>";
    return out;
  };
  auto expectOld = oldFiles, expectNew = newFiles;
  expectOld["side"] = "<none>";
  expectNew["side"] = kCopy;

  {
    SCOPED_TRACE("a save that goes through");
    ASSERT_TRUE(UpsertTables(old).has_value());
    ASSERT_TRUE(UpsertTables(next, std::span(&side, 1)).has_value());
    EXPECT_EQ(now(), expectNew);
    EXPECT_FALSE(fs::exists(Path("data/100_1_17.tbl")));
    EXPECT_TRUE(StoreLeftovers().empty());
  }
  {
    SCOPED_TRACE("a name that is no side file name");
    for (const char* name : {"../escape.json", "backup/../../x.json", "backup/.hidden.json",
                             "backup/a/b.json", "other/x.json", "backup/x.txt"}) {
      SCOPED_TRACE(name);
      const SideFile bad{name, "x"};
      auto saved = UpsertTables(old, std::span(&bad, 1));
      ASSERT_FALSE(saved.has_value());
      EXPECT_THAT(Local(saved.error().Message()),
                  HasSubstr(std::string("not a side file name: ") + name));
      EXPECT_EQ(Current(newFiles), newFiles);
    }
  }

  // Each system call of the save in turn fails, or the process dies right before it.
  StopAtEverySystemCall({
      .prepare =
          [&] {
            ASSERT_TRUE(UpsertTables(old).has_value());
            fs::remove(kSidePath);
          },
      .save = [&] { return UpsertTables(next, std::span(&side, 1)).has_value(); },
      .now = now,
      .before = expectOld,
      .after = expectNew,
      .reopened =
          [this] {
            std::error_code ec;
            for (const auto& e : fs::directory_iterator(Path("data/backup"), ec)) {
              EXPECT_EQ(e.path().filename().string(), "registration-20261215T183000Z.json");
            }
          },
  });
}

// A real process saving two registrations in turn is killed at random moments; the next
// open finds one registration whole.
TEST_F(DbCellSave, AProcessKilledAtAnyMomentLeavesOneRegistrationWhole) {
  ASSERT_TRUE(UpsertTables(old_).has_value());
  std::mt19937 rng(20261215);
  int sawOld = 0, sawNew = 0;
  for (int round = 0; round < 100; ++round) {
    SCOPED_TRACE(round);
    testing::KillAWriterAtRandom([&](int i) { (void)UpsertTables(i % 2 == 0 ? new_ : old_); }, rng,
                                 20000);
    if (HasFatalFailure()) return;

    auto st = std::make_shared<testing::FakeState>();
    Reopen(st);
    const auto now = Current(oldFiles_);
    ASSERT_TRUE(now == oldFiles_ || now == newFiles_) << ::testing::PrintToString(now);
    (now == oldFiles_ ? sawOld : sawNew)++;
    EXPECT_TRUE(StoreLeftovers().empty()) << ::testing::PrintToString(StoreLeftovers());
    EXPECT_TRUE(st->ModeChanges().empty());
  }
  EXPECT_GT(sawOld, 0);
  EXPECT_GT(sawNew, 0);
}

// A journal that cannot be trusted is never applied: it is put aside, the cells stay as they
// are and the register is told.
TEST_F(DbCellSave, AJournalThatCannotBeTrustedIsPutAsideUnapplied) {
  ASSERT_TRUE(UpsertTables(old_).has_value());
  WriteText("outside.tbl", "not to be touched");
  struct Case {
    const char* name;
    std::string journal;
    std::string error;
  };
  const Case cases[] = {
      {"not JSON", "{\"cells\":[{\"file\":", "damaged journal: not a JSON object"},
      {"a path out of the cell directory",
       R"({"cells":[{"file":"../outside.tbl","after":"7b7d0a","before":null}]})",
       "damaged journal: not a cell file: ../outside.tbl"},
      {"content that is not hex",
       R"({"cells":[{"file":"100_1_1.tbl","after":"zz","before":null}]})",
       "damaged journal: bad content of 100_1_1.tbl"},
      {"a cell without its content before", R"({"cells":[{"file":"100_1_1.tbl","after":""}]})",
       "damaged journal: a cell lacks its file or content"},
      {"a cell's content that is no cell file",
       R"({"cells":[{"file":"100_1_1.tbl","after":"6e6f7420612063656c6c","before":null}]})",
       "damaged journal: content of 100_1_1.tbl is no cell file: "},
      {"a side file that is no JSON object",
       R"({"cells":[{"file":"backup/x.json","after":"5b312c325d","before":null}]})",
       "damaged journal: content of backup/x.json is no JSON object"},
      {"nested a hundred thousand deep",
       R"({"cells":)" + std::string(100000, '[') + std::string(100000, ']') + "}",
       "damaged journal: JSON nested deeper than 128 levels"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteText("data/cells.journal", c.journal);
    auto st = std::make_shared<testing::FakeState>();
    platform::log::Capture log;
    const auto why = Reopen(st);
    EXPECT_TRUE(
        Logged(log, "MSGCODE: 75, Ошибка файловой таблицы [data/cells.journal]: " + c.error))
        << log.Text();
    EXPECT_EQ(st->GetMode(), ModeFatal);
    ASSERT_TRUE(why.has_value());
    EXPECT_THAT(Local(why->Message()), ::testing::StartsWith("data/cells.journal: " + c.error));
    EXPECT_FALSE(fs::exists(Path("data/backup/x.json")));
    EXPECT_FALSE(fs::exists(Path("data/cells.journal")));
    EXPECT_EQ(ReadText("data/cells.journal.damaged"), c.journal);
    EXPECT_EQ(Current(oldFiles_), oldFiles_);
    EXPECT_EQ(ReadText("outside.tbl"), "not to be touched");
  }
}

// A cell file of a text "x", in hex as a journal holds it, and the journal of a save of it into
// cell 100/1/9, which had no file.
const std::string kCell9Hex = "7b2276616c75655f74797065223a342c22737472696e67223a2278227d0a";
const std::string kJournalOfCell9 =
    R"({"cells":[{"file":"100_1_9.tbl","after":")" + kCell9Hex + R"(","before":null}]})" + "\n";

// A journal that can be neither finished nor taken back (its cell's name is taken by a
// directory) stays where it is, and the store says why it is unsure; a store recovered whole,
// or never cut off, says nothing.
TEST_F(DbCellSave, AJournalThatCanBeNeitherFinishedNorTakenBackIsReported) {
  ASSERT_TRUE(UpsertTables(old_).has_value());
  EXPECT_FALSE(Reopen(std::make_shared<testing::FakeState>()).has_value());

  fs::create_directories(Path("data/100_1_9.tbl/in-the-way"));
  const std::string journal = kJournalOfCell9;
  WriteText("data/cells.journal", journal);
  EXPECT_THAT(ReopenUnsure(), ::testing::StartsWith("data/cells.journal: data/100_1_9.tbl: "));
  EXPECT_EQ(ReadText("data/cells.journal"), journal);

  // Once the way is clear the next start finishes the save and is sure again.
  fs::remove_all(Path("data/100_1_9.tbl"));
  EXPECT_FALSE(Reopen(std::make_shared<testing::FakeState>()).has_value());
  EXPECT_FALSE(fs::exists(Path("data/cells.journal")));
  EXPECT_EQ(ReadText("data/100_1_9.tbl"), "{\"value_type\":4,\"string\":\"x\"}\n");
}

// A journal that is a link, no plain file or larger than any save writes is put aside without
// being read (a link is renamed itself; what it points to is neither read nor changed).
TEST_F(DbCellSave, AJournalThatIsNoPlainFileOrTooLargeIsPutAsideUnread) {
  ASSERT_TRUE(UpsertTables(old_).has_value());
  const std::string good = kJournalOfCell9;
  struct Case {
    const char* name;
    std::function<void()> plant;
    std::string error;
  };
  const Case cases[] = {
      {"a link to a good journal",
       [&] {
         WriteText("elsewhere.journal", good);
         fs::create_symlink(Path("elsewhere.journal"), Path("data/cells.journal"));
       },
       "damaged journal: a symbolic link"},
      {"a folder", [this] { fs::create_directories(Path("data/cells.journal/x")); },
       "damaged journal: not a plain file"},
      {"a FIFO", [this] { ASSERT_EQ(::mkfifo(Path("data/cells.journal").c_str(), 0600), 0); },
       "damaged journal: not a plain file"},
      {"150 MB",
       [this] {
         std::ofstream big(Path("data/cells.journal"), std::ios::binary);
         big.seekp((150 << 20) - 1);
         big.put('}');
       },
       "damaged journal: 157286400 bytes, more than any save writes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(Path("data/cells.journal.damaged"));
    c.plant();
    EXPECT_EQ(ReopenUnsure(), "data/cells.journal: " + c.error);
    EXPECT_FALSE(fs::exists(fs::symlink_status(Path("data/cells.journal"))));
    EXPECT_TRUE(fs::exists(fs::symlink_status(Path("data/cells.journal.damaged"))));
    EXPECT_FALSE(fs::exists(Path("data/100_1_9.tbl")));
    EXPECT_EQ(Current(oldFiles_), oldFiles_);
  }
  EXPECT_EQ(ReadText("elsewhere.journal"), good);
}

// A journal whose side files' folder is a link is not applied: nothing is written through the
// link, and the journal stays for a start after the folder is put right.
TEST_F(DbCellSave, RecoveryNeverWritesThroughALinkedBackupFolder) {
  ASSERT_TRUE(UpsertTables(old_).has_value());
  fs::create_directories(Path("outside"));
  fs::remove_all(Path("data/backup"));
  fs::create_symlink(Path("outside"), Path("data/backup"));
  const std::string journal =
      R"({"cells":[{"file":"100_1_9.tbl","after":")" + kCell9Hex +
      R"(","before":null},)"
      R"({"file":"backup/registration-x.json","after":"7b2261223a317d","before":null}]})"
      "\n";
  WriteText("data/cells.journal", journal);
  EXPECT_THAT(ReopenUnsure(), HasSubstr("data/backup is not a folder of the cell directory"));
  EXPECT_TRUE(fs::is_empty(Path("outside")));
  EXPECT_FALSE(fs::exists(Path("data/100_1_9.tbl")));
  EXPECT_EQ(ReadText("data/cells.journal"), journal);

  fs::remove(Path("data/backup"));
  EXPECT_FALSE(Reopen(std::make_shared<testing::FakeState>()).has_value());
  EXPECT_EQ(ReadText("data/backup/registration-x.json"), "{\"a\":1}");
  EXPECT_TRUE(fs::exists(Path("data/100_1_9.tbl")));
}

TEST_F(DbCellSave, OneRunAtATimeHoldsTheDataDirectory) {
  auto first = LockDataDirectory(kData);
  ASSERT_TRUE(first.has_value()) << Local(first.error().Message());
  EXPECT_EQ(ReadText("data/.lock"), fmt::format("{:>10}\n", ::getpid()));

  auto second = LockDataDirectory(kData);
  ASSERT_FALSE(second.has_value());
  EXPECT_EQ(Local(second.error().Message()),
            fmt::format("данные в каталоге data заняты другим запуском (pid {})", ::getpid()));

  *first = DataLock();  // released, as when the holder ends
  auto third = LockDataDirectory(kData);
  EXPECT_TRUE(third.has_value());
}

// A refused run names the holder only when the file names a live process: a holder that has
// not yet written its id leaves the last holder's (gone) or nothing, and that is "unknown".
TEST_F(DbCellSave, ARefusedRunNeverNamesADeadHolder) {
  // A process id above the kernel's largest one names no process.
  std::ifstream maxFile("/proc/sys/kernel/pid_max");
  long long pidMax = 0;
  ASSERT_TRUE(maxFile >> pidMax);
  const std::pair<std::string, std::string> cases[] = {
      {fmt::format("{}\n", pidMax + 1), "pid неизвестен"},
      {"", "pid неизвестен"},
      {"not a pid\n", "pid неизвестен"},
      {fmt::format("{:>10}\n", ::getpid()), fmt::format("pid {}", ::getpid())},
  };
  for (const auto& [content, named] : cases) {
    SCOPED_TRACE(content);
    WriteText("data/.lock", content);
    // The holder: a lock on another open file description of the same file.
    platform::File holder(::open(Path("data/.lock").c_str(), O_RDWR | O_CLOEXEC));
    ASSERT_GE(holder.fd(), 0);
    ASSERT_EQ(::flock(holder.fd(), LOCK_EX | LOCK_NB), 0);
    auto refused = LockDataDirectory(kData);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(Local(refused.error().Message()),
              "данные в каталоге data заняты другим запуском (" + named + ")");
    EXPECT_EQ(ReadText("data/.lock"), content);  // the refused run writes nothing
  }
}

// Each call of taking the lock that fails is named with the lock file, and leaves no lock
// behind: the next run takes it.
TEST_F(DbCellSave, EveryFailedCallOfTakingTheLockIsNamedAndHoldsNothing) {
  const std::pair<std::string_view, std::string> cases[] = {
      {"open", "open data/.lock: input/output error"},
      {"flock", "lock data/.lock: input/output error"},
      {"pwrite", "write data/.lock: input/output error"},
      {"ftruncate", "write data/.lock: input/output error"},
  };
  for (const auto& [call, text] : cases) {
    SCOPED_TRACE(call);
    testing::FaultyFileSystem broken;
    broken.Fails = [call = call](std::string_view c, std::string_view) { return c == call; };
    detail::SetCellFileSystem(&broken);
    auto lock = LockDataDirectory(kData);
    detail::SetCellFileSystem(nullptr);
    ASSERT_FALSE(lock.has_value());
    EXPECT_EQ(Local(lock.error().Message()), text);
    EXPECT_TRUE(LockDataDirectory(kData).has_value());
  }
}

// A lock taken by another program reads its holder through the store's file system too: a
// holder whose id cannot be read is unknown, never a wrong one.
TEST_F(DbCellSave, AHolderWhoseIdCannotBeReadIsUnknown) {
  auto first = LockDataDirectory(kData);
  ASSERT_TRUE(first.has_value());
  testing::FaultyFileSystem broken;
  broken.Fails = [](std::string_view c, std::string_view) { return c == "pread"; };
  detail::SetCellFileSystem(&broken);
  auto second = LockDataDirectory(kData);
  detail::SetCellFileSystem(nullptr);
  ASSERT_FALSE(second.has_value());
  EXPECT_EQ(Local(second.error().Message()),
            "данные в каталоге data заняты другим запуском (pid неизвестен)");
}

TEST_F(DbCellSave, ALockFileThatIsALinkIsRefused) {
  WriteText("elsewhere", "");
  fs::create_symlink(Path("elsewhere"), Path("data/.lock"));
  auto lock = LockDataDirectory(kData);
  ASSERT_FALSE(lock.has_value());
  EXPECT_THAT(Local(lock.error().Message()), HasSubstr("open data/.lock: "));
  EXPECT_EQ(ReadText("elsewhere"), "");
}

}  // namespace
}  // namespace db
