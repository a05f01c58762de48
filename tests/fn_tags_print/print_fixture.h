#pragma once
// The shipped dictionary with a registration state and a settings reader the tests control,
// and short ways to build tags.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "fn/tags/tags.h"
#include "kxtypes/fixed/money.h"
#include "kxtypes/fixed/quantity.h"
#include "kxtypes/tables/tables.h"
#include "platform/decimal.h"
#include "state/state.h"

namespace fn::tags::testing {

// Settings cells as texts; every other reading fails.
class FakeTables final : public kxtypes::tables::Getters {
 public:
  std::map<std::tuple<int, int, int>, std::string> texts;
  std::set<std::tuple<int, int, int>> bools;  // the cells that read true

  bool GetBool(kxtypes::tables::TableAddr ta) const override {
    return bools.contains({ta.TableNo, ta.RowNo, ta.FieldNo});
  }
  platform::Result<kxtypes::tables::ValueType> GetCellType(
      kxtypes::tables::TableAddr) const override {
    return platform::Fail("no cell");
  }
  platform::Result<std::string> GetString(kxtypes::tables::TableAddr ta) const override {
    auto it = texts.find({ta.TableNo, ta.RowNo, ta.FieldNo});
    if (it == texts.end()) return platform::Fail("no cell");
    return it->second;
  }
  kxtypes::tables::TableAddresses GetTableAddresses(kxtypes::tables::TableAddr) const override {
    return {};
  }
  platform::Result<kxtypes::tables::TableData> GetTableData(
      kxtypes::tables::TableAddr, kxtypes::tables::ValueType) const override {
    return platform::Fail("no cell");
  }
  platform::Result<platform::OffsetTime> GetTime(kxtypes::tables::TableAddr) const override {
    return platform::Fail("no cell");
  }
  platform::Result<std::uint16_t> GetUint16(kxtypes::tables::TableAddr) const override {
    return platform::Fail("no cell");
  }
  platform::Result<std::uint32_t> GetUint32(kxtypes::tables::TableAddr) const override {
    return platform::Fail("no cell");
  }
  platform::Result<std::uint8_t> GetUint8(kxtypes::tables::TableAddr) const override {
    return platform::Fail("no cell");
  }
  void RegisterGetDelegate(kxtypes::tables::TableAddr, kxtypes::tables::GetFunc) const override {}
  void RegisterSetDelegate(kxtypes::tables::TableAddr, kxtypes::tables::SetFunc) const override {}
};

inline std::shared_ptr<FakeTables>& fakeTables() {
  static auto tables = std::make_shared<FakeTables>();
  return tables;
}

// Sets the work mode of the registration parameters in force.
inline void setWorkMode(std::uint8_t mode) {
  auto params = ::state::Accessor()->GetRegistrationParameters(0);
  params.WorkMode = kxtypes::regparm::WorkMode(mode);
  ::state::Accessor()->SetRegistrationParameters(params, 0);
}

// Loads the shipped dictionary with the fake settings and the process's state; `dumpDocs` as
// given.
inline void loadDictionary(bool dumpDocs = false) {
  Init("3.5.66", dumpDocs, ::state::Accessor(), common::kV1_05, fakeTables());
}

// Each test starts with no settings cell set and work mode 0, whatever the tests before it
// stored.
class Printing : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { loadDictionary(); }
  void SetUp() override {
    fakeTables()->texts.clear();
    fakeTables()->bools.clear();
    setWorkMode(0);
  }
};

inline TimePoint at(int y, unsigned mo, unsigned d, int h = 0, int mi = 0, int s = 0) {
  using namespace std::chrono;
  return sys_days{year{y} / month{mo} / day{d}} + hours{h} + minutes{mi} + seconds{s};
}

inline kxtypes::fixed::Quantity qty(std::int64_t mantissa, std::int32_t exponent) {
  return kxtypes::fixed::NewQuantityFromDecimal(platform::Decimal::New(mantissa, exponent)).value();
}

// A tag of the dictionary without the regular-expression check of texts.
inline TagPtr tag(TagID id, std::vector<TagArg> values) {
  return newTag(id, std::move(values), false);
}

// A container of the dictionary holding `children` (appended in order).
inline TagPtr container(TagID id, const std::vector<TagPtr>& children) {
  std::vector<TagArg> args(children.begin(), children.end());
  return newTag(id, std::move(args), false);
}

}  // namespace fn::tags::testing
