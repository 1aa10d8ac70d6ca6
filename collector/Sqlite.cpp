/*
 * Wraps the SQLite C calls for a connection and its prepared statements, and brings a database
 * file's schema up to date. Open must succeed before Exec, Migrate or a statement can use the
 * connection, and a failure's text is read from that connection before another call replaces it.
 */
#include "collector/Sqlite.h"

namespace collector {

SqliteStatement::SqliteStatement(sqlite3* db, std::string_view sql) {
  if (sqlite3_prepare_v3(db, sql.data(), int(sql.size()), SQLITE_PREPARE_PERSISTENT, &_s, nullptr) != SQLITE_OK)
    _s = nullptr;
}

// Frees the statement held so far, which may be null, before taking over the other one; the
// self-check keeps a self-move from finalizing the statement it should keep.
SqliteStatement& SqliteStatement::operator=(SqliteStatement&& o) noexcept {
  if (this != &o) {
    sqlite3_finalize(_s);
    _s = o._s;
    o._s = nullptr;
  }
  return *this;
}

int SqliteStatement::Run() {
  int rc;
  while ((rc = sqlite3_step(_s)) == SQLITE_ROW) {
  }
  // Text and blobs are bound without a copy, so clearing the bindings drops pointers to buffers
  // the caller may free next.
  sqlite3_reset(_s);
  sqlite3_clear_bindings(_s);
  return rc;
}

std::string_view SqliteStatement::Text(int column) const {
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(_s, column));
  // The length is asked for after the text, because fetching the text may convert the value. The
  // view lasts until the statement is stepped, reset or finalized; NULL gives an empty view.
  return p ? std::string_view(p, size_t(sqlite3_column_bytes(_s, column))) : std::string_view();
}

std::string_view SqliteStatement::Blob(int column) const {
  const auto* p = static_cast<const char*>(sqlite3_column_blob(_s, column));
  return p ? std::string_view(p, size_t(sqlite3_column_bytes(_s, column))) : std::string_view();
}

bool SqliteDb::Open(const std::string& path, std::string& error) {
  if (sqlite3_open_v2(path.c_str(), &_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                      nullptr) != SQLITE_OK) {
    error = "cannot open " + path + ": " + Message();
    return false;
  }
  sqlite3_busy_timeout(_db, 10000);
  return Exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; PRAGMA cache_size=-65536;", error);
}

bool SqliteDb::Exec(std::string_view sql, std::string& error) {
  char* message = nullptr;
  // sqlite3_exec needs a terminating zero, which a string_view does not promise.
  const std::string text(sql);
  if (sqlite3_exec(_db, text.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
    error = message ? message : Message();
    sqlite3_free(message);
    return false;
  }
  return true;
}

bool SqliteDb::Migrate(std::span<const std::string_view> migrations, std::string& error) {
  SqliteStatement version(_db, "PRAGMA user_version");
  if (!version.ok() || version.Step() != SQLITE_ROW) {
    error = Message();
    return false;
  }
  int64_t at = version.Int(0);
  // Finalizes the query, so that its open read does not reach into the migrations' transactions.
  version = SqliteStatement();
  if (at > int64_t(migrations.size())) {
    error = "the database has schema version " + std::to_string(at) + ", newer than this collector's " +
            std::to_string(migrations.size());
    return false;
  }
  for (; at < int64_t(migrations.size()); ++at) {
    // The new version number commits together with its step, so an interrupted run leaves both or
    // neither. With one migration and version 0, this runs migrations[0] and sets 1; the next
    // start finds 1 and runs nothing.
    std::string step = "BEGIN IMMEDIATE;\n" + std::string(migrations[size_t(at)]) +
                       "\nPRAGMA user_version=" + std::to_string(at + 1) + ";\nCOMMIT;";
    if (!Exec(step, error)) {
      // A failed step can leave its transaction open. The rollback gets its own error string so
      // that the first cause is the one reported.
      std::string ignored;
      Exec("ROLLBACK", ignored);
      error = "schema migration " + std::to_string(at + 1) + ": " + error;
      return false;
    }
  }
  return true;
}

}  // namespace collector
