#pragma once
// A thin owning layer over the SQLite C API: a connection and a prepared statement, each
// released by its unique_ptr deleter, and the error value SQLite reports (primary result
// code, extended result code and message). Statements take their values through "?"
// placeholders only; no SQL text is ever built from outside data.
//
// Thread-safety: a Connection is opened in SQLite's serialized mode, so one connection may be
// used from several threads; a Statement belongs to one thread at a time.

#include <sqlite3.h>

#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"

namespace db {

// An error as SQLite reports it.
struct SQLiteError {
  int Code = 0;          // primary result code (SQLITE_ERROR, SQLITE_BUSY...)
  int ExtendedCode = 0;  // extended result code
  std::string Message;   // sqlite3_errmsg text, e.g. "duplicate column name: report_type"

  // The project's error value, carrying the message text.
  platform::Error ToError() const { return platform::Error(Message); }
};

template <class T>
using SQLiteResult = std::expected<T, SQLiteError>;

// How long a statement waits for a locked database before it reports SQLITE_BUSY.
inline constexpr int kBusyTimeoutMs = 5000;

class Statement;

class Connection {
 public:
  // Opens (and creates when missing) the database file at `path`; the path is taken as it is,
  // never as a URI with options. The connection waits up to kBusyTimeoutMs on a locked file.
  [[nodiscard]] static SQLiteResult<Connection> Open(const std::string& path);

  // Runs one or more ';'-separated statements in order, stopping at the first error.
  [[nodiscard]] SQLiteResult<void> Exec(std::string_view sql) const;
  // Compiles one statement.
  [[nodiscard]] SQLiteResult<Statement> Prepare(std::string_view sql) const;

  sqlite3* Handle() const { return db_.get(); }

 private:
  struct Closer {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
  };
  explicit Connection(sqlite3* db) : db_(db) {}

  std::unique_ptr<sqlite3, Closer> db_;
};

// A compiled statement of one connection. It must not outlive that connection's handle
// (sqlite3_close_v2 keeps the handle alive until the last statement is finalised).
class Statement {
 public:
  // Binds the value of placeholder `index` (1-based).
  [[nodiscard]] SQLiteResult<void> Bind(int index, std::int64_t value);
  [[nodiscard]] SQLiteResult<void> Bind(int index, std::string_view text);
  [[nodiscard]] SQLiteResult<void> Bind(int index, std::span<const std::uint8_t> blob);

  // Steps once: true when a row is ready, false when the statement has finished.
  [[nodiscard]] SQLiteResult<bool> Step();

  // Column readers of the current row (0-based column index).
  int ColumnCount() const;
  int ColumnType(int column) const;  // SQLITE_INTEGER, SQLITE_FLOAT, SQLITE_TEXT, ...
  std::int64_t ColumnInt64(int column) const;
  double ColumnDouble(int column) const;
  std::string ColumnText(int column) const;
  std::vector<std::uint8_t> ColumnBlob(int column) const;

 private:
  friend class Connection;
  struct Finalizer {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
  };
  Statement(sqlite3* db, sqlite3_stmt* stmt) : db_(db), stmt_(stmt) {}

  sqlite3* db_;
  std::unique_ptr<sqlite3_stmt, Finalizer> stmt_;
};

}  // namespace db
