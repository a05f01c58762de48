#pragma once
// A register started in a fresh working directory: both databases in "data" (the cell
// directory) and a device state whose mode changes the tests read.

#include <memory>
#include <regex>
#include <string>

#include "db/db.h"
#include "fake_state.h"
#include "work_dir.h"

namespace db::testing {

// `text` with the process id and sequence number of every temporary file name dropped
// ("data/1_1_1.tbl.tmp-4242-7" becomes "data/1_1_1.tbl.tmp"), for texts that name them.
inline std::string WithoutTempIds(std::string text) {
  static const std::regex id(R"(\.tmp-[0-9]+-[0-9]+)");
  return std::regex_replace(text, id, ".tmp");
}

class CellStoreTest : public WorkDirTest {
 protected:
  static constexpr const char* kDoc = "data/KXdoc.db";
  static constexpr const char* kTable = "data/KXtable.db";

  void SetUp() override {
    WorkDirTest::SetUp();
    Init(kDoc, kTable, state_, false);
    ASSERT_TRUE(state_->ModeChanges().empty());
  }

  std::shared_ptr<FakeState> state_ = std::make_shared<FakeState>();
};

}  // namespace db::testing
