#include "db/sqlite.h"

#include <limits>

namespace db {
namespace {

SQLiteError errorOf(sqlite3* db, int rc) {
  SQLiteError e;
  e.Code = rc & 0xFF;
  e.ExtendedCode = rc;
  if (db != nullptr) {
    e.Code = sqlite3_errcode(db) & 0xFF;
    e.ExtendedCode = sqlite3_extended_errcode(db);
    e.Message = sqlite3_errmsg(db);
  }
  if (e.Code == SQLITE_OK) {
    // The connection's error slot was already reset; fall back on the code we were given.
    e.Code = rc & 0xFF;
    e.ExtendedCode = rc;
  }
  if (e.Message.empty() || e.Message == "not an error") e.Message = sqlite3_errstr(rc);
  return e;
}

int sizeOf(std::size_t n) {
  return n > static_cast<std::size_t>(std::numeric_limits<int>::max())
             ? std::numeric_limits<int>::max()
             : static_cast<int>(n);
}

}  // namespace

SQLiteResult<Connection> Connection::Open(const std::string& path) {
  // The page cache takes its pages as the connection reads them, not twenty at a time at
  // the first read (about 85 KB a connection, touched at once): the register's databases are
  // small and its memory is short. Only possible before the library starts; a process whose
  // library has already started keeps its cache as it is.
  static const int pageCacheSetUp = sqlite3_config(SQLITE_CONFIG_PAGECACHE, nullptr, 0, 0);
  (void)pageCacheSetUp;
  sqlite3* raw = nullptr;
  int rc =
      sqlite3_open_v2(path.c_str(), &raw,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
  // Even a failed open may hand back a handle that carries the message and must be closed.
  Connection c(raw);
  if (rc != SQLITE_OK) return std::unexpected(errorOf(raw, rc));
  sqlite3_extended_result_codes(raw, 1);
  sqlite3_busy_timeout(raw, kBusyTimeoutMs);
  return c;
}

SQLiteResult<void> Connection::Exec(std::string_view sql) const {
  // sqlite3_exec needs a terminated text; the statements are our own constants.
  std::string text(sql);
  int rc = sqlite3_exec(db_.get(), text.c_str(), nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) return std::unexpected(errorOf(db_.get(), rc));
  return {};
}

SQLiteResult<Statement> Connection::Prepare(std::string_view sql) const {
  sqlite3_stmt* raw = nullptr;
  int rc = sqlite3_prepare_v2(db_.get(), sql.data(), sizeOf(sql.size()), &raw, nullptr);
  Statement s(db_.get(), raw);
  if (rc != SQLITE_OK) return std::unexpected(errorOf(db_.get(), rc));
  if (raw == nullptr) {
    // Only white space or a comment: nothing to run.
    return std::unexpected(SQLiteError{SQLITE_MISUSE, SQLITE_MISUSE, "empty statement"});
  }
  return s;
}

SQLiteResult<void> Statement::Bind(int index, std::int64_t value) {
  int rc = sqlite3_bind_int64(stmt_.get(), index, value);
  if (rc != SQLITE_OK) return std::unexpected(errorOf(db_, rc));
  return {};
}

SQLiteResult<void> Statement::Bind(int index, std::string_view text) {
  int rc =
      sqlite3_bind_text(stmt_.get(), index, text.data(), sizeOf(text.size()), SQLITE_TRANSIENT);
  if (rc != SQLITE_OK) return std::unexpected(errorOf(db_, rc));
  return {};
}

SQLiteResult<void> Statement::Bind(int index, std::span<const std::uint8_t> blob) {
  int rc =
      sqlite3_bind_blob(stmt_.get(), index, blob.data(), sizeOf(blob.size()), SQLITE_TRANSIENT);
  if (rc != SQLITE_OK) return std::unexpected(errorOf(db_, rc));
  return {};
}

SQLiteResult<bool> Statement::Step() {
  int rc = sqlite3_step(stmt_.get());
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  return std::unexpected(errorOf(db_, rc));
}

int Statement::ColumnCount() const { return sqlite3_column_count(stmt_.get()); }

int Statement::ColumnType(int column) const { return sqlite3_column_type(stmt_.get(), column); }

std::int64_t Statement::ColumnInt64(int column) const {
  return sqlite3_column_int64(stmt_.get(), column);
}

double Statement::ColumnDouble(int column) const {
  return sqlite3_column_double(stmt_.get(), column);
}

std::string Statement::ColumnText(int column) const {
  const auto* p = sqlite3_column_text(stmt_.get(), column);
  int n = sqlite3_column_bytes(stmt_.get(), column);
  if (p == nullptr) return {};
  return std::string(reinterpret_cast<const char*>(p), static_cast<std::size_t>(n));
}

std::vector<std::uint8_t> Statement::ColumnBlob(int column) const {
  const auto* p = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt_.get(), column));
  int n = sqlite3_column_bytes(stmt_.get(), column);
  if (p == nullptr || n <= 0) return {};
  return std::vector<std::uint8_t>(p, p + n);
}

}  // namespace db
