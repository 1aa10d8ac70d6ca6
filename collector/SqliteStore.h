#pragma once
#include <atomic>
#include <cstdint>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <string>

#include "collector/Sqlite.h"
#include "collector/Store.h"

namespace collector {

// The one-file store: every record in `events` (Schema.h) and its typed side tables, all
// written in the same transaction. As a spool (in front of ClickHouse) it keeps instead the
// hashes seen lately and the new records as ClickHouse rows until they are shipped; rejects,
// counters and forgotten devices are the same in both.
class SqliteStore : public Store {
public:
  enum class Mode { kStore, kSpool };
  // Null with the reason when the file cannot be opened or migrated.
  static std::unique_ptr<SqliteStore> Open(const std::string& path, std::string& error, Mode mode = Mode::kStore);
  ~SqliteStore() override;

  bool Commit(std::span<Upload* const> uploads, std::string& error) override;
  bool Forget(std::string_view udid, std::string& error) override;

  sqlite3* db() const { return _db.get(); }
  // Spool: the rows added by the last successful Commit.
  size_t spooledRows() const { return _spooledRows; }

private:
  bool Prepare(std::string& error);
  bool Insert(const Record& r, int64_t receivedAt, Upload& upload, std::string& error);
  bool SideTables(const Record& r, std::string& error);
  bool WriteDevices(std::string& error);

  struct DeviceDelta {
    static constexpr int64_t kNone = INT64_MAX;
    int64_t firstSeen = 0, lastSeen = 0, abDefaultTheme = -1, abLevelUpBallAmount = -1;
    int64_t installed = kNone, firstGame = kNone, tutorialPassed = kNone;
  };
  std::unordered_map<std::string_view, DeviceDelta> _devices;  // views into the uploads
  bool IsForgotten(std::string_view udid);

  Mode _mode = Mode::kStore;
  std::string _rows;  // spool: ClickHouse rows of the commit under way
  size_t _rowCount = 0, _spooledRows = 0;
  SqliteStatement _seen, _spool;
  // Checkpoints run on a connection of their own, so a commit never waits for one.
  void Checkpoints(std::string path);
  std::thread _checkpointer;
  std::mutex _checkpointMutex;
  std::condition_variable _checkpointWake;
  bool _stopCheckpoints = false;

  SqliteDb _db;
  SqliteStatement _begin, _commit, _rollback, _event, _reject, _device, _game, _ad, _attribution, _minute, _forgotten;
};

// The schema steps of the SQLite file, oldest first.
std::span<const std::string_view> SqliteMigrations(SqliteStore::Mode mode = SqliteStore::Mode::kStore);

// One record as a ClickHouse RowBinary row of `events` (Schema.h's column order).
void AppendRowBinary(std::string& out, const Record& r, int64_t receivedAt);
inline constexpr std::string_view kEventColumns =
    "hash, udid, sid, type, time, received_at, ab_defaultTheme, ab_levelUpBallAmount, flagged, raw, app_id, "
    "version, os_version";

}  // namespace collector
