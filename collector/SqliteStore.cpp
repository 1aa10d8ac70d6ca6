/*
 * Writes groups of uploads to SQLite, each group in one transaction, and drops records already
 * stored. In store mode a new record becomes an event row plus rows in the device, game, ad and
 * attribution tables; in spool mode its hash is remembered and its bytes join one packed batch.
 * Open migrates the file, prepares the statements and starts a checkpoint thread with a connection
 * of its own. Commit passes records through Insert, which gathers device changes or packed rows in
 * members that are written just before COMMIT. Those members and the statements are used without a
 * lock, so calls to Commit and Forget on one store must not overlap.
 */
#include "collector/SqliteStore.h"

#include <array>
#include <unordered_map>

namespace collector {
namespace {

// The order is that of the columns in games after the first five, since the INSERT names no
// columns. Entry i is bound to parameter i + 6: CurrentHighestBall to ?6, IsHeadStartUsed to ?26.
constexpr std::array<std::string_view, 21> kGameStats = {
    "CurrentHighestBall", "AllTimeHighestBall",   "OccuredPowerups",        "CollectedBombs",
    "CollectedMagnets",   "OccuredExtraBalls",    "CollectedExtraBalls",    "UsedBombs",
    "UsedMagnets",        "ComboCount",           "MaxComboReached",        "FilledRainbows",
    "UsedRainbows",       "StartingTheme",        "BallLevelUpPromptCount", "BallLevelUpClickCount",
    "BallLevelUpCount",   "Score",                "BestScore",              "IsHeadStartPrompted",
    "IsHeadStartUsed"};

// Also in column order: entry i goes to parameter i + 3 of the attribution insert, so adid is ?3
// and trackerToken ?10.
constexpr std::array<std::string_view, 8> kAttribution = {"adid",     "network",    "adgroup",     "campaign",
                                                          "creative", "clickLabel", "trackerName", "trackerToken"};

// Each step brings the file one version up; a new table fillable from old records is a new
// step that reads events.raw.
constexpr std::string_view kShared = R"sql(
CREATE TABLE rejects (
  hash BLOB NOT NULL UNIQUE, received_at INTEGER NOT NULL, udid TEXT, reason TEXT NOT NULL, raw TEXT NOT NULL);
CREATE TABLE ingest_minutes (
  minute INTEGER PRIMARY KEY, uploads INTEGER NOT NULL, records INTEGER NOT NULL, new INTEGER NOT NULL,
  rejected INTEGER NOT NULL);
CREATE TABLE forgotten (udid TEXT PRIMARY KEY, at INTEGER NOT NULL);
)sql";

// A file already at version 1 skips this text, so an edit here reaches new files only; a change
// for existing files has to be a further step.
const std::string kStoreV1 = std::string(kShared) + R"sql(
CREATE TABLE events (
  hash BLOB NOT NULL, udid TEXT NOT NULL, sid TEXT NOT NULL, type TEXT NOT NULL,
  time INTEGER NOT NULL, received_at INTEGER NOT NULL,
  ab_defaultTheme INTEGER NOT NULL, ab_levelUpBallAmount INTEGER NOT NULL,
  flagged INTEGER NOT NULL, raw TEXT NOT NULL,
  app_id TEXT NOT NULL, version TEXT NOT NULL, os_version INTEGER NOT NULL);
-- The hash is unique: it covers the udid's bytes, so copies share the udid too. Keyed by device
-- first, an upload (one device's records) touches a page or two of the index, where the hash
-- alone would touch a random page per record; it also finds a device's records.
CREATE UNIQUE INDEX events_by_device ON events (udid, hash);
CREATE TABLE devices (
  udid TEXT PRIMARY KEY, first_seen INTEGER NOT NULL, last_seen INTEGER NOT NULL,
  ab_defaultTheme INTEGER NOT NULL, ab_levelUpBallAmount INTEGER NOT NULL,
  installed_at INTEGER, first_game_at INTEGER, tutorial_passed_at INTEGER);
CREATE TABLE games (
  hash BLOB NOT NULL, udid TEXT NOT NULL, sid TEXT NOT NULL, time INTEGER NOT NULL, type TEXT NOT NULL,
  CurrentHighestBall INTEGER, AllTimeHighestBall INTEGER, OccuredPowerups INTEGER, CollectedBombs INTEGER,
  CollectedMagnets INTEGER, OccuredExtraBalls INTEGER, CollectedExtraBalls INTEGER, UsedBombs INTEGER,
  UsedMagnets INTEGER, ComboCount INTEGER, MaxComboReached INTEGER, FilledRainbows INTEGER,
  UsedRainbows INTEGER, StartingTheme INTEGER, BallLevelUpPromptCount INTEGER, BallLevelUpClickCount INTEGER,
  BallLevelUpCount INTEGER, Score INTEGER, BestScore INTEGER, IsHeadStartPrompted INTEGER,
  IsHeadStartUsed INTEGER);
CREATE UNIQUE INDEX games_by_device ON games (udid, hash);
CREATE TABLE ads (
  hash BLOB NOT NULL, udid TEXT NOT NULL, sid TEXT NOT NULL, time INTEGER NOT NULL, type TEXT NOT NULL,
  ad_type TEXT NOT NULL, rewarded INTEGER);
CREATE UNIQUE INDEX ads_by_device ON ads (udid, hash);
CREATE TABLE attribution (
  udid TEXT PRIMARY KEY, time INTEGER NOT NULL, adid TEXT, network TEXT, adgroup TEXT, campaign TEXT,
  creative TEXT, clickLabel TEXT, trackerName TEXT, trackerToken TEXT);
)sql";
// The position is the version: entry 0 takes a file from 0 to 1. Steps may only be appended, and
// the strings must be defined above, as the array holds views into them.
const std::string_view kStoreMigrations[] = {kStoreV1};

const std::string kSpoolV1 = std::string(kShared) + R"sql(
-- Keyed by device first, like events: an upload's hashes sit together.
CREATE TABLE seen (udid TEXT NOT NULL, hash BLOB NOT NULL, received_at INTEGER NOT NULL,
  PRIMARY KEY (udid, hash)) WITHOUT ROWID;
CREATE INDEX seen_by_time ON seen (received_at);
CREATE TABLE spool (seq INTEGER PRIMARY KEY, rows INTEGER NOT NULL, data BLOB NOT NULL);
)sql";
// Spool files and store files count versions separately, so both can be at 1 with different
// tables. A file opened in the wrong mode passes Migrate and is stopped in Prepare, where
// statements on its absent tables fail.
const std::string_view kSpoolMigrations[] = {kSpoolV1};

