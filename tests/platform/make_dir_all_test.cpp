/*
 * Checks that MakeDirAll, given the path of a file, creates the directories above it and leaves
 * the file itself uncreated. The fixture gives each test an empty directory to run in, so relative
 * paths can be used freely.
 */
#include "platform/make_dir_all.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace platform {
namespace {

namespace fs = std::filesystem;

// A fresh temporary directory, made the current directory for the test, with umask 022.
class MakeDirAllTest : public ::testing::Test {
 protected:
  void SetUp() override {
    oldCwd_ = fs::current_path();
    char tmpl[] = "/tmp/make_dir_all_XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    fs::current_path(dir_);
    oldMask_ = ::umask(022);
  }
  void TearDown() override {
    ::umask(oldMask_);
    // The process must leave the directory before it is removed, or later tests would start in a
    // path that no longer exists.
    fs::current_path(oldCwd_);
    fs::remove_all(dir_);
  }

  fs::path oldCwd_;
  fs::path dir_;
  mode_t oldMask_ = 0;
};

TEST_F(MakeDirAllTest, CreatesTheMissingDirectoryOfAFile) {
  ASSERT_FALSE(fs::exists("data"));
  ASSERT_TRUE(MakeDirAll("data/KXtable.db").has_value());
  ASSERT_TRUE(fs::is_directory("data"));
  EXPECT_EQ(fs::status("data").permissions() & fs::perms::all, static_cast<fs::perms>(0755));
  // A second call finds it there.
  EXPECT_TRUE(MakeDirAll("data/KXdoc.db").has_value());
  EXPECT_FALSE(fs::exists("data/KXtable.db"));
}

TEST_F(MakeDirAllTest, CreatesEveryMissingParentOfACleanedPath) {
  // Once the path is cleaned, x/.. cancels out and a/b/c remains, so x is not made. The closing
  // slash of d/e/ makes e itself a directory to create.
  ASSERT_TRUE(MakeDirAll((dir_ / "a//b/./x/../c/file.db").string()).has_value());
  EXPECT_TRUE(fs::is_directory(dir_ / "a/b/c"));
  EXPECT_FALSE(fs::exists(dir_ / "a/b/x"));
  ASSERT_TRUE(MakeDirAll("d/e/").has_value());
  EXPECT_TRUE(fs::is_directory("d/e"));
}

TEST_F(MakeDirAllTest, BareFileNameNeedsOnlyTheCurrentDirectory) {
  EXPECT_TRUE(MakeDirAll("KXtable.db").has_value());
  EXPECT_TRUE(fs::is_empty(dir_));
}

TEST_F(MakeDirAllTest, PlainFileOfTheDirectoryNameCountsAsExisting) {
  std::ofstream("plain") << "x";
  // A plain file satisfies the check for plain itself; one level deeper it fails as a parent.
  EXPECT_TRUE(MakeDirAll("plain/KXtable.db").has_value());
  auto deeper = MakeDirAll("plain/sub/KXtable.db");
  ASSERT_FALSE(deeper.has_value());
  EXPECT_EQ(deeper.error().Message(), "stat plain/sub: not a directory");
}

}  // namespace
}  // namespace platform
