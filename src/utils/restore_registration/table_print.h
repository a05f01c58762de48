#pragma once
// Row 1 of a settings table as the run prints it after a save: fields 1 to 18, each in its
// plain form.

#include <array>
#include <string>

namespace utils::restore_registration {

// The plain form of field `field` of row 1 of `table`: the number or the text the table
// layer reads, "<nil>" for a field without a cell or of a type the run does not print. A read
// error gives the type's zero value.
std::string CellText(int table, int field);

// "\nТаблица <table>\n" and a line "<field>. <value>\n" for each of fields 1 to 18, the value
// shown as the console shows texts (control characters escaped).
std::string TableText(int table);

// The settings tables of a registration, in the order the run prints them.
inline constexpr std::array<int, 2> kRegistrationTables = {100, 200};
// The last field of row 1 the run prints, saves and copies.
inline constexpr int kLastField = 18;

// Fields 1 to kLastField of row 1 of tables 100 and 200 (in that order) in their plain form,
// to compare before and after a save; index 0 is unused.
using TablesText = std::array<std::array<std::string, kLastField + 1>, kRegistrationTables.size()>;
TablesText RegistrationTablesText();

// "Изменено полей: в таблице 100 — <n>, в таблице 200 — <m>\n": the fields whose plain form
// differs between `before` and `after`.
std::string ChangedFieldsLine(const TablesText& before, const TablesText& after);

}  // namespace utils::restore_registration
