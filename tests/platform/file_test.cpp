// Replacing a file atomically, also when the name is a symbolic link: a board with a read-only
// root keeps its settings on a persistent partition and links them into the working directory.
#include "platform/file.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

namespace {

namespace fs = std::filesystem;

// Gives each test a directory of its own, named after the process and the test so that parallel
// runs don't collide. Its persist folder plays the partition that links point into; the tests call
// WriteFileAtomic and then look at the names, types and contents left behind.
class WriteFileAtomicTest : public testing::Test {
 protected:
  void SetUp() override {
    dir_ =
        fs::temp_directory_path() / ("kx_file_test_" + std::to_string(::getpid()) + "_" +
                                     testing::UnitTest::GetInstance()->current_test_info()->name());
    // A run that ended before TearDown may have left a directory of the same name.
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "persist");
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Follows links, and gives an empty text when the file can't be opened, so a missing file fails
  // the comparison with "new".
  static std::string read(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  // Every entry of a directory but the ones named: no temporary file is left behind.
  static std::vector<std::string> entries(const fs::path& d) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(d)) out.push_back(e.path().filename().string());
    // A directory is listed in no fixed order; sorting makes lists comparable.
    std::sort(out.begin(), out.end());
    return out;
  }

  fs::path dir_;
};

TEST_F(WriteFileAtomicTest, APlainFileIsReplaced) {
  const auto file = dir_ / "serial_number.json";
  // The temporary stream closes at the end of the statement, so the old data is in the file before
  // the call.
  std::ofstream(file) << "old";
  ASSERT_TRUE(platform::WriteFileAtomic(file.string(), "new", 0644).has_value());
  EXPECT_EQ(read(file), "new");
  EXPECT_FALSE(fs::is_symlink(file));
}

TEST_F(WriteFileAtomicTest, ALinkStaysALinkAndItsTargetIsReplaced) {
  struct Case {
    const char* name;
    std::function<void(const fs::path& dir)> make;  // makes dir/serial_number.json a link
    fs::path target;                                // where the data must end up
  };
  const Case cases[] = {
      {"relative link",
       [](const fs::path& d) { fs::create_symlink("persist/sn.json", d / "serial_number.json"); },
       "persist/sn.json"},
      {"absolute link",
       [](const fs::path& d) {
         fs::create_symlink(d / "persist/sn.json", d / "serial_number.json");
       },
       "persist/sn.json"},
      {"chain of two links",
       [](const fs::path& d) {
         fs::create_symlink("sn.json", d / "persist/link.json");
         fs::create_symlink("persist/link.json", d / "serial_number.json");
       },
       "persist/sn.json"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "persist");
    c.make(dir_);
    for (bool targetExists : {true, false}) {
      SCOPED_TRACE(targetExists ? "target exists" : "dangling link");
      fs::remove(dir_ / c.target);
      if (targetExists) std::ofstream(dir_ / c.target) << "old";
      ASSERT_TRUE(platform::WriteFileAtomic((dir_ / "serial_number.json").string(), "new", 0644)
                      .has_value());
      EXPECT_TRUE(fs::is_symlink(dir_ / "serial_number.json"));
      EXPECT_EQ(read(dir_ / c.target), "new");
      EXPECT_EQ(read(dir_ / "serial_number.json"), "new");
      struct stat st{};
      ASSERT_EQ(::stat((dir_ / c.target).c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 07777, 0644u);
    }
    auto persisted = entries(dir_ / "persist");
    for (const auto& e : persisted) EXPECT_EQ(e.find(".json."), std::string::npos) << e;
  }
}

// Each link names the other, so following them never reaches a file. The call must give up with an
// error and leave both links as they were.
TEST_F(WriteFileAtomicTest, ALinkLoopFailsAndChangesNothing) {
  fs::create_symlink("b", dir_ / "a");
  fs::create_symlink("a", dir_ / "b");
  auto st = platform::WriteFileAtomic((dir_ / "a").string(), "new", 0644);
  ASSERT_FALSE(st.has_value());
  EXPECT_NE(st.error().Message().find("too many levels of symbolic links"), std::string::npos)
      << st.error().Message();
  EXPECT_EQ(entries(dir_), (std::vector<std::string>{"a", "b", "persist"}));
}

// What is not a regular file is never replaced by one, named directly or through a link: the
// name still is what it was and no temporary file is left beside it.
TEST_F(WriteFileAtomicTest, WhatIsNoRegularFileIsRefused) {
  ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0600), 0);
  fs::create_directory(dir_ / "folder");
  fs::create_symlink("fifo", dir_ / "link-to-fifo");
  const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(sock, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string sockPath = (dir_ / "sock").string();
  // sun_path is a short fixed array. The strict comparison leaves room for the closing zero, which
  // addr{} has already set.
  ASSERT_LT(sockPath.size(), sizeof(addr.sun_path));
  std::copy(sockPath.begin(), sockPath.end(), addr.sun_path);
  // Binding creates the socket's name in the directory, and closing the descriptor doesn't remove
  // it.
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
  ::close(sock);

  const std::pair<const char*, fs::file_type> cases[] = {
      {"fifo", fs::file_type::fifo},
      {"link-to-fifo", fs::file_type::fifo},
      {"folder", fs::file_type::directory},
      {"sock", fs::file_type::socket},
  };
  const auto before = entries(dir_);
  for (const auto& [name, type] : cases) {
    SCOPED_TRACE(name);
    auto st = platform::WriteFileAtomic((dir_ / name).string(), "new", 0644);
    ASSERT_FALSE(st.has_value());
    EXPECT_NE(st.error().Message().find(": not a regular file"), std::string::npos)
        << st.error().Message();
    // status() follows links, so link-to-fifo reports the type of its target.
    EXPECT_EQ(fs::status(dir_ / name).type(), type);
  }
  EXPECT_EQ(entries(dir_), before);
}

}  // namespace

