#pragma once
// The vocabulary of the settings tables shared by every package that reads or writes a
// setting: the cell address, the value types and their byte forms, the delegate types, the
// read interface Getters and the cells other packages know by name. The tables themselves
// (structure, cache, access rules, definitions) live in package `tables`.
//
// A cell holds one typed value: an unsigned 8-, 16- or 32-bit number or a text. Its byte form
// is 1, 2 or 4 bytes little-endian, or the text in Windows-1251 without length or terminator.
// Booleans are uint8 cells (0 is false), points in time RFC 3339 texts.

#include <chrono>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <tuple>
#include <variant>
#include <vector>

#include "platform/error.h"
#include "platform/mapping.h"
#include "platform/time_parse.h"

namespace kxtypes::tables {

// One cell: table, row (table 6 also has a row 0) and field number. Compared by value;
// ordered by table, then row, then field.
struct TableAddr {
  std::int32_t TableNo = 0;
  std::int32_t RowNo = 0;
  std::int32_t FieldNo = 0;

  friend constexpr auto operator<=>(const TableAddr&, const TableAddr&) = default;
};

constexpr TableAddr MakeTableAddr(std::int32_t tableNo, std::int32_t rowNo, std::int32_t fieldNo) {
  return TableAddr{tableNo, rowNo, fieldNo};
}

struct TableAddrHash {
  std::size_t operator()(const TableAddr& a) const noexcept {
    // The three numbers are small; mixing them into one 64-bit word keeps every field.
    std::uint64_t h = static_cast<std::uint32_t>(a.TableNo);
    h = h * 0x9E3779B97F4A7C15ull ^ static_cast<std::uint32_t>(a.RowNo);
    h = h * 0x9E3779B97F4A7C15ull ^ static_cast<std::uint32_t>(a.FieldNo);
    return static_cast<std::size_t>(h ^ (h >> 29));
  }
};

// A list of addresses with the operations of a sortable sequence. An index outside the list
// is a caller error.
class TableAddresses : public std::vector<TableAddr> {
 public:
  using std::vector<TableAddr>::vector;

  int Len() const { return static_cast<int>(size()); }
  void Swap(int i, int j) { std::swap((*this)[i], (*this)[j]); }
  // Table first, then row, then field.
  bool Less(int i, int j) const { return (*this)[i] < (*this)[j]; }
};

// The type of a cell's value. Any other code is invalid.
enum class ValueType : std::uint8_t {
  Any = 0,     // no value; in a read request: no type check; as a stored type: nothing stored
  Uint8 = 1,   // 1 byte
  Uint16 = 2,  // 2 bytes, little-endian
  Uint32 = 3,  // 4 bytes, little-endian
  String = 4,  // Windows-1251 text
};

// The one-byte sequence holding the code.
std::vector<std::uint8_t> Bytes(ValueType t);

// The code as a number, for messages.
constexpr int Code(ValueType t) { return static_cast<int>(t); }

// The short name: "any", "uint8", "uint16", "uint32", "string"; "ValueType(<code>)" otherwise.
std::string String(ValueType t);

// The width of the byte form of a numeric type (1, 2 or 4); 0 for the others.
std::size_t Width(ValueType t);

// Refuses a byte form narrower than the width of the type whose code is `valueType` (any code;
// those without a width pass): "short table value: type <code> needs <n> bytes, got <m>".
platform::Status CheckByteForm(int valueType, std::size_t size);

// A cell value of any type. The alternative's index is the code of the value's type, so a
// value is never held under another type than its own.
using Value = std::variant<std::monostate, std::uint8_t, std::uint16_t, std::uint32_t, std::string>;

// The type whose in-memory form `v` holds.
constexpr ValueType TypeOf(const Value& v) { return static_cast<ValueType>(v.index()); }

// What a read gives: the type, the value and the byte form it was decoded from (or that was
// written).
struct TableData {
  ValueType valueType = ValueType::Any;
  Value value;
  std::vector<std::uint8_t> binaryData;

  friend bool operator==(const TableData&, const TableData&) = default;
};

// A get delegate: the content of a cell computed at the moment it is read. It must give the
// cell's own type.
using GetFunc = std::function<platform::Result<TableData>()>;

// A set delegate: told the value just written into a cell.
using SetFunc = std::function<void(const Value&)>;

// The read side of the settings tables, handed to packages that must not depend on package
// `tables` itself. Implementations hold no state of their own: every handle reaches the one
// process-wide set of tables, so handles may be copied freely. Not thread-safe: callers
// serialise their use of the tables.
class Getters {
 public:
  virtual ~Getters();

