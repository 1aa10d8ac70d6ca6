#pragma once
#include <sqlite3.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace collector {

// Thin owners of a connection and its prepared statements; errors are return codes, read with
// Message().
class SqliteStatement {
public:
  SqliteStatement() = default;
  SqliteStatement(sqlite3* db, std::string_view sql);
  ~SqliteStatement() { sqlite3_finalize(_s); }
  SqliteStatement(SqliteStatement&& o) noexcept : _s(o._s) { o._s = nullptr; }
  SqliteStatement& operator=(SqliteStatement&& o) noexcept;
  SqliteStatement(const SqliteStatement&) = delete;
  SqliteStatement& operator=(const SqliteStatement&) = delete;

  bool ok() const { return _s != nullptr; }
  SqliteStatement& Bind(int i, int64_t v) { sqlite3_bind_int64(_s, i, v); return *this; }
  SqliteStatement& Bind(int i, std::string_view v) {
    sqlite3_bind_text(_s, i, v.data(), int(v.size()), SQLITE_STATIC);
    return *this;
  }
  SqliteStatement& BindBlob(int i, const void* data, size_t size) {
    sqlite3_bind_blob(_s, i, data, int(size), SQLITE_STATIC);
    return *this;
  }
  SqliteStatement& BindNull(int i) { sqlite3_bind_null(_s, i); return *this; }
  // SQLITE_ROW, SQLITE_DONE or an error code.
  int Step() { return sqlite3_step(_s); }
  // Steps to the end and resets for the next use; the result code of the step.
  int Run();
  void Reset() { sqlite3_reset(_s); sqlite3_clear_bindings(_s); }
  int64_t Int(int column) const { return sqlite3_column_int64(_s, column); }
  std::string_view Text(int column) const;
  std::string_view Blob(int column) const;
  sqlite3_stmt* get() const { return _s; }

private:
  sqlite3_stmt* _s = nullptr;
};

class SqliteDb {
public:
  SqliteDb() = default;
  ~SqliteDb() { sqlite3_close_v2(_db); }
  SqliteDb(const SqliteDb&) = delete;
  SqliteDb& operator=(const SqliteDb&) = delete;

  // Opens (creating) the file in WAL mode with full syncs: a committed transaction survives a
  // crash of the process and of the machine.
  bool Open(const std::string& path, std::string& error);
  bool Exec(std::string_view sql, std::string& error);
  sqlite3* get() const { return _db; }
  std::string Message() const { return _db ? sqlite3_errmsg(_db) : "no database"; }
  int64_t Changes() const { return sqlite3_changes64(_db); }
  // Brings the schema from PRAGMA user_version to the newest of `migrations` (each one step,
  // in a transaction); refuses a file written by a newer collector.
  bool Migrate(std::span<const std::string_view> migrations, std::string& error);

private:
  sqlite3* _db = nullptr;
};

}  // namespace collector
