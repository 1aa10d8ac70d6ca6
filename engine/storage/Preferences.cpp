#include "engine/storage/Preferences.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <bit>
#include <cctype>
#include <functional>
#include <tuple>
#include <vector>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "engine/storage/Files.h"
#include "engine/base/Log.h"

namespace engine {
namespace {

// Resets a statement whatever path leaves the scope, so it never holds a read lock.
struct StatementReset {
  sqlite3_stmt* statement;
  ~StatementReset() {
    if (statement) {
      sqlite3_reset(statement);
      sqlite3_clear_bindings(statement);
    }
  }
};

void BindKey(sqlite3_stmt* statement, int index, std::string_view key) {
  // A null pointer would bind SQL NULL; an empty key is still a key.
  sqlite3_bind_text(statement, index, key.data() ? key.data() : "", int(key.size()), SQLITE_TRANSIENT);
}

// Not ours to judge: the file is there but this process may not use it (another user's, a
// lock held elsewhere, a read-only place, an I/O error). Damaged: it opened and is not a
// sound store.
bool IsDamage(int code) {
  const int primary = code & 0xff;
  return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT || primary == SQLITE_FORMAT;
}

// A file name as the path of a "file:" URI: the characters URIs give a meaning are escaped.
std::string UriPath(const std::string& path) {
  std::string out;
  for (char c : path) {
    if (c == '%') out += "%25";
    else if (c == '?') out += "%3f";
    else if (c == '#') out += "%23";
    else out += c;
  }
  return out;
}

// Why the store's "prefs" is not the game's table (empty when it is, or when there is none yet):
// a view, other columns, another key, a trigger. `code` is set when the schema cannot be read.
std::string ForeignShape(sqlite3* db, int& code) {
  code = SQLITE_OK;
  auto rows = [&](const char* sql, const std::function<void(sqlite3_stmt*)>& row) {
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
    if (rc == SQLITE_OK)
      while ((rc = sqlite3_step(st)) == SQLITE_ROW) row(st);
    if (rc != SQLITE_DONE && code == SQLITE_OK) code = sqlite3_extended_errcode(db);
    sqlite3_finalize(st);
  };
  auto text = [](sqlite3_stmt* st, int column) {
    const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, column));
    std::string out = t ? t : "";
    for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
  };
  std::string kind;
  int triggers = 0;
  rows("SELECT type FROM sqlite_master WHERE name = 'prefs' COLLATE NOCASE", [&](sqlite3_stmt* st) { kind = text(st, 0); });
  rows("SELECT count(*) FROM sqlite_master WHERE type = 'trigger' AND tbl_name = 'prefs' COLLATE NOCASE",
       [&](sqlite3_stmt* st) { triggers = sqlite3_column_int(st, 0); });
  if (code != SQLITE_OK || kind.empty()) return {};
  if (kind != "table") return "\"prefs\" is a " + kind + ", not the game's table";
  if (triggers > 0) return "the \"prefs\" table has triggers";
  // (name, declared type, primary-key position) of each column, in order.
  std::vector<std::tuple<std::string, std::string, int>> columns;
  rows("PRAGMA table_info(prefs)", [&](sqlite3_stmt* st) {
    columns.emplace_back(text(st, 1), text(st, 2), sqlite3_column_int(st, 5));
  });
  const std::vector<std::tuple<std::string, std::string, int>> ours{{"key", "text", 1}, {"kind", "integer", 0}, {"value", "", 0}};
  if (code == SQLITE_OK && columns != ours) return "the \"prefs\" table has another shape";
  return {};
}

// Renames the store and its journal files aside (never deletes them); false when it cannot.
bool MoveAside(const std::filesystem::path& file, std::filesystem::path& aside) {
  aside = AsideName(file, ".damaged");
  if (::rename(file.c_str(), aside.c_str()) != 0) return false;
  for (const char* suffix : {"-wal", "-shm", "-journal"}) {
    std::filesystem::path from = file, to = aside;
    from += suffix;
    to += suffix;
    ::rename(from.c_str(), to.c_str());  // absent ones stay absent
  }
  return true;
}

}  // namespace