  // True when the uint8 cell reads without error and is not 0.
  virtual bool GetBool(TableAddr ta) const = 0;
  // The cell's type; "Unknown cell address" for an address that is not a cell.
  virtual platform::Result<ValueType> GetCellType(TableAddr ta) const = 0;
  virtual platform::Result<std::string> GetString(TableAddr ta) const = 0;
  // Every known address of table `filter.TableNo` (any table for 0) and row `filter.RowNo`
  // (any row for 0), in no particular order; the field is ignored.
  virtual TableAddresses GetTableAddresses(TableAddr filter) const = 0;
  // The general read; `inValueType` Any skips every type check.
  virtual platform::Result<TableData> GetTableData(TableAddr ta, ValueType inValueType) const = 0;
  // The string cell read as RFC 3339, with the offset it carries.
  virtual platform::Result<platform::OffsetTime> GetTime(TableAddr ta) const = 0;
  virtual platform::Result<std::uint16_t> GetUint16(TableAddr ta) const = 0;
  virtual platform::Result<std::uint32_t> GetUint32(TableAddr ta) const = 0;
  virtual platform::Result<std::uint8_t> GetUint8(TableAddr ta) const = 0;
  // Replaces the get delegate of `ta`.
  virtual void RegisterGetDelegate(TableAddr ta, GetFunc f) const = 0;
  // Adds a set delegate to `ta`, after those registered before.
  virtual void RegisterSetDelegate(TableAddr ta, SetFunc f) const = 0;
};

// The error texts of the table operations.
inline constexpr std::string_view kErrUnknownCellAddress = "Unknown cell address";
inline constexpr std::string_view kErrBadTableCellType = "Bad table cell type";
inline constexpr std::string_view kErrCellReadonly = "Cell readonly";
inline constexpr std::string_view kErrUnknownTypeSelector = "Unknown type selector";
// "Value type <requested> != stored value type <stored>", both codes in decimal.
platform::Error ValueTypeMismatch(ValueType requested, int stored);

// Cells other packages know by name. Field 1 of row 1 unless said otherwise.

// Table 3, print parameters (row 21 has no function and no name).
inline constexpr TableAddr PrintAdv{3, 1, 1};
inline constexpr TableAddr PrintCliche{3, 2, 1};
inline constexpr TableAddr SkipEmptyInAdv{3, 3, 1};
inline constexpr TableAddr SkipEmptyInCliche{3, 4, 1};
inline constexpr TableAddr PrintQty1{3, 5, 1};
inline constexpr TableAddr SkipQtyFrac0{3, 6, 1};
inline constexpr TableAddr PrintTaxInLine{3, 7, 1};
inline constexpr TableAddr PrintDeptName{3, 8, 1};
inline constexpr TableAddr PrintNameOnTotal{3, 9, 1};
inline constexpr TableAddr PayMethodDetail{3, 10, 1};
inline constexpr TableAddr PrintQRCode{3, 11, 1};
inline constexpr TableAddr EjectBeforePrint{3, 12, 1};
inline constexpr TableAddr LineFeedBeforeCut{3, 13, 1};
inline constexpr TableAddr FullCutMode{3, 14, 1};
inline constexpr TableAddr LineSpacing{3, 15, 1};
inline constexpr TableAddr BarCodeHRIPosition{3, 16, 1};
inline constexpr TableAddr BarCodeHRIFont{3, 17, 1};
inline constexpr TableAddr BarCodeHRIHeight{3, 18, 1};
inline constexpr TableAddr CutAfterPrint{3, 19, 1};
inline constexpr TableAddr PrinterFont{3, 20, 1};
inline constexpr TableAddr Presenter{3, 22, 1};
inline constexpr TableAddr PrinterEnabled{3, 23, 1};
inline constexpr TableAddr BarCodeType{3, 24, 1};
inline constexpr TableAddr NoFetchDocuments{3, 25, 1};
inline constexpr TableAddr IgnoreOffline{3, 26, 1};
inline constexpr TableAddr IgnorePaperOff{3, 27, 1};
inline constexpr TableAddr IgnorePaperNearOff{3, 28, 1};
inline constexpr TableAddr IgnoreCoverOpen{3, 29, 1};
inline constexpr TableAddr IgnoreRecoverableError{3, 30, 1};
inline constexpr TableAddr IgnoreUnrecoverableError{3, 31, 1};
inline constexpr TableAddr IgnoreInvalidAnswer{3, 32, 1};
inline constexpr TableAddr SavePrintedDocuments{3, 33, 1};
inline constexpr TableAddr PrintDocNoInFooter{3, 34, 1};
inline constexpr TableAddr PrintSNNoInFooter{3, 35, 1};
inline constexpr TableAddr PrintExtendTurnReport{3, 36, 1};
inline constexpr TableAddr PrintQuality{3, 37, 1};

// Table 8, the fiscal data operator's server.
inline constexpr TableAddr FDOSite{8, 1, 1};
inline constexpr TableAddr TaxSite{8, 2, 1};
inline constexpr TableAddr FDOTransport{8, 3, 1};
inline constexpr TableAddr FDOCanWorkTable{8, 4, 1};

// Table 9, network; table 10, DHCP.
inline constexpr TableAddr NetAddress{9, 1, 1};
inline constexpr TableAddr NetMask{9, 2, 1};
inline constexpr TableAddr NetGW{9, 3, 1};
inline constexpr TableAddr NetDHCP{10, 1, 1};

// Tables 11 and 12, device information.
inline constexpr TableAddr InfoTemperature{11, 1, 1};
inline constexpr TableAddr InfoFreeDiskSpace{11, 2, 1};
inline constexpr TableAddr InfoUname{12, 1, 1};
inline constexpr TableAddr InfoIPAddress{12, 2, 1};

// Table 15, other device settings.
inline constexpr TableAddr TaxCalculationMethod{15, 1, 1};
inline constexpr TableAddr DateTimeFromStatus{15, 2, 1};
inline constexpr TableAddr NDSValueSelector{15, 3, 1};
inline constexpr TableAddr IgnoreInsuffCash{15, 4, 1};
inline constexpr TableAddr NotSendTag1212{15, 5, 1};
inline constexpr TableAddr UsePersistentCache{15, 6, 1};
inline constexpr TableAddr Send1030{15, 7, 1};
inline constexpr TableAddr UserINNRequired{15, 8, 1};

// Table 16, automatic turn management.
inline constexpr TableAddr AutoCloseTurnMode{16, 1, 1};
inline constexpr TableAddr AutoCloseTurnHour{16, 2, 1};
inline constexpr TableAddr AutoCloseTurnMinute{16, 3, 1};
inline constexpr TableAddr AutoCloseSendError{16, 4, 1};
inline constexpr TableAddr DisallowComplexToManageTurn{16, 5, 1};
inline constexpr TableAddr DisallowOpenTurn{16, 6, 1};

// Table 17, the lock flag; table 18, limits.
inline constexpr TableAddr TechLock{17, 1, 1};
inline constexpr TableAddr MaxDocumentsInTurn{18, 1, 1};
inline constexpr TableAddr MaxTurnDuration{18, 2, 1};
inline constexpr TableAddr PersistentCacheTTL{18, 3, 1};

// Table 100, registration parameters.
inline constexpr TableAddr FNSerialNumber{100, 1, 10};
inline constexpr TableAddr InstalledFN{100, 1, 16};

// Table 250, the engine group.
inline constexpr TableAddr TLMGroup{250, 1, 1};
inline constexpr TableAddr Datacenter{250, 1, 4};
inline constexpr TableAddr Rack{250, 1, 5};
inline constexpr TableAddr Shelf{250, 1, 6};
inline constexpr TableAddr Port{250, 1, 7};
inline constexpr TableAddr TechLock2Period{250, 1, 8};

}  // namespace kxtypes::tables

// %v prints {100 1 6}, %+v {TableNo:100 RowNo:1 FieldNo:6}.
template <>
struct platform::RecordFields<kxtypes::tables::TableAddr> {
  using R = kxtypes::tables::TableAddr;
  static constexpr std::string_view name = "TableAddr";
  static constexpr auto fields = std::tuple{
      Field("TableNo", &R::TableNo), Field("RowNo", &R::RowNo), Field("FieldNo", &R::FieldNo)};
};
