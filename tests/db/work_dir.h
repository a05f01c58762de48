#pragma once
// A fresh temporary directory made the working directory of one test (the cell files live in
// "data" below the working directory), umask 022; removed afterwards.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

namespace db::testing {

class WorkDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    oldCwd_ = std::filesystem::current_path();
    char tmpl[] = "/tmp/db_test_XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    std::filesystem::current_path(dir_);
    oldMask_ = ::umask(022);
  }
  void TearDown() override {
    ::umask(oldMask_);
    std::filesystem::current_path(oldCwd_);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  static std::string ReadText(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  static void WriteText(const std::string& name, const std::string& content) {
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out << content;
  }

  // The names in the cell directory ("data").
  static std::set<std::string> CellDirectory() {
    std::set<std::string> out;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator("data", ec)) {
      out.insert(e.path().filename().string());
    }
    return out;
  }
  // What a finished write of the cell store leaves none of: temporary files and the journal.
  static std::set<std::string> StoreLeftovers() {
    std::set<std::string> out;
    for (const auto& name : CellDirectory()) {
      if (name.find(".tmp-") != std::string::npos || name.ends_with(".tbl.1") ||
          name.starts_with("cells.journal")) {
        out.insert(name);
      }
    }
    return out;
  }

  std::filesystem::path oldCwd_;
  std::filesystem::path dir_;
  mode_t oldMask_ = 0;
};

}  // namespace db::testing
