/*
 * Turns row 1 of a settings table into text for the console and for comparison. Reading goes
 * through CellText, so a printed value and a compared one come from the same conversion. A save is
 * framed by two RegistrationTablesText snapshots, which ChangedFieldsLine then compares field by
 * field.
 */
#include "utils/restore_registration/table_print.h"

#include "kxtypes/tables/tables.h"
#include "platform/printf.h"
#include "tables/tables.h"
#include "utils/restore_registration/answer_checks.h"

namespace utils::restore_registration {
namespace {

using kxtypes::tables::ValueType;

}  // namespace

std::string CellText(int table, int field) {
  const tables::tableGetter t;
  const kxtypes::tables::TableAddr ta{table, 1, field};
  auto type = t.GetCellType(ta);
  if (!type) return "<nil>";
  switch (*type) {
    case ValueType::Uint8:
      return std::to_string(t.GetUint8(ta).value_or(0));
    case ValueType::Uint16:
      return std::to_string(t.GetUint16(ta).value_or(0));
    case ValueType::Uint32:
      return std::to_string(t.GetUint32(ta).value_or(0));
    case ValueType::String:
      return t.GetString(ta).value_or(std::string());
    default:
      return "<nil>";
  }
}

std::string TableText(int table) {
  std::string out = platform::Sprintf("\nТаблица %d\n", {table});
  for (int field = 1; field <= kLastField; ++field) {
    // Escaping happens here, at printing; the snapshots keep the raw text, so the comparison works
    // on unescaped values.
    out += platform::Sprintf("%d. %s\n", {field, detail::shown(CellText(table, field))});
  }
  return out;
}

TablesText RegistrationTablesText() {
  TablesText out;
  for (std::size_t t = 0; t < kRegistrationTables.size(); ++t) {
    for (int field = 1; field <= kLastField; ++field)
      out[t][field] = CellText(kRegistrationTables[t], field);
  }
  return out;
}

std::string ChangedFieldsLine(const TablesText& before, const TablesText& after) {
  std::array<int, 2> changed{};
  for (std::size_t t = 0; t < kRegistrationTables.size(); ++t) {
    for (int field = 1; field <= kLastField; ++field) {
      // The comparison adds 0 or 1: a field going from "5" to "6" raises its table's count by one.
      changed[t] += before[t][field] != after[t][field];
    }
  }
  // Counts are matched to the table numbers in the text by position, so reordering
  // kRegistrationTables would swap them.
  return platform::Sprintf("Изменено полей: в таблице 100 — %d, в таблице 200 — %d\n",
                           {changed[0], changed[1]});
}

}  // namespace utils::restore_registration
