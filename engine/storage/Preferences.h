#pragma once
#include <filesystem>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace engine {

// The key-value preferences store, backed by SQLite (the data directory's "prefs.sqlite").
// Every get reads the store and every set writes it: there is no cache in front, so two stores
// open on the same file see each other's writes at once.
//
// Each value keeps its kind (int, float, string); reading a key as another kind returns the
// default, as mobile engines' stores do. Floats are stored as their 32-bit pattern, so every
// float (including -0 and NaN payloads) reads back bit for bit.
//
// Durability: WAL journal with synchronous=NORMAL, so a set that has returned survives the
// process being killed (not necessarily a power cut).
//
// A file that opens but is not a sound store (not a database, damaged pages) is renamed aside
// ("prefs.sqlite.damaged"), never deleted, and a fresh store takes its place. A file this
// process cannot open for writing (another user's, a read-only directory) is never touched:
// its values are read into an in-memory store when they can be read, and the game runs on
// that; otherwise the store starts empty in memory. Both are logged.
// Main thread only.
class Preferences {
public:
  static constexpr const char* kFileName = "prefs.sqlite";

  explicit Preferences(const std::filesystem::path& file);
  ~Preferences();
  Preferences(const Preferences&) = delete;
  Preferences& operator=(const Preferences&) = delete;

  int GetInt(std::string_view key, int defaultValue = 0) const;
  float GetFloat(std::string_view key, float defaultValue = 0.0f) const;
  std::string GetString(std::string_view key, std::string_view defaultValue = "") const;
  void SetInt(std::string_view key, int value);
  void SetFloat(std::string_view key, float value);
  void SetString(std::string_view key, std::string_view value);
  bool HasKey(std::string_view key) const;
  void DeleteKey(std::string_view key);
  void DeleteAll();

  // True when the file could not be written and the store lives in memory only.
  bool IsInMemory() const { return _inMemory; }

private:
  enum class Kind { Int = 0, Float = 1, String = 2 };

  enum class Outcome { Ok, CannotOpen, Damaged };
  enum class OpenMode { ReadWrite, ReadOnlyCopy };
  Outcome Open(const std::string& target, OpenMode mode, std::string& why);
  // Reads every page of the open store; its verdict, and `why` when it is not Ok.
  Outcome QuickCheck(std::string& why);
  void Close();
  void Set(std::string_view key, Kind kind, long long number, std::string_view text);
  sqlite3_stmt* FindRow(std::string_view key, Kind kind) const;  // stepped onto the row, or null
  void Report(std::string_view what) const;

  std::filesystem::path _file;
  sqlite3* _db = nullptr;
  sqlite3_stmt* _select = nullptr;
  sqlite3_stmt* _upsert = nullptr;
  sqlite3_stmt* _delete = nullptr;
  sqlite3_stmt* _deleteAll = nullptr;
  bool _inMemory = false;
};

}  // namespace engine