Preferences::Preferences(const std::filesystem::path& file) : _file(file) {
  std::string why;
  struct stat link {};
  if (::lstat(file.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
    // What it points to is not the game's: neither read nor written through.
    Log::Error("Preferences: " + file.string() +
               " is a symbolic link; not followed: using an in-memory store, nothing is written through it");
    _inMemory = true;
    Open(":memory:", OpenMode::ReadWrite, why);
    return;
  }
  const Outcome first = Open(file.string(), OpenMode::ReadWrite, why);
  if (first == Outcome::Ok) return;
  if (first == Outcome::Damaged) {
    // Only a store that opened and failed its check is replaced, and the old file is kept.
    std::filesystem::path aside;
    if (MoveAside(file, aside)) {
      Log::Error("Preferences: " + file.string() + " is damaged (" + why + "); replacing unusable store, the old one kept as " +
                 aside.filename().string());
      std::string again;
      if (Open(file.string(), OpenMode::ReadWrite, again) == Outcome::Ok) return;
      why = again;
    } else {
      Log::Error("Preferences: " + file.string() + " is damaged (" + why + ") and cannot be moved aside: " +
                 std::strerror(errno));
    }
  } else {
    // A store this process cannot write may still be read: its values carry on in memory.
    std::string readWhy;
    if (Open(file.string(), OpenMode::ReadOnlyCopy, readWhy) == Outcome::Ok) {
      Log::Error("Preferences: cannot write " + file.string() + " (" + why +
                 "); using its stored values in an in-memory store, nothing is written to it");
      _inMemory = true;
      return;
    }
  }
  Log::Error("Preferences: cannot open " + file.string() + " (" + why +
             "); using an in-memory store, nothing is written over the file");
  _inMemory = true;
  std::string ignored;
  Open(":memory:", OpenMode::ReadWrite, ignored);
}

Preferences::~Preferences() { Close(); }

Preferences::Outcome Preferences::Open(const std::string& target, OpenMode mode, std::string& why) {
  Close();
  auto fail = [&](int code, const std::string& what) {
    why = what;
    Close();
    return IsDamage(code) ? Outcome::Damaged : Outcome::CannotOpen;
  };
  if (mode == OpenMode::ReadOnlyCopy) {
    // Read the file as it stands and copy it into memory, where the game may change it freely.
    // Read-only first, which sees writes still in the WAL; where even that needs a file it may
    // not create (a read-only directory without the WAL index), as an immutable file.
    sqlite3* source = nullptr;
    int rc = SQLITE_CANTOPEN;
    for (const char* query : {"?mode=ro", "?immutable=1"}) {
      sqlite3_close(source);
      source = nullptr;
      const std::string uri = "file:" + UriPath(target) + query;
      rc = sqlite3_open_v2(uri.c_str(), &source, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOFOLLOW, nullptr);
      if (rc == SQLITE_OK) rc = sqlite3_exec(source, "SELECT count(*) FROM prefs", nullptr, nullptr, nullptr);
      if (rc == SQLITE_OK) break;
      why = source ? sqlite3_errmsg(source) : sqlite3_errstr(rc);
    }
    if (rc != SQLITE_OK) {
      sqlite3_close(source);
      return Outcome::CannotOpen;
    }
    rc = sqlite3_open_v2(":memory:", &_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    sqlite3_backup* copy = rc == SQLITE_OK ? sqlite3_backup_init(_db, "main", source, "main") : nullptr;
    if (copy) {
      sqlite3_backup_step(copy, -1);
      sqlite3_backup_finish(copy);
    }
    rc = _db ? sqlite3_errcode(_db) : rc;
    sqlite3_close(source);
    if (!copy || rc != SQLITE_OK) return fail(SQLITE_CANTOPEN, "copy failed");
  } else {
    int rc = sqlite3_open_v2(target.c_str(), &_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW,
                             nullptr);
    if (rc != SQLITE_OK) return fail(rc, _db ? sqlite3_errmsg(_db) : sqlite3_errstr(rc));
  }
  sqlite3_busy_timeout(_db, 2000);
  sqlite3_extended_result_codes(_db, 1);
  // Everything is checked before anything is written (the WAL switch rewrites the header and
  // makes "-wal" and "-shm"): a store the game refuses keeps its bytes.
  int shapeCode = SQLITE_OK;
  const std::string foreign = ForeignShape(_db, shapeCode);
  if (!foreign.empty()) return fail(SQLITE_FORMAT, foreign);
  if (shapeCode != SQLITE_OK) return fail(shapeCode, sqlite3_errmsg(_db));
  if (const Outcome checked = QuickCheck(why); checked != Outcome::Ok) {
    Close();
    return checked;
  }
  const char* setup =
      mode == OpenMode::ReadOnlyCopy
          ? "CREATE TABLE IF NOT EXISTS prefs(key TEXT PRIMARY KEY NOT NULL, kind INTEGER NOT NULL, value) WITHOUT ROWID;"
          : "PRAGMA journal_mode=WAL;"
            "PRAGMA synchronous=NORMAL;"
            "CREATE TABLE IF NOT EXISTS prefs(key TEXT PRIMARY KEY NOT NULL, kind INTEGER NOT NULL, value) WITHOUT ROWID;";
  char* error = nullptr;
  if (sqlite3_exec(_db, setup, nullptr, nullptr, &error) != SQLITE_OK) {
    const int code = sqlite3_extended_errcode(_db);
    const std::string what = error ? error : sqlite3_errmsg(_db);
    sqlite3_free(error);
    return fail(code, what);
  }
  struct {
    sqlite3_stmt** statement;
    const char* sql;
  } statements[] = {
      {&_select, "SELECT kind, value FROM prefs WHERE key = ?1"},
      {&_upsert,
       "INSERT INTO prefs(key, kind, value) VALUES(?1, ?2, ?3) "
       "ON CONFLICT(key) DO UPDATE SET kind = excluded.kind, value = excluded.value"},
      {&_delete, "DELETE FROM prefs WHERE key = ?1"},
      {&_deleteAll, "DELETE FROM prefs"},
  };
  for (auto& st : statements) {
    if (sqlite3_prepare_v3(_db, st.sql, -1, SQLITE_PREPARE_PERSISTENT, st.statement, nullptr) != SQLITE_OK)
      return fail(sqlite3_extended_errcode(_db), std::string("cannot prepare a statement: ") + sqlite3_errmsg(_db));
  }
  return Outcome::Ok;
}

Preferences::Outcome Preferences::QuickCheck(std::string& why) {
  // A valid header over damaged pages only shows when the pages are read: check them now, while
  // starting over is still cheap.
  sqlite3_stmt* check = nullptr;
  std::string verdict;
  int code = SQLITE_OK;
  if (sqlite3_prepare_v2(_db, "PRAGMA quick_check", -1, &check, nullptr) == SQLITE_OK) {
    if (sqlite3_step(check) == SQLITE_ROW) {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(check, 0));
      verdict = text ? text : "";
    } else {
      code = sqlite3_extended_errcode(_db);
    }
  } else {
    code = sqlite3_extended_errcode(_db);
  }
  sqlite3_finalize(check);
  if (verdict != "ok") {
    const std::string what = "integrity check failed: " + (verdict.empty() ? std::string(sqlite3_errmsg(_db)) : verdict);
    // A check that could not even run (locked, unreadable) says nothing about the file.
    why = what;
    return IsDamage(verdict.empty() && !IsDamage(code) ? code : SQLITE_CORRUPT) ? Outcome::Damaged : Outcome::CannotOpen;
  }
  return Outcome::Ok;
}

void Preferences::Close() {
  for (sqlite3_stmt** s : {&_select, &_upsert, &_delete, &_deleteAll}) {
    sqlite3_finalize(*s);
    *s = nullptr;
  }
  if (_db) sqlite3_close(_db);
  _db = nullptr;
}

void Preferences::Report(std::string_view what) const {
  Log::Error("Preferences: " + std::string(what) + " failed: " + (_db ? sqlite3_errmsg(_db) : "no store"));
}

sqlite3_stmt* Preferences::FindRow(std::string_view key, Kind kind) const {
  if (!_select) return nullptr;
  BindKey(_select, 1, key);
  int rc = sqlite3_step(_select);
  if (rc == SQLITE_ROW && sqlite3_column_int(_select, 0) == int(kind)) return _select;
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) Report("read of \"" + std::string(key) + "\"");
  return nullptr;
}

