#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <iostream>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "collector/HttpClient.h"
#include "collector/Record.h"
#include "collector/Sqlite.h"
#include "tests/collector/CollectorTestUtil.h"
#include "tests/support/EventLogRecords.h"
#include "tests/support/TempDir.h"

using namespace collectortest;

namespace {

int64_t Scalar(sqlite3* db, const std::string& sql) {
  collector::SqliteStatement s(db, sql);
  return s.ok() && s.Step() == SQLITE_ROW ? s.Int(0) : -1;
}

std::set<collector::Hash> StoredHashes(sqlite3* db) {
  std::set<collector::Hash> out;
  collector::SqliteStatement s(db, "SELECT hash, raw FROM events");
  while (s.Step() == SQLITE_ROW) {
    collector::Hash h;
    const std::string_view blob = s.Blob(0);
    std::copy(blob.begin(), blob.end(), h.begin());
    // The key is the hash of the bytes kept beside it.
    EXPECT_EQ(h, collector::HashOf(s.Text(1)));
    out.insert(h);
  }
  return out;
}

// How many of the records are not in the store.
template <class Records>
size_t Missing(sqlite3* db, const Records& records) {
  const std::set<collector::Hash> stored = StoredHashes(db);
  size_t missing = 0;
  for (const std::string& r : records) missing += !stored.count(collector::HashOf(r));
  return missing;
}

// A fleet of headless bot games, each with its own device, uploading to a live collector while
// some are killed mid-run: every record a game's event log ever held is stored, once, or is
// still in that log for the next start.
TEST(FleetTest, EveryLoggedRecordIsStoredOnceWhateverTheKills) {
  testsupport::TempDir dir("collector-fleet");
  const Certificates certs = MakeCertificates(dir.path());
  CollectorProcess collector(certs, dir / "c.db");
  constexpr int kGames = 6, kRounds = 6;
  std::mutex mutex;
  std::set<std::string> logged;
  std::atomic<int> kills{0};
  auto play = [&](int game) {
    const std::filesystem::path data = dir / ("game" + std::to_string(game));
    std::mt19937 random(unsigned(game) + 1);
    auto run = [&](int seed, double seconds, bool kill) {
      const pid_t pid = SpawnQuiet({ORBVANE_BINARY_DIR "/app/orbvane", "--headless", "--autoplay", "--data-dir", data.string(),
                               "--seed", std::to_string(seed), "--seconds", std::to_string(seconds), "--set",
                               "analytics.host=127.0.0.1:" + std::to_string(collector.port()), "--set",
                               "analytics.caBundle=" + certs.ca.string()});
      if (kill) {
        std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(50, 300)(random)));
        ::kill(pid, SIGKILL);
      }
      const int status = WaitFor(pid);
      if (kill && WIFSIGNALED(status)) ++kills;
      std::lock_guard lock(mutex);
      for (std::string& r : testsupport::StoredRecords(data / "mb_an_el")) logged.insert(std::move(r));
      return status;
    };
    // A run to be killed is long enough to be still playing when the kill comes.
    for (int round = 0; round < kRounds; ++round) {
      const bool kill = std::bernoulli_distribution(0.6)(random);
      run(game * 100 + round + 1, kill ? 3600 : 120, kill);
    }
    // Then played to normal ends until nothing is left to send. A short headless run can end
    // before its upload is answered (on a loaded machine often, and every run logs records of
    // its own), so what is still in a log after these runs waits for the next start: unsent,
    // not lost.
    for (int last = 0; last < 8 && !(last > 0 && testsupport::StoredRecords(data / "mb_an_el").empty()); ++last)
      run(game * 100 + 50 + last, 30, false);
  };
  std::vector<std::thread> fleet;
  for (int g = 0; g < kGames; ++g) fleet.emplace_back(play, g);
  for (auto& t : fleet) t.join();
  collector.Kill(SIGTERM);

  collector::SqliteDb db;
  std::string error;
  ASSERT_TRUE(db.Open((dir / "c.db").string(), error)) << error;
  std::set<std::string> unsent;
  for (int g = 0; g < kGames; ++g)
    for (std::string& r : testsupport::StoredRecords(dir / ("game" + std::to_string(g)) / "mb_an_el"))
      unsent.insert(std::move(r));
  std::set<std::string> due;
  for (const std::string& r : logged)
    if (!unsent.count(r)) due.insert(r);
  const size_t missing = Missing(db.get(), due);
  const int64_t stored = Scalar(db.get(), "SELECT count(*) FROM events");
  const int64_t received = Scalar(db.get(), "SELECT sum(records) FROM ingest_minutes");
  const int64_t fresh = Scalar(db.get(), "SELECT sum(new) FROM ingest_minutes");
  const int64_t rejected = Scalar(db.get(), "SELECT count(*) FROM rejects");
  const int64_t devices = Scalar(db.get(), "SELECT count(*) FROM devices");
  std::cout << "fleet: " << kGames << " games, " << kills << " kills, " << logged.size() << " records logged, "
            << stored << " stored, " << received << " received, " << received - fresh << " copies, "
            << unsent.size() << " still waiting in the logs\n";
  EXPECT_EQ(missing, 0u) << "records that left a log without reaching the store";
  EXPECT_LT(unsent.size(), logged.size()) << "the fleet delivered next to nothing";
  EXPECT_EQ(rejected, 0) << Scalar(db.get(), "SELECT 0") << " records of the real client were rejected";
  EXPECT_EQ(stored, fresh);
  EXPECT_EQ(devices, kGames);
  EXPECT_EQ(Scalar(db.get(), "SELECT count(*) FROM events WHERE type = 'install'"), kGames);
  EXPECT_GT(kills.load(), 0);
  EXPECT_GT(Scalar(db.get(), "SELECT count(*) FROM games"), 0);
}

