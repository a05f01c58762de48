#include "kxtypes/state/fatal_detail.h"

#include <array>

namespace kxtypes::state {
namespace {

// Indexed by the detail's value; built at compile time, read-only afterwards.
constexpr std::array<std::string_view, 11> detailTexts{
    "",
    "ПРОБЛЕМА БД",
    "ДОКУМЕНТ НЕ В СМЕНЕ (БД)",
    "ПРОБЛЕМА ФН",
    "ПРОБЛЕМА ФАЙЛОВОГО ВВОДА/ВЫВОДА",
    "ПРОБЛЕМА ПРОВЕРКИ ФН",
    "ПРОБЛЕМА ПРОВЕРКИ СМЕНЫ",
    "ПРОБЛЕМА ПРОВЕРКИ ДОКУМЕНТА",
    "ПРОБЛЕМА ЧАСОВ РЕАЛЬНОГО ВРЕМЕНИ",
    "ОШИБКА ПОЛУЧЕНИЯ ДАННЫХ ИЗ ТАБЛИЦЫ",
    "ОШИБКА КЭША ЗАПРОСОВ",
};

}  // namespace

std::string_view DeviceFatalDetail::String() const {
  return v_ < detailTexts.size() ? detailTexts[v_] : std::string_view{};
}

}  // namespace kxtypes::state
