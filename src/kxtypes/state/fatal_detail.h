#pragma once
// The fatal detail: why the register is in the fatal mode. A plain value; safe from any
// thread.

#include <array>
#include <string_view>

#include "platform/byte_code.h"

namespace kxtypes::state {

// String() is the detail's text; "" for DetailNone and for a value that names no detail.
class DeviceFatalDetail : public platform::ByteCode<DeviceFatalDetail> {
 public:
  using ByteCode::ByteCode;

  static constexpr std::string_view typeName = "DeviceFatalDetail";
  static constexpr std::array<platform::ByteName, 10> valueNames{{
      {1, "ПРОБЛЕМА БД"},
      {2, "ДОКУМЕНТ НЕ В СМЕНЕ (БД)"},
      {3, "ПРОБЛЕМА ФН"},
      {4, "ПРОБЛЕМА ФАЙЛОВОГО ВВОДА/ВЫВОДА"},
      {5, "ПРОБЛЕМА ПРОВЕРКИ ФН"},
      {6, "ПРОБЛЕМА ПРОВЕРКИ СМЕНЫ"},
      {7, "ПРОБЛЕМА ПРОВЕРКИ ДОКУМЕНТА"},
      {8, "ПРОБЛЕМА ЧАСОВ РЕАЛЬНОГО ВРЕМЕНИ"},
      {9, "ОШИБКА ПОЛУЧЕНИЯ ДАННЫХ ИЗ ТАБЛИЦЫ"},
      {10, "ОШИБКА КЭША ЗАПРОСОВ"},
  }};
};

inline constexpr DeviceFatalDetail DetailNone{0};
inline constexpr DeviceFatalDetail DetailDB{1};
inline constexpr DeviceFatalDetail DetailDocNotInTurn{2};
inline constexpr DeviceFatalDetail DetailFN{3};
inline constexpr DeviceFatalDetail DetailFileIO{4};
inline constexpr DeviceFatalDetail DetailFNCheck{5};
inline constexpr DeviceFatalDetail DetailTurnCheck{6};
inline constexpr DeviceFatalDetail DetailDocCheck{7};
inline constexpr DeviceFatalDetail DetailRTC{8};
inline constexpr DeviceFatalDetail DetailTableRead{9};
inline constexpr DeviceFatalDetail DetailRequestCache{10};

}  // namespace kxtypes::state
