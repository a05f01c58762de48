#pragma once
// Inside the restore_registration package (and its tests): the fields of row 1 of settings
// tables 100 and 200 that the dialog fills, and where each takes its value from. The one
// table drives the questions (the rows with a tag, in table order), the summary and the save
// (the rows that are a field of their own, in table order).

#include <string_view>

namespace utils::restore_registration::detail {

// Where a row's value comes from, and so the cell it becomes.
enum class Source {
  Text,      // the answer to the row's tag: a text field
  Byte,      // the answer to the row's tag: a whole-byte field
  Flag,      // the answer to the row's tag, 0 or 1: bit `bit` of the mode byte of `field`
  Modes,     // the byte the Flag rows of the same field make; no question of its own
  FNNumber,  // the drive's factory number: a text field, no question
  Serial,    // the register's serial number: a text field of table 200 only, no question and
             // not in the summary
};

struct Parameter {
  int field;
  std::string_view name;  // in the question and the summary
  Source source;
  int tag = 0;  // the registration report's tag; 0 for a row without a question
  int bit = -1;
  // A flag that format 1.2 writes as a bit of tag 1290 (the conditions of use) instead of a
  // tag of its own: that bit; -1 for any other row.
  int conditionBit = -1;

  // Whether the dialog asks for this row's value (and the report holds it).
  constexpr bool Asked() const { return tag != 0; }
  // Whether the row is a cell of its own in the summary and the save (a flag is a bit of one).
  constexpr bool IsField() const { return source != Source::Flag; }
  // Whether its cell holds a text (else one byte).
  constexpr bool IsText() const {
    return source == Source::Text || source == Source::FNNumber || source == Source::Serial;
  }
};

inline constexpr int kWorkModeField = 5;
inline constexpr int kConditionsTag = 1290;
inline constexpr int kExtWorkModeField = 18;

inline constexpr Parameter kParameters[] = {
    {1, "ИНН пользователя", Source::Text, 1018},
    {2, "Заводской номер ККТ", Source::Serial},
    {3, "Регистрационный номер устройства", Source::Text, 1037},
    {4, "Режим налогообложения", Source::Byte, 1062},
    {kWorkModeField, "Режим работы", Source::Modes},
    {kWorkModeField, "Шифрование", Source::Flag, 1056, 0},
    {kWorkModeField, "Автономный режим", Source::Flag, 1002, 1},
    {kWorkModeField, "Автоматический режим", Source::Flag, 1001, 2},
    {kWorkModeField, "Применение в сфере услуг", Source::Flag, 1109, 3, 9},
    {kWorkModeField, "Режим БСО", Source::Flag, 1110, 4, 2},
    {kWorkModeField, "Для использования при расчетах в сети Интернет", Source::Flag, 1108, 5, 5},
    {6, "Наименование пользователя", Source::Text, 1048},
    {7, "Адрес расчётов", Source::Text, 1009},
    {8, "Уполномоченная персона", Source::Text, 1021},
    {9, "ИНН ОФД", Source::Text, 1017},
    {10, "Номер ФН", Source::FNNumber},
    {11, "ИНН уполномоченного лица", Source::Text, 1203},
    {12, "Место расчётов", Source::Text, 1187},
    {13, "Название ОФД", Source::Text, 1046},
    {14, "Признак агента", Source::Byte, 1057},
    {15, "Номер терминала", Source::Text, 1036},
    {17, "Адрес эл. почты отправителя чека", Source::Text, 1117},
    {kExtWorkModeField, "Расширенный режим работы", Source::Modes},
    {kExtWorkModeField, "Акцизы", Source::Flag, 1207, 0, 6},
    {kExtWorkModeField, "Азартные игры", Source::Flag, 1193, 1, 10},
    {kExtWorkModeField, "Лотерея", Source::Flag, 1126, 2, 11},
};

}  // namespace utils::restore_registration::detail
