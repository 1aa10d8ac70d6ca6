#pragma once
#include <memory>
#include <string>

#include "collector/Sqlite.h"
#include "collector/Store.h"

namespace collector {

// The one-file store: every record in `events` (Schema.h) and its typed side tables, all
// written in the same transaction.
class SqliteStore : public Store {
public:
  // Null with the reason when the file cannot be opened or migrated.
  static std::unique_ptr<SqliteStore> Open(const std::string& path, std::string& error);

  bool Commit(std::span<Upload* const> uploads, std::string& error) override;
  bool Forget(std::string_view udid, std::string& error) override;

  sqlite3* db() const { return _db.get(); }

private:
  bool Prepare(std::string& error);
  bool Insert(const Record& r, int64_t receivedAt, Upload& upload, std::string& error);
  bool SideTables(const Record& r, std::string& error);
  bool IsForgotten(std::string_view udid);

  SqliteDb _db;
  SqliteStatement _begin, _commit, _rollback, _event, _reject, _device, _game, _ad, _attribution, _minute, _forgotten;
};

// The schema steps of the SQLite file, oldest first (shared with tests that open old files).
std::span<const std::string_view> SqliteMigrations();

}  // namespace collector