int Preferences::GetInt(std::string_view key, int defaultValue) const {
  StatementReset reset{_select};
  sqlite3_stmt* row = FindRow(key, Kind::Int);
  return row ? sqlite3_column_int(row, 1) : defaultValue;
}

float Preferences::GetFloat(std::string_view key, float defaultValue) const {
  StatementReset reset{_select};
  sqlite3_stmt* row = FindRow(key, Kind::Float);
  return row ? std::bit_cast<float>(uint32_t(sqlite3_column_int64(row, 1))) : defaultValue;
}

std::string Preferences::GetString(std::string_view key, std::string_view defaultValue) const {
  StatementReset reset{_select};
  sqlite3_stmt* row = FindRow(key, Kind::String);
  if (!row) return std::string(defaultValue);
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_blob(row, 1));
  return text ? std::string(text, size_t(sqlite3_column_bytes(row, 1))) : std::string();
}

bool Preferences::HasKey(std::string_view key) const {
  if (!_select) return false;
  StatementReset reset{_select};
  BindKey(_select, 1, key);
  int rc = sqlite3_step(_select);
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) Report("read of \"" + std::string(key) + "\"");
  return rc == SQLITE_ROW;
}

void Preferences::Set(std::string_view key, Kind kind, long long number, std::string_view text) {
  if (!_upsert) return;
  StatementReset reset{_upsert};
  BindKey(_upsert, 1, key);
  sqlite3_bind_int(_upsert, 2, int(kind));
  if (kind == Kind::String)
    sqlite3_bind_text(_upsert, 3, text.data(), int(text.size()), SQLITE_TRANSIENT);
  else
    sqlite3_bind_int64(_upsert, 3, number);
  if (sqlite3_step(_upsert) != SQLITE_DONE) Report("write of \"" + std::string(key) + "\"");
}

void Preferences::SetInt(std::string_view key, int value) { Set(key, Kind::Int, value, {}); }

void Preferences::SetFloat(std::string_view key, float value) {
  Set(key, Kind::Float, std::bit_cast<uint32_t>(value), {});
}

void Preferences::SetString(std::string_view key, std::string_view value) {
  Set(key, Kind::String, 0, value.data() ? value : std::string_view(""));
}

void Preferences::DeleteKey(std::string_view key) {
  if (!_delete) return;
  StatementReset reset{_delete};
  BindKey(_delete, 1, key);
  if (sqlite3_step(_delete) != SQLITE_DONE) Report("delete of \"" + std::string(key) + "\"");
}

void Preferences::DeleteAll() {
  if (!_deleteAll) return;
  StatementReset reset{_deleteAll};
  if (sqlite3_step(_deleteAll) != SQLITE_DONE) Report("delete of all keys");
}

}  // namespace engine
