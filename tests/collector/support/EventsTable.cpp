/*
 * Stores EventRows in an SQLite file within one transaction, through a single prepared insert that
 * is bound, stepped and reset per row. The key is a hash of the raw text, so a row whose bytes are
 * already stored is ignored. A failure along the way puts SQLite's message in error and closes the
 * connection, which rolls back what was not committed.
 */
#include "EventsTable.h"

#include <sqlite3.h>
#define XXH_INLINE_ALL
#include <xxhash.h>

namespace collector::testing {

bool WriteEventsTable(const std::string& path, const std::vector<report::EventRow>& rows, std::string& error) {
  sqlite3* db = nullptr;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) {
    // SQLite may leave a handle even when opening fails; it holds the message and must still be
    // closed. The handle is null only when memory ran out.
    error = db ? sqlite3_errmsg(db) : "out of memory";
    sqlite3_close(db);
    return false;
  }
  // The message belongs to the connection, so it is copied before the close.
  auto fail = [&] {
    error = sqlite3_errmsg(db);
    sqlite3_close(db);
    return false;
  };
  // The journal mode has to be set before BEGIN, as it cannot change inside a transaction.
  const char* schema =
      "PRAGMA journal_mode=WAL; PRAGMA synchronous=OFF;"
      "CREATE TABLE IF NOT EXISTS events (hash BLOB PRIMARY KEY, udid TEXT NOT NULL, sid TEXT NOT NULL,"
      " type TEXT NOT NULL, time INTEGER NOT NULL, received_at INTEGER NOT NULL, ab_defaultTheme INTEGER NOT NULL,"
      " ab_levelUpBallAmount INTEGER NOT NULL, flagged INTEGER NOT NULL, raw TEXT NOT NULL) WITHOUT ROWID;"
      "BEGIN;";
  if (sqlite3_exec(db, schema, nullptr, nullptr, nullptr) != SQLITE_OK) return fail();
  sqlite3_stmt* insert = nullptr;
  if (sqlite3_prepare_v2(db, "INSERT OR IGNORE INTO events VALUES (?,?,?,?,?,?,?,?,?,?)", -1, &insert, nullptr) !=
      SQLITE_OK)
    return fail();
  for (const auto& row : rows) {
    // The store's key: XXH3-128 of the exact bytes, high half first.
    const XXH128_hash_t h = XXH3_128bits(row.raw.data(), row.raw.size());
    unsigned char key[16];
    for (int i = 0; i < 8; ++i) {
      // Most significant byte first: i = 0 shifts by 56 and i = 7 by 0.
      key[i] = static_cast<unsigned char>(h.high64 >> (56 - 8 * i));
      key[8 + i] = static_cast<unsigned char>(h.low64 >> (56 - 8 * i));
    }
    // The key is copied because it lives for one pass of the loop; the texts are not, since rows
    // outlives the statement.
    sqlite3_bind_blob(insert, 1, key, 16, SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 2, row.udid.data(), int(row.udid.size()), SQLITE_STATIC);
    sqlite3_bind_text(insert, 3, row.sid.data(), int(row.sid.size()), SQLITE_STATIC);
    sqlite3_bind_text(insert, 4, row.type.data(), int(row.type.size()), SQLITE_STATIC);
    sqlite3_bind_int64(insert, 5, row.time);
    sqlite3_bind_int64(insert, 6, row.receivedAt);
    sqlite3_bind_int64(insert, 7, row.abTheme);
    sqlite3_bind_int64(insert, 8, row.abLevel);
    sqlite3_bind_int(insert, 9, row.flagged ? 1 : 0);
    sqlite3_bind_text(insert, 10, row.raw.data(), int(row.raw.size()), SQLITE_STATIC);
    if (sqlite3_step(insert) != SQLITE_DONE) {
      // An open statement would make sqlite3_close refuse, so it goes first.
      sqlite3_finalize(insert);
      return fail();
    }
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  if (sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr) != SQLITE_OK) return fail();
  sqlite3_close(db);
  return true;
}

}  // namespace collector::testing
