#pragma once
// The settings tables over the real cell store in a fresh folder of their own: both databases
// in "data", the tables emptied (the package keeps its maps for the life of the process,
// tables::ResetForTests) and the configuration back at its defaults.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "config/config.h"
#include "db/cell_store_fixture.h"
#include "db/detail.h"
#include "db/faulty_file_system.h"
#include "db/sql_helpers.h"
#include "platform/codepage.h"
#include "tables/detail.h"
#include "tables/tables.h"

namespace tables::testing {

using Bytes = std::vector<std::uint8_t>;
using kxtypes::tables::TableAddr;
using kxtypes::tables::ValueType;

inline Bytes cp1251(const std::string& utf8) { return platform::EncodeWindows1251(utf8); }

class TablesTest : public db::testing::CellStoreTest {
 protected:
  void SetUp() override {
    db::testing::CellStoreTest::SetUp();
    ResetForTests();
    config::Hardware = {};
    config::SerialNumber = {};
    config::SuperAdmin = {};
  }
  void TearDown() override {
    db::detail::SetCellFileSystem(nullptr);
    db::testing::CellStoreTest::TearDown();
  }

  // The names in the cell directory other than the databases.
  std::vector<std::string> CellFiles() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(Path("data"))) {
      std::string name = e.path().filename().string();
      if (!name.starts_with("KX")) names.push_back(name);
    }
    return names;
  }

  void InsertLegacy(const std::string& values) {
    auto table = db::testing::OpenFile(kTable);
    db::testing::Exec(table, "INSERT INTO \"table\" VALUES " + values);
  }

  tableGetterSetter tables_;
};

}  // namespace tables::testing
