/*
 * Checks that each fatal-error detail keeps its byte value and its text, whether the text is read
 * through String() or through fmt. Bytes beyond the table give an empty text rather than an error.
 */
#include "kxtypes/state/fatal_detail.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>

namespace kxtypes::state {
namespace {

TEST(DeviceFatalDetailTest, TextsOfEveryValue) {
  struct Case {
    DeviceFatalDetail detail;
    std::uint8_t value;
    std::string_view text;
  };
  const Case cases[] = {
      {DetailNone, 0, ""},
      {DetailDB, 1, "ПРОБЛЕМА БД"},
      {DetailDocNotInTurn, 2, "ДОКУМЕНТ НЕ В СМЕНЕ (БД)"},
      {DetailFN, 3, "ПРОБЛЕМА ФН"},
      {DetailFileIO, 4, "ПРОБЛЕМА ФАЙЛОВОГО ВВОДА/ВЫВОДА"},
      {DetailFNCheck, 5, "ПРОБЛЕМА ПРОВЕРКИ ФН"},
      {DetailTurnCheck, 6, "ПРОБЛЕМА ПРОВЕРКИ СМЕНЫ"},
      {DetailDocCheck, 7, "ПРОБЛЕМА ПРОВЕРКИ ДОКУМЕНТА"},
      {DetailRTC, 8, "ПРОБЛЕМА ЧАСОВ РЕАЛЬНОГО ВРЕМЕНИ"},
      {DetailTableRead, 9, "ОШИБКА ПОЛУЧЕНИЯ ДАННЫХ ИЗ ТАБЛИЦЫ"},
      {DetailRequestCache, 10, "ОШИБКА КЭША ЗАПРОСОВ"},
  };
  // DetailNone also has an empty text, so an empty String() does not tell "no detail" from an
  // unknown byte; only Byte() does.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(c.detail.Byte(), c.value);
    EXPECT_EQ(DeviceFatalDetail(c.value).String(), c.text);
    EXPECT_EQ(fmt::format("{}", c.detail), c.text);
  }
}

TEST(DeviceFatalDetailTest, ValuesOutsideTheTableHaveNoText) {
  // 11 is the first value past the table's last entry, 10, and 255 is the largest byte.
  for (std::uint8_t v : {11, 12, 100, 255}) {
    SCOPED_TRACE(v);
    EXPECT_EQ(DeviceFatalDetail(v).String(), "");
  }
}

}  // namespace
}  // namespace kxtypes::state
