#pragma once
// The shipped dictionary with a registration state and a settings reader the tests control,
// and short ways to build tags.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "fn/tags/tags.h"
#include "kxtypes/fixed/money.h"
#include "kxtypes/fixed/quantity.h"
#include "kxtypes/tables/tables.h"
#include "platform/clock.h"
#include "platform/decimal.h"
#include "printer/printer.h"
#include "state/state.h"
#include "support/scoped_override.h"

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

// Loads the shipped dictionary with the fake settings, the process's state and the installed
// printer's width; `dumpDocs` as given.
inline void loadDictionary(bool dumpDocs = false) {
  const auto state = ::state::Accessor();
  Init("3.5.66", dumpDocs, common::kV1_05,
       {.printerWidth = printer::GetWidth,
        .registration = [state] { return state->GetRegistrationParameters(0); },
        .tables = fakeTables()});
}

// A clock that never moves.
class StillClock final : public platform::Clock {
 public:
  TimePoint Now() const override { return TimePoint{}; }
};

// The scripts of these tests run against a clock that never moves: their subject is not time,
// and the first run in a process (the script compiled, a fresh interpreter) can come near the
// deadline under an emulator on a loaded machine. The tests of the deadline set their own.
// Each test starts with no settings cell set and work mode 0, whatever the tests before it
// stored.
class Printing : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { loadDictionary(); }
  void SetUp() override {
    fakeTables()->texts.clear();
    fakeTables()->bools.clear();
    setWorkMode(0);
    static const StillClock still;
    clock_.emplace(fn::tags::detail::scriptLimits().clock, &still);
  }
  void TearDown() override { clock_.reset(); }

 private:
  std::optional<testsupport::ScopedOverride<const platform::Clock*>> clock_;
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

// Gives `t` an entry of its own, a copy of its present one, for the test to change (a script
// of its own, say); the copies live as long as the program.
inline TagEntry& ownEntry(Tag& t) {
  static std::deque<TagEntry> entries;
  TagEntry& e = entries.emplace_back(t.Entry());
  detail::UseEntry(t, e);
  return e;
}

// A container of the dictionary holding `children` (appended in order).
inline TagPtr container(TagID id, const std::vector<TagPtr>& children) {
  std::vector<TagArg> args(children.begin(), children.end());
  return newTag(id, std::move(args), false);
}

// An item of a receipt (1059) holding `children`.
inline TagPtr item(std::vector<TagPtr> children) { return container(1059, children); }

// What the register supplies to a registration report, all of it.
inline std::vector<TagPtr> registrationChildren() {
  return {tag(1012, {at(2024, 3, 7, 9, 5)}),
          tag(1209, {std::uint8_t{2}}),
          tag(1048, {std::string("ООО Ромашка")}),
          tag(1018, {std::string("7701234560")}),
          tag(1221, {std::uint8_t{0}}),
          tag(1188, {std::string("3.5.66")}),
          tag(1189, {std::uint8_t{2}}),
          tag(1013, {std::string("00000000001234567890")}),
          tag(1037, {std::string("0001234567002579")})};
}

inline std::vector<TagPtr> without(std::vector<TagPtr> list, TagID id) {
  std::erase_if(list, [id](const TagPtr& t) { return t->TagID() == id; });
  return list;
}

}  // namespace fn::tags::testing
