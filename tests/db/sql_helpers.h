#pragma once
// Direct access to the database files for the tests: run statements, read rows as text.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/sqlite.h"

namespace db::testing {

using Rows = std::vector<std::vector<std::string>>;

// Opens `path` on a connection of its own (the file must exist).
inline Connection OpenFile(const std::string& path) {
  auto c = Connection::Open(path);
  EXPECT_TRUE(c.has_value()) << path << ": " << c.error().Message;
  return std::move(*c);
}

inline void Exec(const Connection& c, const std::string& sql) {
  auto r = c.Exec(sql);
  ASSERT_TRUE(r.has_value()) << sql << ": " << r.error().Message;
}

// Every row of `sql`, each column as its text form ("NULL" for NULL).
inline Rows Query(const Connection& c, const std::string& sql) {
  Rows rows;
  auto s = c.Prepare(sql);
  EXPECT_TRUE(s.has_value()) << sql << ": " << s.error().Message;
  if (!s) return rows;
  for (;;) {
    auto more = s->Step();
    EXPECT_TRUE(more.has_value()) << sql << ": " << more.error().Message;
    if (!more || !*more) break;
    std::vector<std::string> row;
    for (int i = 0; i < s->ColumnCount(); ++i) {
      row.push_back(s->ColumnType(i) == SQLITE_NULL ? "NULL" : s->ColumnText(i));
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace db::testing
