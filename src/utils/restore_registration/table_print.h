#pragma once
// Row 1 of a settings table as the run prints it after a save: fields 1 to 18, each in its
// plain form.

#include <string>

namespace utils::restore_registration {

// The plain form of field `field` of row 1 of `table`: the number or the text the table
// layer reads, "<nil>" for a field without a cell or of a type the run does not print. A read
// error gives the type's zero value.
std::string CellText(int table, int field);

// "\nТаблица <table>\n" and a line "<field>. <value>\n" for each of fields 1 to 18, the value
// shown as the console shows texts (control characters escaped).
std::string TableText(int table);

}  // namespace utils::restore_registration