// Writes seven bits per byte, lowest first, with the high bit set while more follow: 300 becomes
// AC 02. The do loop makes zero one byte instead of none.
void AppendVarint(std::string& out, uint64_t v) {
  do {
    uint8_t byte = v & 0x7f;
    v >>= 7;
    out += char(byte | (v ? 0x80 : 0));
  } while (v);
}
void AppendString(std::string& out, std::string_view s) {
  AppendVarint(out, s.size());
  out.append(s);
}
// Eight bytes, lowest first, whatever the machine's byte order: 258 gives 02 01 and six zeros, and
// -1 gives eight FF bytes.
void AppendInt(std::string& out, int64_t v) {
  for (int i = 0; i < 8; ++i) out += char(uint64_t(v) >> (8 * i) & 0xff);
}

// A row skipped by OR IGNORE also ends in SQLITE_DONE, so a duplicate is not a failure; callers
// tell it apart with Changes().
bool Failed(int rc) { return rc != SQLITE_DONE && rc != SQLITE_ROW; }

}  // namespace

std::span<const std::string_view> SqliteMigrations(SqliteStore::Mode mode) {
  if (mode == SqliteStore::Mode::kSpool) return kSpoolMigrations;
  return kStoreMigrations;
}

// Fields follow each other in the column order of events, without names or separators, so order
// and widths must match what the reader expects. Strings carry their length in front; the hash
// does not, so its size must be known to the reader. The flag is a single byte, unlike the other
// numbers.
void AppendRowBinary(std::string& out, const Record& r, int64_t receivedAt) {
  out.append(reinterpret_cast<const char*>(r.hash.data()), r.hash.size());
  AppendString(out, r.udid);
  AppendString(out, r.sid);
  AppendString(out, r.type);
  AppendInt(out, r.time);
  AppendInt(out, receivedAt);
  AppendInt(out, r.abDefaultTheme);
  AppendInt(out, r.abLevelUpBallAmount);
  out += char(Flagged(r.time, receivedAt) ? 1 : 0);
  AppendString(out, r.raw);
  AppendString(out, r.appId);
  AppendString(out, r.version);
  AppendInt(out, r.osVersion);
}

// Times are in milliseconds, and the limits themselves still pass. For a record received at the
// start of day 100, times from the start of day 70 to the start of day 101 are unflagged.
bool Flagged(int64_t time, int64_t receivedAt) {
  constexpr int64_t kDay = 24LL * 3600 * 1000;
  return time > receivedAt + kDay || time < receivedAt - 30 * kDay;
}