// The collector killed again and again while clients upload: whatever it acknowledged is in
// the store afterwards.
TEST(FleetTest, EveryAcknowledgedRecordSurvivesSigkillOfTheCollector) {
  testsupport::TempDir dir("collector-kill");
  const Certificates certs = MakeCertificates(dir.path());
  constexpr int kKills = 12, kClients = 4;
  std::atomic<int> port{0};
  std::atomic<bool> done{false};
  std::mutex mutex;
  std::vector<std::string> acknowledged;
  std::atomic<int> refusedOrLost{0};
  std::vector<std::thread> clients;
  for (int c = 0; c < kClients; ++c) {
    clients.emplace_back([&, c] {
      const std::string udid = Hex32(uint64_t(c) + 1, 99);
      int64_t seq = 0;
      while (!done) {
        const int at = port.load();
        if (!at) {
          std::this_thread::sleep_for(std::chrono::milliseconds(5));
          continue;
        }
        collector::HttpClient client("127.0.0.1", at, {.tls = true, .caBundle = certs.ca.string(), .timeoutSeconds = 5});
        while (!done && port.load() == at) {
          std::vector<std::string> batch;
          for (int i = 0; i < 50; ++i) batch.push_back(MakeRecord("session_start", ++seq, udid, uint64_t(c)));
          auto answer = client.Send("POST", "/eventv5", collector::FormEncode({{"datas", Array(batch)}}),
                                    {{"Content-Type", "application/x-www-form-urlencoded"}});
          if (answer.status == 200) {
            std::lock_guard lock(mutex);
            acknowledged.insert(acknowledged.end(), batch.begin(), batch.end());
          } else {
            ++refusedOrLost;
            if (answer.status == 0) break;  // the collector is gone: wait for the next one
          }
        }
      }
    });
  }
  std::mt19937 random(3);
  for (int k = 0; k <= kKills; ++k) {
    auto collector = std::make_unique<CollectorProcess>(certs, dir / "c.db");
    port = collector->port();
    std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(100, 300)(random)));
    port = 0;
    collector->Kill(k == kKills ? SIGTERM : SIGKILL);
  }
  done = true;
  for (auto& t : clients) t.join();

  collector::SqliteDb db;
  std::string error;
  ASSERT_TRUE(db.Open((dir / "c.db").string(), error)) << error;
  const size_t missing = Missing(db.get(), acknowledged);
  std::cout << "collector kills: " << kKills << ", " << acknowledged.size() << " records acknowledged, "
            << Scalar(db.get(), "SELECT count(*) FROM events") << " stored, " << refusedOrLost << " uploads cut off\n";
  EXPECT_GT(acknowledged.size(), 1000u);
  EXPECT_EQ(missing, 0u);
}

}  // namespace
