/*
 * Feeds the same uploads to a SQLite store and to a ClickHouse store over two local shards, then
 * checks that both give the same report and the same record counts per device. Records go from the
 * generators through CommitAll, which parses them as form bodies and passes them to Store::Commit.
 * The ClickHouse store acknowledges into a local spool and ships later, so WaitShipped has to
 * succeed before the shards are queried. The test is skipped when the cluster cannot be started.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "collector/ClickHouseStore.h"
#include "collector/HttpClient.h"
#include "collector/SqliteStore.h"
#include "collector/report/Report.h"
#include "SyntheticPlayers.h"
#include "LocalClickHouse.h"
#include "tests/collector/CollectorTestUtil.h"
#include "tests/support/TempDir.h"

using namespace collectortest;

namespace {

// Uploads of a few devices, with copies of earlier records and a damaged one in each.
std::vector<std::vector<std::string>> Uploads(int first, int devices) {
  std::vector<std::vector<std::string>> uploads;
  for (int d = first; d < first + devices; ++d) {
    // Identity and content depend on the device number alone, so two calls with overlapping ranges
    // produce identical records for the shared devices.
    const std::string udid = Hex32(uint64_t(d), 11);
    std::vector<std::string> u;
    int64_t t = 1799000000000 + d * 100000;
    u.push_back(MakeRecord("install", ++t, udid, uint64_t(d), "", d % 4 + 1, d % 2 + 1));
    // Between 1 and 5 games: device 7 gets 7 % 5 + 1 = 3, so its upload has 1 install, 6 game
    // records and the two extras below, 9 in all.
    for (int g = 0; g < d % 5 + 1; ++g) {
      u.push_back(MakeRecord("GameStarted", ++t, udid, uint64_t(d), "\"Theme\":1", d % 4 + 1, d % 2 + 1));
      u.push_back(MakeRecord("GameEnded", ++t, udid, uint64_t(d), GameStats(d * 10 + g), d % 4 + 1, d % 2 + 1));
    }
    // Repeats the first GameStarted, a copy within the same upload that the stores must count
    // once.
    u.push_back(u[1]);
    u.push_back(MakeRecord("GameStarted", ++t, udid, uint64_t(d), "\"Theme\":8"));
    uploads.push_back(u);
  }
  return uploads;
}

// Reads lines of a key, a tab and a number. Each line, the last included, must end in a newline,
// because the start of the next one is computed from it.
std::map<std::string, int64_t> Rows(const std::string& tsv) {
  std::map<std::string, int64_t> out;
  size_t at = 0;
  while (at < tsv.size()) {
    const size_t tab = tsv.find('\t', at), end = tsv.find('\n', at);
    out[tsv.substr(at, tab - at)] = std::stoll(tsv.substr(tab + 1, end - tab - 1));
    at = end + 1;
  }
  return out;
}

// Commits all uploads in one call. An upload without an entry in receivedAt is stamped with the
// current time. False means a body did not parse, in which case outcome is left untouched, or that
// the commit failed.
bool CommitAll(collector::Store& store, const std::vector<std::vector<std::string>>& uploads,
               std::vector<collector::Upload>* outcome = nullptr, const std::vector<int64_t>& receivedAt = {}) {
  // Both vectors get their full size up front, because the uploads point into bodies and
  // `pointers` into u; growing either would move the elements.
  std::vector<collector::Body> bodies(uploads.size());
  std::vector<collector::Upload> u(uploads.size());
  std::vector<collector::Upload*> pointers;
  for (size_t i = 0; i < uploads.size(); ++i) {
    if (!bodies[i].Parse(collector::FormEncode({{"datas", Array(uploads[i])}}))) return false;
    u[i].records = &bodies[i].records;
    u[i].receivedAt = i < receivedAt.size() ? receivedAt[i] : NowMs();
    pointers.push_back(&u[i]);
  }
  std::string error;
  const bool ok = store.Commit(pointers, error);
  // The copies still hold `records` pointers into the local bodies, so callers may read their
  // counters but not follow those pointers.
  if (outcome) *outcome = u;
  return ok;
}

// Two local shards behind a Distributed table hold the same records as the SQLite store, also
// those acknowledged by a collector that could not reach the cluster and was restarted; a
// forgotten device leaves every shard.
TEST(ClickHouseTest, TwoShardsHoldWhatSqliteHoldsAndForgetReachesEveryShard) {
  collector::testing::LocalClickHouse cluster;
  std::string error;
  if (!cluster.Start(2, error)) GTEST_SKIP() << error;
  testsupport::TempDir dir("collector-clickhouse");
  auto sqlite = collector::SqliteStore::Open((dir / "sqlite.db").string(), error);
  ASSERT_TRUE(sqlite) << error;
  // Nothing is expected to listen on this address, so what is committed stays in the spool file.
  auto clickhouse = collector::ClickHouseStore::Open((dir / "spool.db").string(), {"http://127.0.0.1:1"}, error);
  ASSERT_TRUE(clickhouse) << error;

  // Acknowledged while no shard runs: kept in the spool. Then synthetic players (re-sends
  // included), in uploads of the records the collector would take at the same moment.
  const auto early = Uploads(1, 20), late = Uploads(15, 40);
  collector::testing::SyntheticOptions options;
  options.seed = 5;
  options.devices = 200;
  options.installDays = 5;
  options.observedDays = 14;
  std::vector<std::vector<std::string>> players;
  std::vector<int64_t> playersAt;
  for (const auto& u : collector::testing::GeneratePlayers(options).uploads) {
    // Starts a new upload when the receive time changes or 50 records are reached, so that one
    // receivedAt holds for the whole upload. Testing for empty first keeps back() valid.
    if (playersAt.empty() || playersAt.back() != u.receivedAt || players.back().size() >= 50) {
      players.emplace_back();
      playersAt.push_back(u.receivedAt);
    }
    players.back().push_back(u.record);
  }
  ASSERT_TRUE(CommitAll(*sqlite, early));
  ASSERT_TRUE(CommitAll(*clickhouse, early));
  ASSERT_FALSE(clickhouse->WaitShipped(std::chrono::milliseconds(300)));
  // The first store is destroyed before the same spool file is opened again, this time with the
  // real shard addresses; the early records must survive that restart.
  clickhouse.reset();
  clickhouse = collector::ClickHouseStore::Open((dir / "spool.db").string(), cluster.Urls(), error);
  ASSERT_TRUE(clickhouse) << error;
  ASSERT_TRUE(CommitAll(*sqlite, late));
  ASSERT_TRUE(CommitAll(*clickhouse, late));
  ASSERT_TRUE(CommitAll(*sqlite, players, nullptr, playersAt));
  ASSERT_TRUE(CommitAll(*clickhouse, players, nullptr, playersAt));
  ASSERT_TRUE(clickhouse->WaitShipped(std::chrono::seconds(20)));

  // The report is the same page from either store.
  std::string fromSqlite, fromClickHouse;
  ASSERT_TRUE(collector::report::BuildReportPage(*collector::report::OpenSqliteSource((dir / "sqlite.db").string()),
                                                 fromSqlite, error))
      << error;
  ASSERT_TRUE(collector::report::BuildReportPage(*collector::report::OpenClickHouseSource(cluster.Urls()), fromClickHouse,
                                                 error))
      << error;
  EXPECT_GT(fromSqlite.size(), 1000u);
  EXPECT_TRUE(fromSqlite == fromClickHouse) << "the two stores' reports differ";

  std::string perDevice, sqliteRows;
  // Counts distinct hashes, so a record that was shipped twice weighs the same as its single row
  // in SQLite. Both queries sort by udid, which lets the texts be compared directly.
  ASSERT_TRUE(clickhouse->Query(0, "SELECT udid, uniqExact(hash) FROM orbvane.events GROUP BY udid ORDER BY udid FORMAT TSV",
                                perDevice));
  {
    collector::SqliteStatement s(sqlite->db(), "SELECT udid, count(*) FROM events GROUP BY udid ORDER BY udid");
    while (s.Step() == SQLITE_ROW) sqliteRows += std::string(s.Text(0)) + "\t" + std::to_string(s.Int(1)) + "\n";
  }
  // Devices 1 to 20 and 15 to 54 overlap in six, which leaves 54 distinct ones, plus the 200
  // synthetic players.
  EXPECT_EQ(Rows(perDevice).size(), 54u + 200u);
  EXPECT_EQ(perDevice, sqliteRows);
  // Both shards hold a part.
  std::string a, b;
  ASSERT_TRUE(clickhouse->Query(0, "SELECT count() FROM orbvane.events_local", a));
  ASSERT_TRUE(clickhouse->Query(1, "SELECT count() FROM orbvane.events_local", b));
  EXPECT_GT(std::stoll(a), 0);
  EXPECT_GT(std::stoll(b), 0);

  // Device 16 lies in both the early and the late range, so its records came in before and after
  // the restart.
  const std::string gone = Hex32(16, 11);
  ASSERT_TRUE(clickhouse->Forget(gone, error)) << error;
  std::string left;
  ASSERT_TRUE(clickhouse->Query(0, "SELECT count() FROM orbvane.events WHERE udid = " + collector::ClickHouseQuote(gone), left));
  EXPECT_EQ(left, "0\n");
  std::vector<collector::Upload> outcome;
  // Forgetting must also last: a new record from the same device is counted as rejected and not
  // stored as fresh.
  ASSERT_TRUE(CommitAll(*clickhouse, {{MakeRecord("session_start", 5, gone, 3)}}, &outcome));
  EXPECT_EQ(outcome[0].rejected, 1);
  EXPECT_EQ(outcome[0].fresh, 0);
}

}  // namespace
