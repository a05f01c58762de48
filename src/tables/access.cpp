// Reading and writing cells: the checks, the cache in front of the store, the delegates.
#include <fmt/format.h>

#include <utility>

#include "db/cell_store.h"
#include "platform/codepage.h"
#include "platform/endian.h"
#include "platform/quote.h"
#include "tables/detail.h"
#include "tables/tables.h"

namespace tables {
namespace detail {

// Filled by Init from the definitions; an address without an entry here is an unknown cell to both
// checks below. Holds each cell's declared type and read-only flag, not its content.
AddrMap<cell> structure;
// Content by address, filled by reads from the store and by writes. It may hold addresses that
// structure lacks, since an untyped read is cached without a structure check.
AddrMap<tableData> tableCache;
// At most one per address; its answer takes precedence over both cache and store in getTableData.
AddrMap<GetFunc> getDelegate;
// Several per address, run in the order of their registration after a write has reached the cache.
AddrMap<std::vector<SetFunc>> setDelegates;

namespace {

using kxtypes::tables::kErrBadTableCellType;
using kxtypes::tables::kErrCellReadonly;
using kxtypes::tables::kErrUnknownCellAddress;
using kxtypes::tables::kErrUnknownTypeSelector;

// The match is exact and Any gets no special treatment, which is why getTableData skips this call
// for an untyped read.
platform::Status checkCellType(TableAddr ta, ValueType valueType) {
  auto it = structure.find(ta);
  if (it == structure.end()) return platform::Fail(std::string(kErrUnknownCellAddress));
  if (it->second.vallueType != valueType) {
    return platform::Fail(std::string(kErrBadTableCellType));
  }
  return {};
}

platform::Status checkReadOnly(TableAddr ta) {
  auto it = structure.find(ta);
  if (it == structure.end()) return platform::Fail(std::string(kErrUnknownCellAddress));
  if (it->second.readOnly) return platform::Fail(std::string(kErrCellReadonly));
  return {};
}

platform::Status setTableData(TableAddr ta, std::span<const std::uint8_t> value,
                              ValueType valueType) {
  if (auto st = checkReadOnly(ta); !st) return st;
  return internalSetTableData(ta, value, valueType, /*writeToDB=*/true);
}

// Leaves out checkReadOnly, so it can change cells that setTableData refuses, such as 3/11/1; type
// and byte form are still checked further down.
platform::Status setROTableData(TableAddr ta, std::span<const std::uint8_t> value,
                                ValueType valueType) {
  return internalSetTableData(ta, value, valueType, /*writeToDB=*/true);
}

// The typed read: the value of type T (the in-memory type of `type`), or the zero value
// and the error.
template <class T>
platform::Result<T> getTyped(TableAddr ta, ValueType type) {
  // The result is this function's own copy, so its value can be moved out below without emptying
  // the cache entry.
  auto data = getTableData(ta, type);
  if (!data) return std::unexpected(std::move(data.error()));
  // Only a get delegate can answer with another type than the cell's.
  if (auto* v = std::get_if<T>(&data->value)) return std::move(*v);
  return platform::Fail(std::string(kErrBadTableCellType));
}

}  // namespace

// The reader is built on the first call and lives until the program ends, so the returned
// reference may be kept.
const StoreReader& selectTable() {
  static const StoreReader reader = db::SelectTable;
  return reader;
}

platform::Result<Value> decodeValue(ValueType valueType, std::span<const std::uint8_t> bytes) {
  // Must come before the switch: the Uint8 case reads bytes[0] with no length check of its own.
  if (auto st = kxtypes::tables::CheckByteForm(kxtypes::tables::Code(valueType), bytes.size());
      !st) {
    return std::unexpected(std::move(st.error()));
  }
  switch (valueType) {
    case ValueType::Uint8:
      return Value(bytes[0]);
    case ValueType::Uint16:
      // Integers are stored low byte first: the bytes 10 27 (hex) give 0x2710, that is 10000.
      return Value(platform::LoadLE<std::uint16_t>(bytes));
    case ValueType::Uint32:
      return Value(platform::LoadLE<std::uint32_t>(bytes));
    case ValueType::String:
      return Value(platform::DecodeWindows1251(bytes));
    default:
      return platform::Fail(std::string(kErrUnknownTypeSelector));
  }
}

// The reverse of decodeValue: text becomes Windows-1251 and integers go low byte first, so a
// 16-bit 57005 (0xDEAD) becomes AD DE. A Value holding neither gives an empty vector.
std::vector<std::uint8_t> encodeValue(const Value& v) {
  std::vector<std::uint8_t> out;
  std::visit(
      [&out](const auto& x) {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, std::string>) {
          out = platform::EncodeWindows1251(x);
        } else if constexpr (std::is_integral_v<T>) {
          platform::AppendLE(out, x);
        }
      },
      v);
  return out;
}

// The sources are tried in a fixed order: get delegate, cache, store. A typed read first needs a
// defined cell of exactly that type; an untyped one (Any) also reaches addresses that structure
// does not know. Only what comes from the store is added to the cache here; a delegate's answer is
// passed on as it is.
platform::Result<TableData> getTableData(TableAddr ta, ValueType inValueType,
                                         const StoreReader& store) {
  if (inValueType != ValueType::Any) {
    if (auto st = checkCellType(ta, inValueType); !st) return std::unexpected(st.error());
  }
  if (auto it = getDelegate.find(ta); it != getDelegate.end()) {
    // A copy: the delegate may replace itself while it runs.
    GetFunc f = it->second;
    return f();
  }
  if (auto it = tableCache.find(ta); it != tableCache.end()) return it->second;

  auto stored = store(ta.TableNo, ta.RowNo, ta.FieldNo);
  if (!stored) return std::unexpected(std::move(stored.error()));
  // A stored value of another type fails the typed read before anything is cached. Init relies on
  // this failure to put the initial value in its place.
  if (inValueType != ValueType::Any && kxtypes::tables::Code(inValueType) != stored->ValueType) {
    return std::unexpected(kxtypes::tables::ValueTypeMismatch(inValueType, stored->ValueType));
  }
  // A stored code the tables do not know (only an untyped read gets here with one) is kept
  // as it is, without a value; codes beyond a byte cannot be kept and read as no type.
  const auto storedType = stored->ValueType >= 0 && stored->ValueType <= 0xFF
                              ? static_cast<ValueType>(stored->ValueType)
                              : ValueType::Any;
  TableData data{storedType, Value{}, std::move(stored->Value)};
  // The range test relies on the codes from Uint8 to String being consecutive. The bytes have
  // already been moved into data, so decoding has to take them from there.
  if (storedType >= ValueType::Uint8 && storedType <= ValueType::String) {
    auto v = decodeValue(storedType, data.binaryData);
    if (!v) return std::unexpected(std::move(v.error()));
    data.value = std::move(*v);
  }
  // Reached only after a successful decode, so a failed read leaves no entry and the next one asks
  // the store again.
  tableCache.insert_or_assign(ta, data);
  return data;
}

namespace {

// A written cell's new content into the cache, then its set delegates told.
void cacheAndTell(TableAddr ta, ValueType valueType, const Value& decoded,
                  std::span<const std::uint8_t> value) {
  // The cache comes first, so that a delegate reading this cell through it finds the new content.
  tableCache.insert_or_assign(
      ta, tableData{valueType, decoded, std::vector<std::uint8_t>(value.begin(), value.end())});
  if (auto it = setDelegates.find(ta); it != setDelegates.end() && !it->second.empty()) {
    // A copy: a delegate may register further delegates or write other cells.
    const std::vector<SetFunc> delegates = it->second;
    for (const auto& f : delegates) f(decoded);
  }
}

}  // namespace

// Decoding serves twice: it rejects bytes that do not fit the type before anything changes, and it
// yields the value for the cache and the delegates.
platform::Status internalSetTableData(TableAddr ta, std::span<const std::uint8_t> value,
                                      ValueType valueType, bool writeToDB) {
  if (auto st = checkCellType(ta, valueType); !st) return st;
  auto decoded = decodeValue(valueType, value);
  if (!decoded) return std::unexpected(std::move(decoded.error()));

  // Stays a success when writeToDB is false. A failed upsert does not stop the steps after it: the
  // cache is updated and the delegates run, then the error is returned.
  platform::Status pending;
  if (writeToDB) {
    pending =
        db::UpsertTable(ta.TableNo, ta.RowNo, ta.FieldNo, kxtypes::tables::Code(valueType), value);
  }
  cacheAndTell(ta, valueType, *decoded, value);
  return pending;
}

namespace {

platform::Status setROTablesData(std::span<const CellWrite> writes,
                                 std::span<const db::SideFile> files) {
  // Every write is checked before any is made: one refused changes nothing.
  std::vector<Value> decoded;
  decoded.reserve(writes.size());
  std::vector<db::CellWrite> cells;
  cells.reserve(writes.size());
  for (const auto& w : writes) {
    const auto refused = [&w](const platform::Error& err) {
      return platform::Fail(fmt::format("{}/{}/{}: {}; ни одна ячейка не изменена", w.ta.TableNo,
                                        w.ta.RowNo, w.ta.FieldNo, err.Message()));
    };
    if (auto st = checkCellType(w.ta, w.valueType); !st) return refused(st.error());
    if (w.remove) {
      decoded.emplace_back();
      cells.push_back(db::CellWrite{.Table = w.ta.TableNo,
                                    .Row = w.ta.RowNo,
                                    .Field = w.ta.FieldNo,
                                    .ValueType = kxtypes::tables::Code(w.valueType),
                                    .Value = {},
                                    .Remove = true});
      continue;
    }
    auto v = decodeValue(w.valueType, w.value);
    if (!v) return refused(v.error());
    decoded.push_back(std::move(*v));
    cells.push_back(db::CellWrite{w.ta.TableNo, w.ta.RowNo, w.ta.FieldNo,
                                  kxtypes::tables::Code(w.valueType), w.value});
  }
  if (auto st = db::UpsertTables(cells, files); !st) return st;
  for (std::size_t i = 0; i < writes.size(); ++i) {
    const CellWrite& w = writes[i];
    if (!w.remove) {
      cacheAndTell(w.ta, w.valueType, decoded[i], w.value);
      continue;
    }
    // The cell reads as Init gave it: its legacy stored value of its type, else
    // its initial value.
    tableCache.erase(w.ta);
    auto stored = getTableData(w.ta, w.valueType);
    if (stored) {
      const TableData& data = *stored;
      cacheAndTell(w.ta, w.valueType, data.value, data.binaryData);
    } else if (auto initial = InitialValue(w.ta)) {
      const auto bytes = encodeValue(initial->value);
      cacheAndTell(w.ta, w.valueType, initial->value, bytes);
    }
  }
  return {};
}

}  // namespace

}  // namespace detail

