// Table 14: the units of measure of the classifier OK 015-94 (OKEI), compiled in from okei.tsv
// (row, code, full name, short national designation; tab-separated, UTF-8). The file is
// parsed while compiling, so a row out of order, a missing field or a wrong count stops the
// build instead of reaching a register.
#include <array>
#include <cstdint>
#include <string_view>

#include "tables/detail.h"

namespace tables::detail {
namespace {

constexpr std::string_view kOkeiTsv =
#include "okei_tsv.inc"
    ;

constexpr std::size_t kUnitCount = 456;

struct Unit {
  std::uint16_t code = 0;
  std::string_view name;
  std::string_view shortName;
};

// The next tab- (or line-) separated field of `line`, taken off its front.
consteval std::string_view nextField(std::string_view& line) {
  const auto end = line.find('\t');
  std::string_view field = line.substr(0, end);
  line.remove_prefix(end == std::string_view::npos ? line.size() : end + 1);
  return field;
}

consteval std::uint32_t number(std::string_view digits) {
  if (digits.empty()) throw "okei.tsv: empty number";
  std::uint32_t n = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') throw "okei.tsv: not a number";
    n = n * 10 + static_cast<std::uint32_t>(c - '0');
    if (n > 0xFFFF) throw "okei.tsv: number too large";
  }
  return n;
}

consteval std::array<Unit, kUnitCount> parseUnits(std::string_view tsv) {
  std::array<Unit, kUnitCount> units{};
  std::size_t count = 0;
  while (!tsv.empty()) {
    const auto eol = tsv.find('\n');
    std::string_view line = tsv.substr(0, eol);
    tsv.remove_prefix(eol == std::string_view::npos ? tsv.size() : eol + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.empty()) continue;
    if (count == kUnitCount) throw "okei.tsv: more rows than expected";
    if (number(nextField(line)) != count + 1) throw "okei.tsv: rows out of order";
    Unit u;
    u.code = static_cast<std::uint16_t>(number(nextField(line)));
    u.name = nextField(line);
    u.shortName = nextField(line);
    if (u.name.empty() || u.shortName.empty() || !line.empty()) {
      throw "okei.tsv: a row needs exactly four fields";
    }
    units[count++] = u;
  }
  if (count != kUnitCount) throw "okei.tsv: fewer rows than expected";
  return units;
}

constexpr std::array<Unit, kUnitCount> kUnits = parseUnits(kOkeiTsv);

}  // namespace

void initOKEI(const std::function<void(initValue&&)>& add) {
  constexpr std::int32_t kTable = 14;
  std::int32_t count = 1;
  for (const Unit& u : kUnits) {
    add(initValue{kTable, count, 1, Value(u.code), ValueType::Uint16, false});
    add(initValue{kTable, count, 2, Value(std::string(u.name)), ValueType::String, false});
    add(initValue{kTable, count, 3, Value(std::string(u.shortName)), ValueType::String, false});
    ++count;
  }
  // Row 14 of table 1 describes table 14; its row count is the counter after the last row.
  const auto ro = [&add](std::int32_t field, Value v) {
    const ValueType typ = kxtypes::tables::TypeOf(v);
    add(initValue{1, kTable, field, std::move(v), typ, true});
  };
  ro(1, std::uint32_t{kTable});
  ro(2, std::string("Единицы измерения"));
  ro(3, static_cast<std::uint32_t>(count));
  ro(4, std::uint32_t{3});
  ro(5, std::uint8_t{2});
  ro(6, std::uint8_t{4});
  ro(7, std::uint8_t{4});
}

}  // namespace tables::detail
