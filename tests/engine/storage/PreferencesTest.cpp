/*
 * These tests check the SQLite-backed key-value store: typed reads with defaults, values that
 * outlive the object or its process, and what happens when the file cannot be used. Many of them
 * write through one Preferences, let it go out of scope, and open another on the same path to see
 * what reached the disk. An unusable file is moved aside and a fresh store started, while a link,
 * a missing directory or a lack of write permission leads to a store held in memory. Log captures
 * begin before the constructor, since opening is where these decisions are made and logged.
 */
#include "engine/storage/Preferences.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sqlite3.h>
#include <unistd.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <limits>

#include "engine/storage/Files.h"
#include "engine/base/Log.h"
#include "tests/support/OtherUser.h"
#include "tests/support/TempDir.h"

namespace {

using engine::Preferences;
using testsupport::TempDir;

TEST(PreferencesTest, MissingKeysGiveTheDefaults) {
  TempDir dir;
  Preferences prefs(dir / Preferences::kFileName);
  EXPECT_EQ(prefs.GetInt("theme", -1), -1);
  EXPECT_EQ(prefs.GetInt("bestScore"), 0);
  EXPECT_EQ(prefs.GetFloat("volume", 1.0f), 1.0f);
  EXPECT_EQ(prefs.GetString("name", "none"), "none");
  // Reading with a default does not store that default.
  EXPECT_FALSE(prefs.HasKey("theme"));
  EXPECT_FALSE(prefs.IsInMemory());
}

TEST(PreferencesTest, StoresEachKindAndOverwrites) {
  TempDir dir;
  Preferences prefs(dir / Preferences::kFileName);
  prefs.SetInt("bestScore", 2048);
  prefs.SetFloat("volume", 0.5f);
  prefs.SetString("user", "Zoë");
  EXPECT_EQ(prefs.GetInt("bestScore"), 2048);
  EXPECT_EQ(prefs.GetFloat("volume", 1.0f), 0.5f);
  EXPECT_EQ(prefs.GetString("user"), "Zoë");
  prefs.SetInt("bestScore", -7);
  EXPECT_EQ(prefs.GetInt("bestScore"), -7);
  prefs.SetInt("extremes", std::numeric_limits<int>::min());
  EXPECT_EQ(prefs.GetInt("extremes"), std::numeric_limits<int>::min());
  // Three bytes with a NUL in the middle, stored under an empty key: neither the value's length
  // nor the key may depend on C string rules.
  std::string withNul("a\0b", 3);
  prefs.SetString("", withNul);
  EXPECT_EQ(prefs.GetString(""), withNul);
  prefs.SetString("empty", "");
  EXPECT_TRUE(prefs.HasKey("empty"));
  // A stored empty string wins over the default, so empty and missing stay apart.
  EXPECT_EQ(prefs.GetString("empty", "default"), "");
}

// Each key holds one value together with its kind. A getter of another kind neither converts it
// nor fails, but HasKey still reports the key because it does not look at the kind.
TEST(PreferencesTest, ReadingAnotherKindGivesTheDefault) {
  TempDir dir;
  Preferences prefs(dir / Preferences::kFileName);
  prefs.SetFloat("abr_defaultTheme", 0.25f);
  EXPECT_EQ(prefs.GetInt("abr_defaultTheme", 9), 9);
  EXPECT_EQ(prefs.GetString("abr_defaultTheme", "s"), "s");
  EXPECT_TRUE(prefs.HasKey("abr_defaultTheme"));
  prefs.SetInt("abr_defaultTheme", 3);  // a set replaces the kind too
  EXPECT_EQ(prefs.GetFloat("abr_defaultTheme", -1.0f), -1.0f);
  EXPECT_EQ(prefs.GetInt("abr_defaultTheme"), 3);
}

// The comparison is on bits because == would call a NaN different from itself and -0.0f equal to
// 0.0f. SQLite stores a NaN bound as a double as NULL, so the payload case fails for a store that
// keeps floats as plain doubles.
TEST(PreferencesTest, FloatsRoundTripBitForBit) {
  TempDir dir;
  const float values[] = {0.1f,
                          -0.0f,
                          1.0f / 3.0f,
                          std::numeric_limits<float>::denorm_min(),
                          std::numeric_limits<float>::max(),
                          -std::numeric_limits<float>::infinity(),
                          std::bit_cast<float>(uint32_t(0x7fc12345)),  // NaN with a payload
                          -1.0f};
  {
    // This store is closed at the end of the block, so the values below come from the file.
    Preferences prefs(dir / Preferences::kFileName);
    for (size_t i = 0; i < std::size(values); ++i) prefs.SetFloat("f" + std::to_string(i), values[i]);
  }
  Preferences prefs(dir / Preferences::kFileName);
  for (size_t i = 0; i < std::size(values); ++i)
    EXPECT_EQ(std::bit_cast<uint32_t>(prefs.GetFloat("f" + std::to_string(i), 7.0f)), std::bit_cast<uint32_t>(values[i]))
        << i;
}

TEST(PreferencesTest, DeletesOneKeyOrAll) {
  TempDir dir;
  Preferences prefs(dir / Preferences::kFileName);
  prefs.SetInt("a", 1);
  prefs.SetInt("b", 2);
  prefs.DeleteKey("a");
  EXPECT_FALSE(prefs.HasKey("a"));
  EXPECT_EQ(prefs.GetInt("a", 5), 5);
  EXPECT_TRUE(prefs.HasKey("b"));
  // Deleting a key that was not set is harmless.
  prefs.DeleteKey("never-set");
  prefs.DeleteAll();
  EXPECT_FALSE(prefs.HasKey("b"));
}

// Both objects stay open for the whole test. Each get has to go to the file, since a value
// remembered in either object would be stale after the other one writes or deletes.
TEST(PreferencesTest, NoCacheTwoStoresOnOneFileSeeEachOtherAtOnce) {
  TempDir dir;
  Preferences first(dir / Preferences::kFileName);
  Preferences second(dir / Preferences::kFileName);
  first.SetInt("theme", 2);
  EXPECT_EQ(second.GetInt("theme", -1), 2);
  second.SetInt("theme", 3);
  EXPECT_EQ(first.GetInt("theme", -1), 3);
  second.DeleteAll();
  EXPECT_FALSE(first.HasKey("theme"));
}

TEST(PreferencesTest, ValuesPersistAcrossReopening) {
  TempDir dir;
  { Preferences(dir / Preferences::kFileName).SetInt("IntroTutorialPassed", 1); }
  // The first store was a temporary, destroyed at the end of its statement, so it is closed before
  // this one opens.
  EXPECT_EQ(Preferences(dir / Preferences::kFileName).GetInt("IntroTutorialPassed"), 1);
}

// SIGKILL runs no destructors, so anything kept back until closing would be lost. Each set has to
// be committed by the time it returns. This covers the death of the process, not a loss of power.
TEST(PreferencesTest, AProcessKilledRightAfterASetLosesNothing) {
  TempDir dir;
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    Preferences prefs(dir / Preferences::kFileName);
    prefs.SetInt("bestScore", 4096);
    prefs.SetFloat("volume", 0.0f);
    prefs.SetString("campaign", "spring");
    ::raise(SIGKILL);
    ::_exit(3);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  Preferences prefs(dir / Preferences::kFileName);
  EXPECT_EQ(prefs.GetInt("bestScore"), 4096);
  // The stored 0.0 differs from the default of 1.0, so a lost value would show.
  EXPECT_EQ(prefs.GetFloat("volume", 1.0f), 0.0f);
  EXPECT_EQ(prefs.GetString("campaign"), "spring");
}

TEST(PreferencesTest, GarbageFileIsLoggedAndReplacedByAFreshStore) {
  TempDir dir;
  std::filesystem::path file = dir / Preferences::kFileName;
  // The file does not begin with SQLite's header text, so it is refused as not being a database at
  // all.
  const std::string garbage = std::string(10000, '\x5a') + "not a database";
  ASSERT_TRUE(engine::Files::WriteFileAtomic(file, garbage));
  engine::Log::Capture log;
  Preferences prefs(file);
  EXPECT_TRUE(log.Contains("replacing unusable store"));
  EXPECT_EQ(engine::Files::ReadFile(dir / "prefs.sqlite.damaged"), garbage) << "the old file is kept aside";
  EXPECT_FALSE(prefs.IsInMemory());
  EXPECT_FALSE(prefs.HasKey("theme"));
  prefs.SetInt("theme", 1);
  // A second store reads the value while the first is still open, which shows that the replacement
  // is a real file.
  EXPECT_EQ(Preferences(file).GetInt("theme", -1), 1);
}

TEST(PreferencesTest, DamagedPagesBehindAValidHeaderAreReplacedToo) {
  TempDir dir;
  std::filesystem::path file = dir / Preferences::kFileName;
  {
    // Closing the store at the end of this block lets SQLite fold any write-ahead log into the
    // main file, so the bytes read next are complete.
    Preferences prefs(file);
    for (int i = 0; i < 2000; ++i) prefs.SetString("key" + std::to_string(i), std::string(50, 'v'));
  }
  std::string bytes = engine::Files::ReadFile(file).value();
  ASSERT_GT(bytes.size(), 8192u);
  ASSERT_TRUE(bytes.starts_with("SQLite format 3"));
  // SQLite's file header is the first 100 bytes. Leaving them alone keeps the file recognisable as
  // a database while everything after them, starting with the first page's own structure, is
  // overwritten. The pattern is computed, so the damage is the same on every run.
  for (size_t i = 100; i < bytes.size(); ++i) bytes[i] = char(i * 7919 % 251);
  ASSERT_TRUE(engine::Files::WriteFileAtomic(file, bytes));
  // The usual name for a store moved aside is already taken, which forces the "-2" suffix checked
  // below.
  ASSERT_TRUE(engine::Files::WriteFileAtomic(dir / "prefs.sqlite.damaged", "an older one"));
  engine::Log::Capture log;
  Preferences prefs(file);
  EXPECT_TRUE(log.Contains("replacing unusable store"));
  EXPECT_EQ(engine::Files::ReadFile(dir / "prefs.sqlite.damaged-2"), bytes) << "kept aside without replacing the older one";
  EXPECT_EQ(engine::Files::ReadFile(dir / "prefs.sqlite.damaged"), "an older one");
  prefs.SetInt("a", 5);
  EXPECT_EQ(prefs.GetInt("a"), 5);
  EXPECT_FALSE(prefs.HasKey("key1"));
}

// A store that opens but whose "prefs" is not the game's table would make every start a first
// launch and keep nothing: it is moved aside as it was (no WAL switch on it, no "-wal" or
// "-shm" made for it) and a good store starts.
TEST(PreferencesTest, AStoreWhoseTableIsNotTheGamesIsMovedAsideWhole) {
  // Each case is a sound SQLite file whose "prefs" fails in its own way. The view has the right
  // column names but is no table, and without a key nothing keeps a name unique. An INTEGER
  // PRIMARY KEY refuses text keys. In the last case the table is as it should be and only the
  // trigger stands in the way, so looking at columns alone would miss it.
  const struct {
    const char* name;
    const char* sql;
  } cases[] = {
      {"other columns", "CREATE TABLE prefs(name TEXT PRIMARY KEY, v INTEGER)"},
      {"a view", "CREATE TABLE t(key TEXT PRIMARY KEY NOT NULL, kind INTEGER NOT NULL, value);"
                 "CREATE VIEW prefs AS SELECT * FROM t"},
      {"no key", "CREATE TABLE prefs(key TEXT, kind INTEGER, value)"},
      {"an integer key", "CREATE TABLE prefs(key INTEGER PRIMARY KEY, kind INTEGER, value)"},
      {"a trigger that refuses writes",
       "CREATE TABLE prefs(key TEXT PRIMARY KEY NOT NULL, kind INTEGER NOT NULL, value) WITHOUT ROWID;"
       "CREATE TRIGGER refuse BEFORE INSERT ON prefs BEGIN SELECT RAISE(ABORT, 'refused'); END"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::filesystem::path file = dir / Preferences::kFileName;
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, c.sql, nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    // Taken after the raw connection is closed, so it holds all that SQLite wrote and can be
    // compared byte for byte with the file moved aside.
    const std::string before = engine::Files::ReadFile(file).value();
    {
      engine::Log::Capture log;
      Preferences prefs(file);
      EXPECT_FALSE(prefs.IsInMemory());
      EXPECT_TRUE(log.Contains("replacing unusable store")) << "one line says why";
      prefs.SetInt("theme", 1);
    }
    EXPECT_EQ(engine::Files::ReadFile(dir / "prefs.sqlite.damaged"), before) << "the refused store keeps its bytes";
    // Either of these would mean that the refused store had been switched to a write-ahead log
    // before it was moved.
    for (const char* extra : {"prefs.sqlite.damaged-wal", "prefs.sqlite.damaged-shm"})
      EXPECT_FALSE(std::filesystem::exists(dir / extra)) << extra;
    EXPECT_EQ(Preferences(file).GetInt("theme", -1), 1) << "the next start finds what was stored";
  }
}

TEST(PreferencesTest, ALinkedStoreIsNotFollowed) {
  TempDir dir, elsewhere;
  const std::filesystem::path outside = elsewhere / "theirs.sqlite";
  Preferences(outside).SetInt("theme", 2);
  // The outside store was a temporary and is closed by now, so its bytes change only if something
  // writes through the link.
  const std::string before = engine::Files::ReadFile(outside).value();
  std::filesystem::create_symlink(outside, dir / Preferences::kFileName);
  engine::Log::Capture log;
  {
    Preferences prefs(dir / Preferences::kFileName);
    EXPECT_TRUE(prefs.IsInMemory());
    // The linked file holds 2, so getting the default proves that it was not even read.
    EXPECT_EQ(prefs.GetInt("theme", -1), -1);
    prefs.SetInt("theme", 3);
  }
  EXPECT_TRUE(log.Contains("symbolic link"));
  EXPECT_EQ(engine::Files::ReadFile(outside), before);
  EXPECT_TRUE(std::filesystem::is_symlink(dir / Preferences::kFileName));
}

// The store does not create its parent directory. Sets and gets still work, but only for the life
// of this object.
TEST(PreferencesTest, UncreatableFileFallsBackToAnInMemoryStore) {
  TempDir dir;
  engine::Log::Capture log;
  Preferences prefs(dir / "missing-dir" / Preferences::kFileName);
  EXPECT_TRUE(prefs.IsInMemory());
  EXPECT_TRUE(log.Contains("in-memory store"));
  prefs.SetInt("lifeMode", 1);
  EXPECT_EQ(prefs.GetInt("lifeMode"), 1);
}

// A sound store this process may not write is never deleted or written: another user's file
// is not even readable, so the store starts empty in memory; in a read-only directory its
// values are read and play carries on with them in memory.
TEST(PreferencesTest, AStoreThatCannotBeWrittenIsLeftAsItIsAndReadWhereItCanBe) {
  // With 0600 the other user cannot open the file, so it sees the default of -1. With 0644 in a
  // 0555 directory it can read the stored 2 but cannot create files beside it.
  const struct {
    const char* name;
    mode_t fileMode, dirMode;
    int themeSeen;
  } cases[] = {{"another user's file", 0600, 0777, -1}, {"a read-only data directory", 0644, 0555, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    testsupport::OpenUpForAnotherUser(dir.path().string());
    const std::filesystem::path data = dir / "data";
    std::filesystem::create_directory(data);
    const std::filesystem::path file = data / Preferences::kFileName;
    {
      Preferences prefs(file);
      prefs.SetInt("theme", 2);
      prefs.SetInt("bestScore", 900);
    }
    // The modes are tightened only after the store is written and closed, because making it needs
    // write access to the directory.
    ASSERT_EQ(::chmod(file.c_str(), c.fileMode), 0);
    ASSERT_EQ(::chmod(data.c_str(), c.dirMode), 0);
    const std::string before = engine::Files::ReadFile(file).value();
    std::string skip;
    const bool ok = testsupport::RunAsAnotherUser(
        [&] {
          engine::Log::Capture log;
          Preferences prefs(file);
          // Read before the set below, so it shows what was loaded from the file and not what was
          // put in memory.
          const int theme = prefs.GetInt("theme", -1);
          prefs.SetInt("theme", 3);
          const bool good = prefs.IsInMemory() && theme == c.themeSeen && prefs.GetInt("theme") == 3 &&
                            log.Contains("nothing is written");
          // The bool alone would not tell which condition failed, so the values are printed.
          if (!good) std::fprintf(stderr, "in memory %d, theme %d\n", int(prefs.IsInMemory()), theme);
          return good;
        },
        &skip);
    ::chmod(data.c_str(), 0755);
    // The directory's mode is restored before this, as GTEST_SKIP returns from the whole test and
    // the cleanup still has to remove the files.
    if (!skip.empty()) GTEST_SKIP() << skip;
    EXPECT_TRUE(ok);
    EXPECT_EQ(engine::Files::ReadFile(file), before) << "the file is left as it was";
    EXPECT_FALSE(std::filesystem::exists(data / "prefs.sqlite.damaged"));
    // The owner opens the file again and finds the other value in place, so the store is still
    // usable and not merely unchanged.
    EXPECT_EQ(Preferences(file).GetInt("bestScore"), 900);
  }
}

}  // namespace