using detail::getTableData;
using kxtypes::tables::TableAddresses;
using kxtypes::tables::TableData;

platform::Result<TableData> tableGetter::GetTableData(TableAddr ta, ValueType inValueType) const {
  return getTableData(ta, inValueType);
}

platform::Result<std::string> tableGetter::GetString(TableAddr ta) const {
  return detail::getTyped<std::string>(ta, ValueType::String);
}

platform::Result<std::uint32_t> tableGetter::GetUint32(TableAddr ta) const {
  return detail::getTyped<std::uint32_t>(ta, ValueType::Uint32);
}

platform::Result<std::uint16_t> tableGetter::GetUint16(TableAddr ta) const {
  return detail::getTyped<std::uint16_t>(ta, ValueType::Uint16);
}

platform::Result<std::uint8_t> tableGetter::GetUint8(TableAddr ta) const {
  return detail::getTyped<std::uint8_t>(ta, ValueType::Uint8);
}

// An error also reads as false, be it an unknown address or a cell of another type than Uint8. Any
// nonzero value is true: 170 as well as 1.
bool tableGetter::GetBool(TableAddr ta) const {
  auto v = GetUint8(ta);
  return v && *v != 0;
}

// There is no time type among the cells: the time is kept as RFC 3339 text in a String cell, so a
// cell of another type fails in GetString before any parsing.
platform::Result<platform::OffsetTime> tableGetter::GetTime(TableAddr ta) const {
  auto text = GetString(ta);
  if (!text) return std::unexpected(std::move(text.error()));
  auto t = platform::ParseRFC3339(*text);
  if (!t) {
    return platform::Fail(
        fmt::format("parsing time {} as RFC 3339: bad date-time", platform::Quote(*text)));
  }
  return *t;
}

