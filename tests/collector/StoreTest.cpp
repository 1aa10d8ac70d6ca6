/*
 * Drives SqliteStore directly, without HTTP, and checks what its commits leave in the database.
 * The fixture's Commit parses lists of records as real uploads, hands them to the store as one
 * group and returns the counts the store wrote back. Count then reads the tables through the
 * store's own connection. Each test has a fresh directory, and Reopen closes and reopens the file
 * in it to show what survives outside memory.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "collector/HttpClient.h"
#include "collector/SqliteStore.h"
#include "tests/collector/CollectorTestUtil.h"
#include "tests/support/TempDir.h"

using collectortest::GameStats;
using collectortest::MakeRecord;

namespace {

const std::string kA = "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", kB = "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb";

class StoreTest : public ::testing::Test {
protected:
  void SetUp() override { Reopen(); }
  void Reopen() {
    // Closes the old connection before the same file is opened again.
    store.reset();
    std::string error;
    store = collector::SqliteStore::Open((dir / "c.db").string(), error);
    ASSERT_TRUE(store) << error;
  }
  // Commits the uploads together, as one group; returns each one's (new, rejected).
  std::vector<std::pair<int, int>> Commit(const std::vector<std::vector<std::string>>& uploads, int64_t now = 0) {
    bodies.clear();
    // Sized once, before any address is taken: the uploads point into these bodies, and growing
    // the vector later could move them.
    bodies.resize(uploads.size());
    // Full size from the start for the same reason, as pointers holds the addresses of its
    // elements.
    std::vector<collector::Upload> u(uploads.size());
    std::vector<collector::Upload*> pointers;
    for (size_t i = 0; i < uploads.size(); ++i) {
      EXPECT_TRUE(bodies[i].Parse(collector::FormEncode({{"datas", collectortest::Array(uploads[i])}})));
      u[i].records = &bodies[i].records;
      // 0 means the current clock; a test that compares times with the time of receipt passes its
      // own.
      u[i].receivedAt = now ? now : collectortest::NowMs();
      pointers.push_back(&u[i]);
    }
    std::string error;
    EXPECT_TRUE(store->Commit(pointers, error)) << error;
    std::vector<std::pair<int, int>> out;
    // The store fills in fresh and rejected during Commit, through the pointers it was given.
    for (const auto& x : u) out.emplace_back(x.fresh, x.rejected);
    return out;
  }
  int64_t Count(const std::string& sql) {
    collector::SqliteStatement s(store->db(), sql);
    EXPECT_TRUE(s.ok()) << sql;
    // -1 marks a query without a row, which no count(*) can give.
    return s.Step() == SQLITE_ROW ? s.Int(0) : -1;
  }

  testsupport::TempDir dir{"collector-store"};
  std::unique_ptr<collector::SqliteStore> store;
  // Owns the records of the latest Commit; the next one replaces them.
  std::vector<collector::Body> bodies;
};

// A copy is absorbed whether it comes in the same upload, in another upload of the same
// group commit, or later; rejected records are kept once with their reason.
TEST_F(StoreTest, CopiesAreStoredOnceAndCountedAsNotNew) {
  const std::string r1 = MakeRecord("install", 1000, kA, 1), r2 = MakeRecord("session_start", 1001, kA, 1);
  const std::string bad = MakeRecord("GameStarted", 1002, kA, 1);
  // The first upload brings r1 and r2 as new and absorbs the second r1. In the second upload r2 is
  // already a copy, although both belong to one commit, and bad is rejected for its missing Theme.
  auto first = Commit({{r1, r2, r1}, {r2, bad}});
  EXPECT_EQ(first[0], std::make_pair(2, 0));
  EXPECT_EQ(first[1], std::make_pair(0, 1));
  // A rejected record is counted again each time it is sent, even though the table keeps it once.
  EXPECT_EQ(Commit({{r1, bad}})[0], std::make_pair(0, 1));
  EXPECT_EQ(Count("SELECT count(*) FROM events"), 2);
  EXPECT_EQ(Count("SELECT count(*) FROM rejects WHERE reason LIKE '%lacks \"Theme\"%'"), 1);
  // 3 + 2 + 2 records received, less 2 new and 2 rejected, leaves 3 copies.
  EXPECT_EQ(Count("SELECT sum(records) - sum(new) - sum(rejected) FROM ingest_minutes"), 3);
  Reopen();
  // After reopening, the copies can be recognised only from the file.
  EXPECT_EQ(Commit({{r1, r2}})[0], std::make_pair(0, 0));
}

TEST_F(StoreTest, EventsKeepTheContractColumnsAndSideTablesFillInTheSameCommit) {
  // The records are listed out of time order on purpose of the checks below: the install comes
  // after a later session_start, and the attribution "first" after "late".
  const int64_t now = 1799000000000, day = 86400000;
  Commit({{MakeRecord("session_start", now - 5000, kA, 1, "", 3, 2), MakeRecord("install", now - 6000, kA, 1, "", 3, 2),
           MakeRecord("GameStarted", now - 4000, kA, 1, "\"Theme\":2", 3, 2),
           MakeRecord("TutorialCompleted", now - 3000, kA, 1, "\"tutorialName\":\"Intro\"", 3, 2),
           MakeRecord("GameEnded", now - 2000, kA, 1, GameStats(420), 3, 2),
           MakeRecord("AdFinished", now - 1000, kA, 1, "\"AdType\":\"Continue\",\"IsRewarded\":1", 3, 2),
           MakeRecord("AttributionChanged", now - 500, kA, 1, "\"network\":\"late\"", 3, 2),
           MakeRecord("AttributionChanged", now - 900, kA, 1, "\"network\":\"first\",\"campaign\":\"spring\"", 3, 2),
           MakeRecord("session_start", now + 2 * day, kB, 2), MakeRecord("session_start", now - 31 * day, kB, 3),
           MakeRecord("session_start", now + day / 2, kB, 4)}},
         now);
  // The 16 bytes are the stored key; all 11 records carry the receipt time that was passed in.
  EXPECT_EQ(Count("SELECT count(*) FROM events WHERE length(hash) = 16 AND received_at = " + std::to_string(now)), 11);
  EXPECT_EQ(Count("SELECT count(*) FROM events WHERE udid = '" + kA + "' AND ab_defaultTheme = 3 AND "
                  "ab_levelUpBallAmount = 2 AND flagged = 0 AND raw LIKE '{\"type\":%'"), 8);
  // Two of kB's records are flagged, 2 days ahead and 31 days old; the one 12 hours ahead is not.
  // Flagged records are still stored.
  EXPECT_EQ(Count("SELECT count(*) FROM events WHERE flagged = 1"), 2);
  EXPECT_EQ(Count("SELECT installed_at FROM devices WHERE udid = '" + kA + "'"), now - 6000);
  // The earliest time wins, not the first one listed: the session_start at now - 5000 came before
  // the install in the upload.
  EXPECT_EQ(Count("SELECT first_seen FROM devices WHERE udid = '" + kA + "'"), now - 6000);
  EXPECT_EQ(Count("SELECT last_seen FROM devices WHERE udid = '" + kA + "'"), now - 500);
  EXPECT_EQ(Count("SELECT first_game_at FROM devices WHERE udid = '" + kA + "'"), now - 4000);
  EXPECT_EQ(Count("SELECT tutorial_passed_at FROM devices WHERE udid = '" + kA + "'"), now - 3000);
  EXPECT_EQ(Count("SELECT Score FROM games WHERE udid = '" + kA + "' AND type = 'GameEnded'"), 420);
  EXPECT_EQ(Count("SELECT rewarded FROM ads WHERE ad_type = 'Continue'"), 1);
  EXPECT_EQ(Count("SELECT count(*) FROM attribution WHERE network = 'first' AND campaign = 'spring'"), 1);
  // Sessions alone create the device row but leave its install time NULL.
  EXPECT_EQ(Count("SELECT installed_at IS NULL FROM devices WHERE udid = '" + kB + "'"), 1);
}

TEST_F(StoreTest, AForgottenDeviceLosesItsRecordsAndLaterOnesAreRefused) {
  // The GameStarted without a Theme is rejected, which gives the rejects table a row of kA for
  // Forget to remove.
  Commit({{MakeRecord("install", 1, kA, 1), MakeRecord("GameEnded", 2, kA, 1, GameStats(5)),
           MakeRecord("install", 3, kB, 2), MakeRecord("GameStarted", 4, kA, 1)}});
  // Forgotten through another connection, as `orbvane-collector forget` does while serving.
  {
    std::string error;
    auto other = collector::SqliteStore::Open((dir / "c.db").string(), error);
    ASSERT_TRUE(other && other->Forget(kA, error)) << error;
  }
  for (const char* table : {"events", "devices", "games", "rejects"})
    EXPECT_EQ(Count(std::string("SELECT count(*) FROM ") + table + " WHERE udid = '" + kA + "'"), 0) << table;
  EXPECT_EQ(Count("SELECT count(*) FROM events"), 1);
  // The open store must heed what the other connection did: kA's record is refused and counted as
  // rejected, while kB's in the same upload is stored.
  EXPECT_EQ(Commit({{MakeRecord("session_start", 9, kA, 5), MakeRecord("session_start", 9, kB, 5)}})[0],
            std::make_pair(1, 1));
  EXPECT_EQ(Count("SELECT count(*) FROM events WHERE udid = '" + kA + "'"), 0);
}

TEST_F(StoreTest, TheSchemaVersionIsKeptAndANewerFileIsRefused) {
  // The version is the number of migrations applied, so adding one raises it by one.
  EXPECT_EQ(Count("PRAGMA user_version"), int64_t(collector::SqliteMigrations().size()));
  Commit({{MakeRecord("install", 1, kA, 1)}});
  Reopen();  // migrating an up-to-date file changes nothing
  EXPECT_EQ(Count("SELECT count(*) FROM events"), 1);
  std::string error;
  {
    collector::SqliteDb db;
    ASSERT_TRUE(db.Open((dir / "c.db").string(), error));
    // 99 must stay above the number of migrations for the file to count as newer.
    ASSERT_TRUE(db.Exec("PRAGMA user_version = 99", error));
  }
  // Drops the connection opened before the version was changed, so the next Open starts from the
  // file.
  store.reset();
  EXPECT_FALSE(collector::SqliteStore::Open((dir / "c.db").string(), error));
  EXPECT_NE(error.find("newer"), std::string::npos) << error;
}

}  // namespace
