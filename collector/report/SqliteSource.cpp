/*
 * Reads a collector database into a Dataset. OpenSqliteSource hands out the source behind the
 * EventSource interface; Read opens the database, ReadFrom runs one query over the events table
 * and feeds each unflagged row to a DeviceFolder, whose Finish gives the devices once the last row
 * is in. Failures come back as false with a message in error.
 */
#include <sqlite3.h>

#include "collector/report/Report.h"

namespace collector::report {
namespace {

std::string_view TextOf(sqlite3_stmt* statement, int column) {
  // The text is fetched before its byte count, since the count must be that of the UTF-8 form. The
  // view points into SQLite's memory and ends with the next step or finalize. NULL becomes an
  // empty view, as raw does for the types the query leaves out.
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
  return text ? std::string_view(text, size_t(sqlite3_column_bytes(statement, column))) : std::string_view();
}

class SqliteSource : public EventSource {
 public:
  explicit SqliteSource(std::string path) : _path(std::move(path)) {}

  bool Read(Dataset& out, std::string& error) override {
    sqlite3* db = nullptr;
    // Read-only, so a report never takes the writer's lock nor creates a missing file.
    if (sqlite3_open_v2(_path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
      error = "cannot open " + _path + ": " + (db ? sqlite3_errmsg(db) : "out of memory");
      // SQLite can hand back a handle even when opening fails, so it is closed here too, after its
      // message has been copied.
      sqlite3_close(db);
      return false;
    }
    sqlite3_busy_timeout(db, 5000);
    const bool ok = ReadFrom(db, out, error);
    sqlite3_close(db);
    return ok;
  }

 private:
  bool ReadFrom(sqlite3* db, Dataset& out, std::string& error) {
    // The raw text only of the records whose parameters are read; one read transaction, so
    // the figures are of one moment while the collector goes on writing.
    static constexpr const char* kQuery =
        "SELECT udid, sid, type, time, ab_defaultTheme, ab_levelUpBallAmount, flagged,"
        " CASE WHEN type IN ('GameEnded','AdStarted','TutorialCompleted','AttributionChanged') THEN raw END"
        " FROM events";
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, kQuery, -1, &statement, nullptr) != SQLITE_OK) {
      error = "cannot read the events of " + _path + ": " + sqlite3_errmsg(db);
      return false;
    }
    out = Dataset{};
    DeviceFolder folder;
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
      // Flagged rows count only in flagged, not in records; a row the folder rejects counts in
      // both records and unreadable.
      if (sqlite3_column_int64(statement, 6) != 0) {
        ++out.flagged;
        continue;
      }
      ++out.records;
      if (!folder.Add(TextOf(statement, 0), TextOf(statement, 1), TextOf(statement, 2),
                      sqlite3_column_int64(statement, 3), sqlite3_column_int64(statement, 4),
                      sqlite3_column_int64(statement, 5), TextOf(statement, 7)))
        ++out.unreadable;
    }
    sqlite3_finalize(statement);
    // The loop also ends on an error, and then devices stays empty although the counters may
    // already have grown.
    if (rc != SQLITE_DONE) {
      error = "reading the events of " + _path + " failed: " + sqlite3_errmsg(db);
      return false;
    }
    out.devices = folder.Finish();
    return true;
  }

  std::string _path;
};

}  // namespace

std::unique_ptr<EventSource> OpenSqliteSource(std::string path) {
  return std::make_unique<SqliteSource>(std::move(path));
}

}  // namespace collector::report