// Answers from structure alone, so neither the store nor a get delegate affects the result.
platform::Result<ValueType> tableGetter::GetCellType(TableAddr ta) const {
  auto it = detail::structure.find(ta);
  if (it == detail::structure.end()) {
    return platform::Fail(std::string(kxtypes::tables::kErrUnknownCellAddress));
  }
  return it->second.vallueType;
}

// Lists cached cells, not defined ones. Zero in TableNo or RowNo matches everything and FieldNo is
// ignored: {3, 0, 0} gives the cached cells of table 3. Row 0 of table 6 therefore cannot be asked
// for alone, as {6, 0, 0} returns all its rows.
TableAddresses tableGetter::GetTableAddresses(TableAddr filter) const {
  TableAddresses out;
  for (const auto& [ta, data] : detail::tableCache) {
    if ((filter.TableNo == 0 || ta.TableNo == filter.TableNo) &&
        (filter.RowNo == 0 || ta.RowNo == filter.RowNo)) {
      out.push_back(ta);
    }
  }
  return out;
}

// A second registration for the same address replaces the first.
void tableGetter::RegisterGetDelegate(TableAddr ta, kxtypes::tables::GetFunc f) const {
  detail::getDelegate.insert_or_assign(ta, std::move(f));
}

// Adds to those already registered. Register after Init, which erases the set delegates of the
// cells it defines but leaves get delegates in place.
void tableGetter::RegisterSetDelegate(TableAddr ta, kxtypes::tables::SetFunc f) const {
  detail::setDelegates[ta].push_back(std::move(f));
}

platform::Status tableSetter::SetTableData(TableAddr ta, std::span<const std::uint8_t> value,
                                           ValueType valueType) const {
  return detail::setTableData(ta, value, valueType);
}

// For the program's own updates of cells marked read-only; SetTableData is the one that honours
// the mark.
platform::Status tableSetter::SetROTableData(TableAddr ta, std::span<const std::uint8_t> value,
                                             ValueType valueType) const {
  return detail::setROTableData(ta, value, valueType);
}

platform::Status tableSetter::SetROTablesData(std::span<const CellWrite> writes,
                                              std::span<const db::SideFile> files) const {
  return detail::setROTablesData(writes, files);
}

}  // namespace tables
