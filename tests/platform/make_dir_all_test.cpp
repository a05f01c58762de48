#include "platform/make_dir_all.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace platform {
namespace {

namespace fs = std::filesystem;

// A fresh temporary folder of the test, with umask 022; the working directory is not changed.
class MakeDirAllTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/make_dir_all_XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    oldMask_ = ::umask(022);
  }
  void TearDown() override {
    ::umask(oldMask_);
    fs::remove_all(dir_);
  }

  // `name` within the test's folder.
  std::string P(std::string_view name) const { return (dir_ / name).string(); }

  fs::path dir_;
  mode_t oldMask_ = 0;
};

TEST_F(MakeDirAllTest, CreatesTheMissingDirectoryOfAFile) {
  ASSERT_FALSE(fs::exists(P("data")));
  ASSERT_TRUE(MakeDirAll(P("data/KXtable.db")).has_value());
  ASSERT_TRUE(fs::is_directory(P("data")));
  EXPECT_EQ(fs::status(P("data")).permissions() & fs::perms::all, static_cast<fs::perms>(0755));
  // A second call finds it there.
  EXPECT_TRUE(MakeDirAll(P("data/KXdoc.db")).has_value());
  EXPECT_FALSE(fs::exists(P("data/KXtable.db")));
}

TEST_F(MakeDirAllTest, CreatesEveryMissingParentOfACleanedPath) {
  ASSERT_TRUE(MakeDirAll((dir_ / "a//b/./x/../c/file.db").string()).has_value());
  EXPECT_TRUE(fs::is_directory(dir_ / "a/b/c"));
  EXPECT_FALSE(fs::exists(dir_ / "a/b/x"));
  ASSERT_TRUE(MakeDirAll(P("d/e/")).has_value());
  EXPECT_TRUE(fs::is_directory(P("d/e")));
}

// A bare file name lives in the working directory, which exists: nothing is made anywhere.
TEST_F(MakeDirAllTest, BareFileNameNeedsOnlyTheCurrentDirectory) {
  EXPECT_TRUE(MakeDirAll("KXtable.db").has_value());
  EXPECT_FALSE(fs::exists("KXtable.db"));
  EXPECT_TRUE(fs::is_empty(dir_));
}

TEST_F(MakeDirAllTest, PlainFileOfTheDirectoryNameCountsAsExisting) {
  std::ofstream(P("plain")) << "x";
  EXPECT_TRUE(MakeDirAll(P("plain/KXtable.db")).has_value());
  auto deeper = MakeDirAll(P("plain/sub/KXtable.db"));
  ASSERT_FALSE(deeper.has_value());
  EXPECT_EQ(deeper.error().Message(), "stat " + P("plain/sub") + ": not a directory");
}

}  // namespace
}  // namespace platform
