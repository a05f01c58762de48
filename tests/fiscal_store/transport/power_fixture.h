/*
 * Points the process-wide power settings at a scratch file for each test and replaces the sleep,
 * so a power-cycle runs without waiting and leaves a trace of its pauses and line states.
 */
#pragma once
// A power line in a temporary file whose content is sampled at every pause of a power-cycle.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fiscal_store/transport/power.h"

namespace fiscal_store::transport {

class PowerLineTest : public testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep runs side by side out of each other's directory.
    dir_ = std::filesystem::temp_directory_path() /
           ("kx-power-" + std::to_string(::getpid()) + "-" +
            testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
    file_ = dir_ / "data";
    useFile(file_.string());
  }
  void TearDown() override {
    // The sleep callback captures this, so the settings must be dropped before the fixture goes
    // away.
    SetPowerSettings({});
    std::filesystem::remove_all(dir_);
  }

  void useFile(const std::string& path) {
    PowerSettings s;
    s.controlFile = path;
    s.sleep = [this, path](std::chrono::milliseconds d) {
      pauses_.push_back(d);
      seenAtPause_.push_back(content(path));
    };
    SetPowerSettings(s);
  }

  static std::string content(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  std::filesystem::path dir_, file_;
  std::vector<std::chrono::milliseconds> pauses_;
  std::vector<std::string> seenAtPause_;
};

}  // namespace fiscal_store::transport
