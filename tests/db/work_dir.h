#pragma once
// A fresh temporary folder of one test, umask 022; removed afterwards. The process's working
// directory is not changed: the test names its files through Path (the cell files live in the
// data folder, "data" below the test's folder), and Local gives a text that names them as the
// run in the test's folder would ("data/7_1_1.tbl").

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <string_view>

#include "platform/log.h"

namespace db::testing {

class WorkDirTest : public ::testing::Test {
 protected:
  void SetUp() override { oldMask_ = ::umask(022); }
  void TearDown() override {
    ::umask(oldMask_);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  // `name` within the test's folder (an absolute name as it is).
  std::string Path(std::string_view name) const {
    if (name.starts_with('/')) return std::string(name);
    return dir_ + "/" + std::string(name);
  }
  // `text` with the test's folder left out of every name in it.
  std::string Local(std::string text) const {
    const std::string prefix = dir_ + "/";
    for (auto at = text.find(prefix); at != std::string::npos; at = text.find(prefix, at)) {
      text.erase(at, prefix.size());
    }
    return text;
  }
  // Whether the captured log holds `text`, names as Local gives them.
  bool Logged(const platform::log::Capture& log, std::string_view text) const {
    return Local(log.Text()).contains(text);
  }

  std::string ReadText(const std::string& name) const {
    std::ifstream in(Path(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  void WriteText(const std::string& name, const std::string& content) const {
    std::ofstream out(Path(name), std::ios::binary | std::ios::trunc);
    out << content;
  }

  // The names in the cell directory ("data").
  std::set<std::string> CellDirectory() const {
    std::set<std::string> out;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(Path("data"), ec)) {
      out.insert(e.path().filename().string());
    }
    return out;
  }
  // What a finished write of the cell store leaves none of: temporary files and the journal.
  std::set<std::string> StoreLeftovers() const {
    std::set<std::string> out;
    for (const auto& name : CellDirectory()) {
      if (name.find(".tmp-") != std::string::npos || name.ends_with(".tbl.1") ||
          name.starts_with("cells.journal")) {
        out.insert(name);
      }
    }
    return out;
  }

  static std::string MakeFolder() {
    char tmpl[] = "/tmp/db_test_XXXXXX";
    if (::mkdtemp(tmpl) == nullptr) ADD_FAILURE() << "mkdtemp failed";
    return tmpl;
  }

  const std::string dir_ = MakeFolder();
  // The data folder and the two databases in it, as the run names them by default.
  const std::string kData = Path("data");
  const std::string kDoc = Path("data/KXdoc.db");
  const std::string kTable = Path("data/KXtable.db");
  mode_t oldMask_ = 0;
};

}  // namespace db::testing