std::unique_ptr<SqliteStore> SqliteStore::Open(const std::string& path, std::string& error, Mode mode) {
  auto store = std::unique_ptr<SqliteStore>(new SqliteStore);
  store->_mode = mode;
  // Each step needs the one before: the statements in Prepare compile only once the tables exist.
  // Automatic checkpoints are turned off so that a commit does not pay for one; the thread below
  // does that work.
  if (!store->_db.Open(path, error) || !store->_db.Migrate(SqliteMigrations(mode), error) || !store->Prepare(error) ||
      !store->_db.Exec("PRAGMA wal_autocheckpoint=0", error))
    return nullptr;
  // The thread holds a bare pointer to the store, which stays good because the destructor joins it
  // before the members go. On the failure return above no thread exists yet, hence the joinable()
  // test there.
  store->_checkpointer = std::thread([s = store.get(), path] { s->Checkpoints(path); });
  return store;
}

SqliteStore::~SqliteStore() {
  {
    // Setting the flag under the mutex keeps the wake-up from falling between the thread's test of
    // the flag and its sleep, where it would be missed.
    std::lock_guard lock(_checkpointMutex);
    _stopCheckpoints = true;
  }
  _checkpointWake.notify_all();
  if (_checkpointer.joinable()) _checkpointer.join();
}

