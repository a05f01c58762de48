// The run's own settings in hardware.json, and the console the run writes through.
#include "utils/restore_registration/run.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "scripted_console.h"

namespace utils::restore_registration {
namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;

// A temporary folder of the test's own.
class InTempDir : public testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "run_test_XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

// The names in a folder.
std::set<std::string> namesIn(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

TEST_F(InTempDir, RunSettingsComeFromHardwareJsonOverTheDefaults) {
  struct Case {
    const char* file;  // nullptr: no hardware.json
    int statusTimeout, statusAttempts, expirationTimeout;
    int archiveTimeout = 10;
  };
  const Case cases[] = {
      {nullptr, 10, 3, 10},
      {R"({"FN": {"Timeout": 5}})", 10, 3, 10},
      {R"({"RestoreRegistration": {"StatusTimeout": 1}})", 1, 3, 10},
      {R"({"restoreregistration": {"statustimeout": 2, "StatusAttempts": 5, "ExpirationTimeout": 30}})",
       2, 5, 30},
      {R"({"RestoreRegistration": {"StatusTimeout": "1", "StatusAttempts": 4}})", 10, 4, 10},
      {R"({"RestoreRegistration": {"StatusAttempts": 0, "StatusTimeout": 1}})", 10, 3, 10},
      {R"({"RestoreRegistration": {"StatusTimeout": -5}})", 10, 3, 10},
      {"not json", 10, 3, 10},
      {R"({"RestoreRegistration": {"ArchiveTimeout": 25}})", 10, 3, 10, 25},
      {R"({"RestoreRegistration": {"ArchiveTimeout": 0, "StatusTimeout": 1}})", 10, 3, 10, 10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file ? c.file : "no file");
    fs::remove(dir_ / "hardware.json");
    if (c.file) std::ofstream(dir_ / "hardware.json") << c.file;
    RunSettings s = ReadRunSettings(dir_);
    EXPECT_EQ(s.StatusTimeout, c.statusTimeout);
    EXPECT_EQ(s.StatusAttempts, c.statusAttempts);
    EXPECT_EQ(s.ExpirationTimeout, c.expirationTimeout);
    EXPECT_EQ(s.ArchiveTimeout, c.archiveTimeout);
  }
}

// Nothing is made in the working directory, nor where the options point.
TEST_F(InTempDir, OptionErrorsGoToTheConsolesErrorStreamAndTouchNothing) {
  const std::string table = (dir_ / "data" / "t.db").string();
  const auto before = namesIn(fs::current_path());
  for (std::vector<std::string> args :
       {std::vector<std::string>{"rr", "-table-db", table, "-h"},
        std::vector<std::string>{"rr", "-table-db", table, "-bogus"}}) {
    ScriptedConsole console;
    EXPECT_EQ(restore_registration::Run(args, console), kExitFailure);
    EXPECT_THAT(console.err, HasSubstr("-doc-db"));
    EXPECT_THAT(console.err, HasSubstr("DB for tables and registers file name"));
    EXPECT_EQ(console.out, "");
    EXPECT_TRUE(fs::is_empty(dir_));
    EXPECT_EQ(namesIn(fs::current_path()), before);
  }
}

}  // namespace
}  // namespace utils::restore_registration
