#pragma once
// Package-internal: the package-wide maps and the operations the access handles and the
// definitions share. Not for other packages.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include "db/cell_store.h"
#include "kxtypes/tables/tables.h"
#include "platform/error.h"

namespace tables::detail {

using kxtypes::tables::GetFunc;
using kxtypes::tables::SetFunc;
using kxtypes::tables::TableAddr;
using kxtypes::tables::TableAddrHash;
using kxtypes::tables::TableData;
using kxtypes::tables::Value;
using kxtypes::tables::ValueType;

// The descriptor of a defined cell.
struct cell {
  ValueType vallueType = ValueType::Any;
  bool readOnly = false;
};

using tableData = TableData;

template <class V>
using AddrMap = std::unordered_map<TableAddr, V, TableAddrHash>;

// Every defined cell; built by Init and fixed afterwards.
extern AddrMap<cell> structure;
// Every cell read or written since start; nothing is ever removed.
extern AddrMap<tableData> tableCache;
// At most one get delegate per address.
extern AddrMap<GetFunc> getDelegate;
// The set delegates of each address, in registration order.
extern AddrMap<std::vector<SetFunc>> setDelegates;

// Where a read that finds the cell neither delegated nor cached looks: db::SelectTable, or
// a snapshot of the store during Init.
using StoreReader = std::function<platform::Result<db::TableValue>(int table, int row, int field)>;
const StoreReader& selectTable();

// The general read (see tableGetter::GetTableData).
platform::Result<TableData> getTableData(TableAddr ta, ValueType inValueType,
                                         const StoreReader& store = selectTable());

// Checks the type, decodes the byte form, persists when `writeToDB`, replaces the cache entry
// and calls the set delegates (the last two also when persisting failed); returns the
// decoding or persisting error.
platform::Status internalSetTableData(TableAddr ta, std::span<const std::uint8_t> value,
                                      ValueType valueType, bool writeToDB);

// The value of `valueType` that the byte form holds: the first byte, the first two or four
// bytes little-endian, or all bytes from Windows-1251. "short table value: ..." when the form
// is narrower than its type; "Unknown type selector" for a code other than 1 to 4.
platform::Result<Value> decodeValue(ValueType valueType, std::span<const std::uint8_t> bytes);

// The byte form of a value: 1, 2 or 4 bytes little-endian, or the text in Windows-1251
// (0x1A for a character the code page lacks). Empty for no value.
std::vector<std::uint8_t> encodeValue(const Value& v);

// One definition of Init's list: the cell (t, r, f), its initial value, type and read-only
// flag.
struct initValue {
  std::int32_t t = 0;
  std::int32_t r = 0;
  std::int32_t f = 0;
  Value value;
  ValueType typ = ValueType::Any;
  bool ro = false;
};

// The initial value and type of the defined cell `ta` as the last Init gave it (with the
// configuration read then); none for a cell that is not defined.
std::optional<initValue> InitialValue(TableAddr ta);

// Hands the units of measure (table 14) and the row of table 1 describing them to `add`.
void initOKEI(const std::function<void(initValue&&)>& add);

}  // namespace tables::detail