// Each call of a replacement failing in turn, through the file system it is given: the file
// holds the old content or, once the rename is through, the new; no temporary file is left;
// the error names the failing call, except a directory that cannot be flushed, which is no
// failure of the write.
TEST_F(WriteFileAtomicTest, EachFailingCallKeepsTheOldFileOrGivesTheNew) {
  struct FailingAt : platform::FileSystemWrapper {
    int calls = 0, at = 0;
    std::vector<std::string> names;
    bool fails(const char* name) {
      names.push_back(name);
      if (++calls != at) return false;
      errno = EIO;
      return true;
    }
    int Open(const char* p, int f, mode_t m) override {
      return fails("open") ? -1 : FileSystemWrapper::Open(p, f, m);
    }
    ssize_t Write(int fd, const void* d, std::size_t n) override {
      return fails("write") ? -1 : FileSystemWrapper::Write(fd, d, n);
    }
    int Fsync(int fd) override { return fails("fsync") ? -1 : FileSystemWrapper::Fsync(fd); }
    int Fchmod(int fd, mode_t m) override {
      return fails("chmod") ? -1 : FileSystemWrapper::Fchmod(fd, m);
    }
    int Rename(const char* a, const char* b) override {
      return fails("rename") ? -1 : FileSystemWrapper::Rename(a, b);
    }
    int Stat(const char* p, struct stat* st) override {
      return fails("stat") ? -1 : FileSystemWrapper::Stat(p, st);
    }
    int Lstat(const char* p, struct stat* st) override {
      return fails("lstat") ? -1 : FileSystemWrapper::Lstat(p, st);
    }
  };
  const auto file = dir_ / "persist" / "serial_number.json";
  // The calls in order and what a failure of each gives ("" when the write is done all the
  // same). A failed lstat or stat reads as no link and no other file there.
  const std::vector<std::pair<std::string, std::string>> calls = {
      {"lstat", ""},         {"stat", ""},        {"open", "open "},
      {"chmod", "chmod "},   {"write", "write "}, {"fsync", "sync "},
      {"rename", "rename "}, {"open", ""},        {"fsync", ""},
  };
  for (int at = 1;; ++at) {
    SCOPED_TRACE(at);
    std::ofstream(file) << "old";
    FailingAt fs;
    fs.at = at;
    auto st = platform::WriteFileAtomic(file.string(), "new", 0640, fs);
    EXPECT_EQ(entries(dir_ / "persist"), std::vector<std::string>{"serial_number.json"});
    if (at > static_cast<int>(calls.size())) {
      ASSERT_TRUE(st.has_value()) << st.error().Message();
      std::vector<std::string> names;
      for (const auto& c : calls) names.push_back(c.first);
      EXPECT_EQ(fs.names, names);
      EXPECT_EQ(read(file), "new");
      EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, static_cast<fs::perms>(0640));
      break;
    }
    const auto& [call, error] = calls[at - 1];
    if (error.empty()) {
      EXPECT_TRUE(st.has_value()) << call;
      EXPECT_EQ(read(file), "new");
    } else {
      ASSERT_FALSE(st.has_value()) << call;
      EXPECT_TRUE(st.error().Message().starts_with(error + file.string() + ".tmp-"))
          << st.error().Message();
      EXPECT_TRUE(st.error().Message().ends_with(": input/output error")) << st.error().Message();
      EXPECT_EQ(read(file), "old");
    }
  }
}