void SqliteStore::Checkpoints(std::string path) {
  // A separate connection, because connections are opened with SQLITE_OPEN_NOMUTEX and must not be
  // used by two threads at once.
  SqliteDb db;
  std::string error;
  if (!db.Open(path, error)) return;
  std::unique_lock lock(_checkpointMutex);
  // Wakes every half second for a checkpoint, or at once when the destructor sets the flag, which
  // ends the loop.
  while (!_checkpointWake.wait_for(lock, std::chrono::milliseconds(500), [&] { return _stopCheckpoints; })) {
    // Released during the checkpoint so that the mutex is not held across disk work; it only
    // guards the stop flag.
    lock.unlock();
    // Passive: copies what no reader needs any more, beside the writer; the WAL file is then
    // reused from its start.
    sqlite3_wal_checkpoint_v2(db.get(), nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    lock.lock();
  }
}

bool SqliteStore::Prepare(std::string& error) {
  sqlite3* db = _db.get();
  // Builds one parameter per column: five common ones and the 21 statistics, ?1 to ?26.
  std::string games = "INSERT INTO games VALUES (?1,?2,?3,?4,?5";
  for (size_t i = 0; i < kGameStats.size(); ++i) games += ",?" + std::to_string(i + 6);
  games += ")";
  // IMMEDIATE takes the write lock at the start, so waiting for another writer happens here and
  // not halfway through a group.
  _begin = SqliteStatement(db, "BEGIN IMMEDIATE");
  if (_mode == Mode::kSpool) {
    // The parameters are not in column order: ?1 is the hash, ?2 the receive time and ?3 the udid,
    // which is how Insert binds them.
    _seen = SqliteStatement(db, "INSERT OR IGNORE INTO seen VALUES (?3, ?1, ?2)");
    _spool = SqliteStatement(db, "INSERT INTO spool (rows, data) VALUES (?1, ?2)");
    if (!_seen.ok() || !_spool.ok()) {
      error = "cannot prepare the spool's statements: " + _db.Message();
      return false;
    }
  }
  _commit = SqliteStatement(db, "COMMIT");
  _rollback = SqliteStatement(db, "ROLLBACK");
  _reject = SqliteStatement(db, "INSERT OR IGNORE INTO rejects VALUES (?1,?2,?3,?4,?5)");
  // Uploads received in the same minute add to one row instead of replacing it.
  _minute = SqliteStatement(db, R"sql(
INSERT INTO ingest_minutes VALUES (?1,?2,?3,?4,?5) ON CONFLICT (minute) DO UPDATE SET
  uploads = uploads + excluded.uploads, records = records + excluded.records, new = new + excluded.new,
  rejected = rejected + excluded.rejected)sql");
  _forgotten = SqliteStatement(db, "SELECT 1 FROM forgotten WHERE udid = ?1");
  _commit = SqliteStatement(db, "COMMIT");
  _rollback = SqliteStatement(db, "ROLLBACK");
  for (const SqliteStatement* s : {&_begin, &_commit, &_rollback, &_reject, &_minute, &_forgotten})
    if (!s->ok()) {
      error = "cannot prepare the store's statements: " + _db.Message();
      return false;
    }
  // The tables used below do not exist in a spool file, so preparing their statements there would
  // fail.
  if (_mode == Mode::kSpool) return true;
  _event = SqliteStatement(db, "INSERT OR IGNORE INTO events VALUES (?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,?13)");
  // A device's groups are those of its earliest record; each milestone keeps its earliest time.
  _device = SqliteStatement(db, R"sql(
INSERT INTO devices VALUES (?1,?2,?8,?3,?4,?5,?6,?7) ON CONFLICT (udid) DO UPDATE SET
  ab_defaultTheme = CASE WHEN excluded.first_seen < first_seen THEN excluded.ab_defaultTheme ELSE ab_defaultTheme END,
  ab_levelUpBallAmount = CASE WHEN excluded.first_seen < first_seen THEN excluded.ab_levelUpBallAmount
                         ELSE ab_levelUpBallAmount END,
  first_seen = min(first_seen, excluded.first_seen),
  last_seen = max(last_seen, excluded.last_seen),
  installed_at = coalesce(min(installed_at, excluded.installed_at), installed_at, excluded.installed_at),
  first_game_at = coalesce(min(first_game_at, excluded.first_game_at), first_game_at, excluded.first_game_at),
  tutorial_passed_at = coalesce(min(tutorial_passed_at, excluded.tutorial_passed_at), tutorial_passed_at,
                                excluded.tutorial_passed_at))sql");
  // A plain INSERT is enough: SideTables runs only for a record whose event row was new, and both
  // tables are unique on udid and hash.
  _game = SqliteStatement(db, games);
  _ad = SqliteStatement(db, "INSERT OR IGNORE INTO ads VALUES (?1,?2,?3,?4,?5,?6,?7)");
  // First touch: the earliest attribution a device reported.
  _attribution = SqliteStatement(db, R"sql(
INSERT INTO attribution VALUES (?1,?2,?3,?4,?5,?6,?7,?8,?9,?10) ON CONFLICT (udid) DO UPDATE SET
  time = excluded.time, adid = excluded.adid, network = excluded.network, adgroup = excluded.adgroup,
  campaign = excluded.campaign, creative = excluded.creative, clickLabel = excluded.clickLabel,
  trackerName = excluded.trackerName, trackerToken = excluded.trackerToken
  WHERE excluded.time < attribution.time)sql");
  for (const SqliteStatement* s : {&_event, &_device, &_game, &_ad, &_attribution})
    if (!s->ok()) {
      error = "cannot prepare the store's statements: " + _db.Message();
      return false;
    }
  return true;
}

bool SqliteStore::IsForgotten(std::string_view udid) {
  _forgotten.Bind(1, udid);
  const bool found = _forgotten.Step() == SQLITE_ROW;
  // A statement left on a row stays active, and it still points at the caller's udid, so it is
  // reset before returning.
  _forgotten.Reset();
  return found;
}

// All uploads are stored or none are: the first database error stops both loops and rolls
// everything back. After false, the fresh and rejected counts in the uploads describe work that
// was undone.
bool SqliteStore::Commit(std::span<Upload* const> uploads, std::string& error) {
  // Nothing has begun if this fails, so there is nothing to roll back.
  if (Failed(_begin.Run())) {
    error = _db.Message();
    return false;
  }
  // Looked up once per device and commit: a forget made by another process meanwhile waits
  // for this transaction and is seen by the next.
  std::unordered_map<std::string_view, bool> forgotten;
  bool ok = true;
  _rows.clear();
  _rowCount = 0;
  _devices.clear();
  for (Upload* u : uploads) {
    u->fresh = u->rejected = 0;
    for (const Record& r : *u->records) {
      if (r.valid()) {
        // The map's keys are views into the records, which must stay in place until Commit
        // returns.
        auto [it, added] = forgotten.try_emplace(r.udid, false);
        if (added) it->second = IsForgotten(r.udid);
        // A forgotten device's valid records count as rejected, but none of their content is
        // stored, not even in rejects.
        if (it->second) {
          ++u->rejected;
          continue;
        }
      }
      if (!(ok = Insert(r, u->receivedAt, *u, error))) break;
    }
    if (!ok) break;
    // Milliseconds to whole minutes: 125000 falls in minute 2. Copies count as records only, so
    // ten records with two copies and one invalid give records 10, new 7, rejected 1.
    _minute.Bind(1, u->receivedAt / 60000).Bind(2, 1).Bind(3, int64_t(u->records->size()));
    _minute.Bind(4, u->fresh).Bind(5, u->rejected);
    if (!(ok = !Failed(_minute.Run()))) error = _db.Message();
    if (!ok) break;
  }
  // Runs after the last upload, so a device that appears in several of them is still written once.
  // In spool mode _devices is empty and this does nothing.
  if (ok) ok = WriteDevices(error);
  // The group's new rows become a single spool entry; a group made up of copies and rejects adds
  // none.
  if (ok && _rowCount > 0) {
    _spool.Bind(1, int64_t(_rowCount)).BindBlob(2, _rows.data(), _rows.size());
    if (Failed(_spool.Run())) {
      ok = false;
      error = _db.Message();
    }
  }
  if (ok && Failed(_commit.Run())) {
    ok = false;
    error = _db.Message();
  }
  // The error text was taken before this, since the rollback replaces the connection's message.
  // Its own result is ignored, as SQLite may already have rolled back by itself after some errors.
  if (!ok) _rollback.Run();
  _spooledRows = ok ? _rowCount : 0;
  return ok;
}

// False means a database error only; an invalid record or a copy is a normal outcome and returns
// true.
bool SqliteStore::Insert(const Record& r, int64_t receivedAt, Upload& u, std::string& error) {
  if (!r.valid()) {
    _reject.BindBlob(1, r.hash.data(), r.hash.size()).Bind(2, receivedAt);
    if (r.udid.empty()) _reject.BindNull(3);
    else _reject.Bind(3, r.udid);
    _reject.Bind(4, r.reason).Bind(5, r.raw);
    if (Failed(_reject.Run())) {
      error = _db.Message();
      return false;
    }
    // Counted even when the same reject is already in the table and the insert was ignored.
    ++u.rejected;
    return true;
  }
  if (_mode == Mode::kSpool) {
    // The hash is remembered in the same transaction that stores the batch. If the commit fails,
    // both vanish, and a repeated upload is taken as new again.
    if (Failed(_seen.BindBlob(1, r.hash.data(), r.hash.size()).Bind(2, receivedAt).Bind(3, r.udid).Run())) {
      error = _db.Message();
      return false;
    }
    // Zero changes means that udid and hash were already there. This has to be read right after
    // the insert, because the next write resets the count.
    if (_db.Changes() == 0) return true;
    ++u.fresh;
    ++_rowCount;
    AppendRowBinary(_rows, r, receivedAt);
    return true;
  }
  _event.BindBlob(1, r.hash.data(), r.hash.size()).Bind(2, r.udid).Bind(3, r.sid).Bind(4, r.type).Bind(5, r.time);
  _event.Bind(6, receivedAt).Bind(7, r.abDefaultTheme).Bind(8, r.abLevelUpBallAmount);
  _event.Bind(9, Flagged(r.time, receivedAt) ? 1 : 0).Bind(10, r.raw).Bind(11, r.appId).Bind(12, r.version);
  _event.Bind(13, r.osVersion);
  if (Failed(_event.Run())) {
    error = _db.Message();
    return false;
  }
  if (_db.Changes() == 0) return true;  // a copy of a stored record
  ++u.fresh;
  // Reached only for new records, so a repeated upload cannot touch the derived tables twice.
  return SideTables(r, error);
}

bool SqliteStore::WriteDevices(std::string& error) {
  for (const auto& [udid, d] : _devices) {
    // An unset milestone is bound as NULL. SQLite's min() gives NULL if either side is NULL, and
    // the coalesce in the upsert then picks the known one: stored 500 with NULL stays 500, stored
    // NULL with 300 becomes 300.
    auto timeOrNull = [&](int index, int64_t t) {
      if (t != DeviceDelta::kNone) _device.Bind(index, t);
      else _device.BindNull(index);
    };
    _device.Bind(1, udid).Bind(2, d.firstSeen).Bind(3, d.abDefaultTheme).Bind(4, d.abLevelUpBallAmount);
    // Parameter 8 is the third column, last_seen; the numbers follow the statement's text, not the
    // table.
    _device.Bind(8, d.lastSeen);
    timeOrNull(5, d.installed);
    timeOrNull(6, d.firstGame);
    timeOrNull(7, d.tutorialPassed);
    if (Failed(_device.Run())) {
      error = _db.Message();
      return false;
    }
  }
  return true;
}

bool SqliteStore::SideTables(const Record& r, std::string& error) {
  auto fail = [&] {
    error = _db.Message();
    return false;
  };
  // A device's row changes once per commit, with what all its new records of the commit say.
  const Member* tutorial = r.type == "TutorialCompleted" ? r.Find("tutorialName") : nullptr;
  auto [it, added] = _devices.try_emplace(r.udid);
  DeviceDelta& d = it->second;
  // The groups move together with the earliest time. Records at 300, 100 and 200 leave firstSeen
  // 100 with the groups of the second one, and lastSeen 300; on equal times the first one met
  // stays.
  if (added || r.time < d.firstSeen) {
    d.firstSeen = r.time;
    d.abDefaultTheme = r.abDefaultTheme;
    d.abLevelUpBallAmount = r.abLevelUpBallAmount;
  }
  d.lastSeen = added ? r.time : std::max(d.lastSeen, r.time);
  // These minimums need kNone to lie above any real time, or an unset milestone would win over a
  // reported one.
  if (r.type == "install") d.installed = std::min(d.installed, r.time);
  if (r.type == "GameStarted") d.firstGame = std::min(d.firstGame, r.time);
  if (tutorial && tutorial->text == "Intro") d.tutorialPassed = std::min(d.tutorialPassed, r.time);

  // Time comes before type in games and ads, while events has type first, so the binding in Insert
  // cannot be reused here.
  const auto bindCommon = [&](SqliteStatement& s) {
    s.BindBlob(1, r.hash.data(), r.hash.size()).Bind(2, r.udid).Bind(3, r.sid).Bind(4, r.time).Bind(5, r.type);
  };
  if (r.type == "GameEnded" || r.type == "GameFailed") {
    bindCommon(_game);
    // The result of Find is used without a null test, so a valid GameEnded or GameFailed record
    // must carry every name in kGameStats; AdType below has the same condition.
    for (size_t i = 0; i < kGameStats.size(); ++i) _game.Bind(int(i) + 6, r.Find(kGameStats[i])->integer);
    if (Failed(_game.Run())) return fail();
  } else if (r.type == "AdRequested" || r.type == "AdStarted" || r.type == "AdFinished") {
    bindCommon(_ad);
    _ad.Bind(6, r.Find("AdType")->text);
    // IsRewarded may be absent, and NULL keeps that apart from a reported 0.
    if (const Member* rewarded = r.Find("IsRewarded")) _ad.Bind(7, rewarded->integer);
    else _ad.BindNull(7);
    if (Failed(_ad.Run())) return fail();
  } else if (r.type == "AttributionChanged") {
    _attribution.Bind(1, r.udid).Bind(2, r.time);
    // Missing names are bound as NULL and the upsert replaces all columns at once, so a row never
    // mixes two reports. It does so only for a strictly earlier time.
    for (size_t i = 0; i < kAttribution.size(); ++i) {
      const Member* m = r.Find(kAttribution[i]);
      if (m) _attribution.Bind(int(i) + 3, m->text);
      else _attribution.BindNull(int(i) + 3);
    }
    if (Failed(_attribution.Run())) return fail();
  }
  return true;
}

// Marks the device and deletes its rows in one transaction, so no commit can slip in between and
// store the device again.
bool SqliteStore::Forget(std::string_view udid, std::string& error) {
  // OR IGNORE keeps the time of the first request when a device is forgotten twice; the seconds
  // are multiplied to match the milliseconds used elsewhere.
  SqliteStatement mark(_db.get(), "INSERT OR IGNORE INTO forgotten VALUES (?1, strftime('%s','now') * 1000)");
  if (!_db.Exec("BEGIN IMMEDIATE", error)) return false;
  bool ok = mark.ok() && !Failed(mark.Bind(1, udid).Run());
  const bool spool = _mode == Mode::kSpool;
  // The order matters: rejects is the one table here that both modes have, so a spool stops right
  // after it.
  for (const char* table : {"rejects", "events", "devices", "games", "ads", "attribution"}) {
    if (!ok || (spool && std::string_view(table) != "rejects")) break;
    // A table name cannot be a bound parameter, so it is joined into the text from the fixed list
    // above; the udid is bound.
    SqliteStatement remove(_db.get(), std::string("DELETE FROM ") + table + " WHERE udid = ?1");
    ok = remove.ok() && !Failed(remove.Bind(1, udid).Run());
  }
  if (!ok) {
    error = _db.Message();
    std::string ignored;
    _db.Exec("ROLLBACK", ignored);
    return false;
  }
  return _db.Exec("COMMIT", error);
}

}  // namespace collector
