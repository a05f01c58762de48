/*
 * Checks the building blocks for addressing and typing table cells: addresses made of table, row
 * and field numbers, sortable lists of them, and the type codes of stored values. Addresses are
 * tested as keys of hashed and ordered maps, which need equality, hash and ordering to agree on
 * what counts as the same cell. The value tests tie each type to its code, name, width and
 * mismatch message.
 */
#include "kxtypes/tables/tables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/json_decode.h"

namespace kxtypes::tables {
namespace {

using ByteVec = std::vector<std::uint8_t>;

TEST(TableAddr, AddressesAreValuesAndKeys) {
  EXPECT_EQ(MakeTableAddr(100, 1, 16), InstalledFN);
  EXPECT_EQ(MakeTableAddr(100, 1, 10), FNSerialNumber);
  EXPECT_EQ(MakeTableAddr(15, 5, 1), NotSendTag1212);
  EXPECT_EQ(MakeTableAddr(250, 1, 8), TechLock2Period);

  // Addresses that differ in one number only are different keys, in both kinds of map.
  const TableAddr near[] = {{100, 1, 6}, {100, 1, 7}, {100, 2, 6},
                            {200, 1, 6}, {6, 0, 1},   {6, 1, 0}};
  // If two addresses were taken as equal, the later write would replace the earlier one and the
  // size would drop below six. {6, 0, 1} and {6, 1, 0} hold the same numbers in another order, so
  // position must count too.
  std::unordered_map<TableAddr, int, TableAddrHash> hashed;
  std::map<TableAddr, int> ordered;
  for (int i = 0; i < 6; ++i) {
    hashed[near[i]] = i;
    ordered[near[i]] = i;
  }
  ASSERT_EQ(hashed.size(), 6u);
  ASSERT_EQ(ordered.size(), 6u);
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(hashed.at(near[i]), i);
    EXPECT_EQ(ordered.at(near[i]), i);
  }
  EXPECT_EQ(platform::PlusV(TableAddr{100, 1, 6}), "{TableNo:100 RowNo:1 FieldNo:6}");
}

TEST(TableAddresses, SortableByTableThenRowThenField) {
  TableAddresses empty;
  EXPECT_EQ(empty.Len(), 0);

  TableAddresses two{{2, 1, 1}, {1, 9, 9}};
  two.Swap(0, 1);
  EXPECT_EQ(two, (TableAddresses{{1, 9, 9}, {2, 1, 1}}));

  TableAddresses list{{100, 1, 2}, {3, 2, 1}, {100, 1, 1}, {3, 1, 5}, {6, 0, 3}, {3, 1, 4}};
  // Sorted through the three operations alone, as any generic sort would.
  for (int i = 1; i < list.Len(); ++i) {
    // An insertion sort: each element moves left while it is less than its neighbour, and j > 0
    // keeps j - 1 in range. At i = 1, {3, 2, 1} passes {100, 1, 2} because the table number
    // decides first.
    for (int j = i; j > 0 && list.Less(j, j - 1); --j) list.Swap(j, j - 1);
  }
  EXPECT_EQ(list,
            (TableAddresses{{3, 1, 4}, {3, 1, 5}, {3, 2, 1}, {6, 0, 3}, {100, 1, 1}, {100, 1, 2}}));
  // Less must be strict: an element that came before itself would break the ordering that sort
  // algorithms rely on.
  EXPECT_FALSE(list.Less(0, 0));
}

TEST(ValueType, CodesNamesAndWidths) {
  struct Case {
    ValueType type;
    ByteVec bytes;
    std::string name;
    std::size_t width;
  };
  // Width 0 means no fixed size, as for Any and String. The unnamed code 9 also gets 0, and its
  // name shows the number.
  const Case cases[] = {
      {ValueType::Any, {0x00}, "any", 0},       {ValueType::Uint8, {0x01}, "uint8", 1},
      {ValueType::Uint16, {0x02}, "uint16", 2}, {ValueType::Uint32, {0x03}, "uint32", 4},
      {ValueType::String, {0x04}, "string", 0}, {ValueType{9}, {0x09}, "ValueType(9)", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Bytes(c.type), c.bytes);
    EXPECT_EQ(String(c.type), c.name);
    EXPECT_EQ(Width(c.type), c.width);
  }
}

TEST(ValueType, AValueIsHeldUnderItsOwnTypeOnly) {
  // The integer types are spelled out because a bare 1 is an int, which is none of the three
  // unsigned widths.
  EXPECT_EQ(TypeOf(Value{}), ValueType::Any);
  EXPECT_EQ(TypeOf(Value{std::uint8_t{1}}), ValueType::Uint8);
  EXPECT_EQ(TypeOf(Value{std::uint16_t{1}}), ValueType::Uint16);
  EXPECT_EQ(TypeOf(Value{std::uint32_t{1}}), ValueType::Uint32);
  EXPECT_EQ(TypeOf(Value{std::string("x")}), ValueType::String);
}

TEST(ValueType, MismatchTextGivesBothCodesInDecimal) {
  EXPECT_EQ(ValueTypeMismatch(ValueType::Uint32, 4).Message(),
            "Value type 3 != stored value type 4");
  EXPECT_EQ(ValueTypeMismatch(ValueType::Uint8, 0).Message(),
            "Value type 1 != stored value type 0");
  // 300 does not fit in a byte, so this shows that the stored code is not cut to eight bits, which
  // would print 44.
  EXPECT_EQ(ValueTypeMismatch(ValueType::String, 300).Message(),
            "Value type 4 != stored value type 300");
}

}  // namespace
}  // namespace kxtypes::tables
