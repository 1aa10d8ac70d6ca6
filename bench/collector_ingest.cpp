// The collector's ingest figures: parse+validate+hash on one core, end to end over TLS into
// SQLite with 8 keep-alive clients, and its memory with 1,000 open connections.
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "collector/ClickHouseStore.h"
#include "collector/GroupCommit.h"
#include "collector/HttpClient.h"
#include "collector/Record.h"
#include "collector/Server.h"
#include "collector/SqliteStore.h"
#include "LocalClickHouse.h"
#include "tests/collector/CollectorTestUtil.h"

using namespace collectortest;
using Clock = std::chrono::steady_clock;

namespace {

// Measures in turn how fast uploads are parsed on one thread, how many records per second TLS
// clients get through a GroupCommit and Server into a store, and how much memory a separate
// collector process holds with its connections open. Session and Form build the upload bodies for
// every measurement. A missed target only prints MISSED. A rejected upload in the parsing or store
// runs aborts the process, while the memory run returns a negative value that main reports as a
// miss.
void Figure(const char* name, double value, const char* unit, const char* target, bool ok, int precision = 0) {
  std::printf("%s: %.*f%s (target %s) %s\n", name, precision, value, unit, target, ok ? "ok" : "MISSED");
  // Flushed at once, because a later measurement may call abort, which need not write out buffered
  // output.
  std::fflush(stdout);
}

// An upload of 50 records as a session of the game sends them: a game's statistics, ads,
// tutorial, theme and the start-up records.
std::vector<std::string> Session(uint64_t device, int64_t& time) {
  const std::string udid = Hex32(device, device ^ 0x5bd1e995);
  std::vector<std::string> r;
  // Each pass appends ten records, so five passes give exactly 50.
  while (r.size() < 50) {
    // The caller owns the time and each record advances it by one, so consecutive sessions built
    // on the same variable never repeat a timestamp.
    r.push_back(MakeRecord("session_start", ++time, udid, device));
    r.push_back(MakeRecord("GameStarted", ++time, udid, device, "\"Theme\":1"));
    // These four records differ only in their time.
    for (int i = 0; i < 4; ++i) r.push_back(MakeRecord("TutorialShootTry", ++time, udid, device, "\"success\":1"));
    r.push_back(MakeRecord("AdRequested", ++time, udid, device, "\"AdType\":\"Rewarded\""));
    r.push_back(MakeRecord("AdFinished", ++time, udid, device, "\"AdType\":\"BallLevelUp\",\"IsRewarded\":1"));
    r.push_back(MakeRecord("GameEnded", ++time, udid, device, GameStats(int(time % 5000))));
    r.push_back(MakeRecord("AdStarted", ++time, udid, device, "\"AdType\":\"EndGameInterstitial\""));
  }
  // Callers count 50 records per upload, so the size must hold even if a pass stops adding up to a
  // divisor of 50.
  r.resize(50);
  return r;
}

std::string Form(const std::vector<std::string>& records) { return collector::FormEncode({{"datas", Array(records)}}); }

// Returns the median of five runs. The 64 bodies, 3,200 records in all, are built before any clock
// starts, so generating them is not part of the rate.
double ParseRate() {
  int64_t time = 1799000000000;
  std::vector<std::string> bodies;
  for (uint64_t d = 1; d <= 64; ++d) bodies.push_back(Form(Session(d, time)));
  collector::Body body;
  std::vector<double> rates;
  for (int run = 0; run < 5; ++run) {
    size_t records = 0;
    const auto start = Clock::now();
    // The clock is checked once per pass over all bodies, so a run overshoots 300 ms by up to one
    // pass; the rate therefore divides by the time really elapsed.
    while (Clock::now() - start < std::chrono::milliseconds(300)) {
      for (const std::string& b : bodies) {
        if (!body.Parse(b)) std::abort();
        for (const auto& r : body.records)
          if (!r.valid()) std::abort();
        records += body.records.size();
      }
    }
    rates.push_back(double(records) / std::chrono::duration<double>(Clock::now() - start).count());
  }
  std::sort(rates.begin(), rates.end());
  return rates[rates.size() / 2];
}

struct EndToEnd {
  double recordsPerSecond = 0, p99Ms = 0;
};

// 8 keep-alive TLS clients posting sessions of 50 records for 3 s; `drained` waits until the
// store holds all of it (the ClickHouse spool shipped), and counts in the time.
EndToEnd TlsInto(collector::Store& store, const Certificates& certs, const std::function<void()>& drained = [] {}) {
  std::string error;
  // Declared before the server that uses it, so it is destroyed after the server.
  collector::GroupCommit commit(store);
  collector::Settings settings;
  // Port 0 lets the system pick a free port, which the clients read from server.Port() once Start
  // has succeeded.
  settings.port = 0;
  settings.tlsCert = certs.cert.string();
  settings.tlsKey = certs.key.string();
  settings.ratePerSecond = 0;
  collector::Server server(settings, commit, nullptr);
  if (!server.Start(error)) std::abort();
  constexpr int kClients = 8;
  constexpr auto kRun = std::chrono::seconds(3);
  std::atomic<size_t> stored{0};
  // Sized before the threads start, so each client appends to its own vector without a lock.
  std::vector<std::vector<double>> latencies(kClients);
  std::vector<std::thread> clients;
  const auto start = Clock::now();
  for (int c = 0; c < kClients; ++c) {
    // The client number is captured by value because the loop changes it while the threads run.
    clients.emplace_back([&, c] {
      collector::HttpClient client("127.0.0.1", server.Port(), {.tls = true, .caBundle = certs.ca.string()});
      // Clients start 1,000,000,000 apart and each record advances the time by one, so their
      // timestamps do not meet within a run.
      int64_t time = 1799000000000 + c * 1000000000LL;
      // The client number fills the upper 32 bits, which keeps device ranges apart: client 1
      // starts at 4294967296. The deadline is checked only between uploads, so the last one may
      // end after it.
      for (uint64_t device = uint64_t(c) << 32; Clock::now() - start < kRun; ++device) {
        const std::string body = Form(Session(device, time));
        // Building the body stays out of the latency, though it does count in the overall
        // throughput time.
        const auto sent = Clock::now();
        auto a = client.Send("POST", "/eventv5", body, {{"Content-Type", "application/x-www-form-urlencoded"}});
        if (a.status != 200) std::abort();
        latencies[size_t(c)].push_back(std::chrono::duration<double, std::milli>(Clock::now() - sent).count());
        stored += 50;
      }
    });
  }
  for (auto& t : clients) t.join();
  drained();
  // Read after the join and the drain, so late replies and shipping lower the rate, but before
  // Stop, so shutdown does not.
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  std::vector<double> all;
  for (auto& l : latencies) all.insert(all.end(), l.begin(), l.end());
  std::sort(all.begin(), all.end());
  server.Stop();
  // With 1,000 sorted latencies this picks index 990, leaving ten samples at or above it.
  return {double(stored) / seconds, all[std::min(all.size() - 1, all.size() * 99 / 100)]};
}

// Resident memory in kB from the VmRSS line of Linux procfs, or -1 when the file cannot be read or
// has no such line.
long RssKb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

// The collector as its own process, with 1,000 connections each having made an upload and
// kept open: TLS in the process, or plain behind a TLS proxy (--plain-loopback).
double MemoryWithConnections(const Certificates& certs, const std::filesystem::path& db, int connections, bool tls) {
  rlimit limit{};
  getrlimit(RLIMIT_NOFILE, &limit);
  // Raises the soft descriptor limit as far as the hard limit allows, up to 65536, since this
  // process holds every client socket. It comes before the collector starts because a child
  // process inherits the limit.
  limit.rlim_cur = std::min<rlim_t>(limit.rlim_max, 65536);
  setrlimit(RLIMIT_NOFILE, &limit);
  CollectorProcess collector(certs, db, tls ? std::vector<std::string>{"--threads", "4"}
                                            : std::vector<std::string>{"--threads", "4", "--plain-loopback"});
  // Owns the clients until the function returns, which keeps their connections open while the
  // memory is read.
  std::vector<std::unique_ptr<collector::HttpClient>> open;
  int64_t time = 1799000000000;
  // Every connection uploads these same 50 records.
  const std::string body = Form(Session(7, time));
  for (int i = 0; i < connections; ++i) {
    open.push_back(std::make_unique<collector::HttpClient>("127.0.0.1", collector.port(),
                                                           collector::HttpClient::Options{.tls = tls, .caBundle = certs.ca.string()}));
    if (open.back()->Send("POST", "/eventv5", body, {{"Content-Type", "application/x-www-form-urlencoded"}}).status != 200)
      return -1;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  // A failed read stays negative after the division, so the caller can still tell it from a real
  // size.
  return double(RssKb(collector.pid())) / 1024.0;
}

}  // namespace

int main() {
  // Writing to a connection the peer has closed then fails with an error instead of killing the
  // process.
  signal(SIGPIPE, SIG_IGN);
  ScratchDir dir("collector-bench");
  const Certificates certs = MakeCertificates(dir.path());
  const double parse = ParseRate();
  Figure("collector_parse_validate_hash_records_per_s_per_core", parse, " records/s", ">= 1000000", parse >= 1e6);
  std::string error;
  auto sqlite = collector::SqliteStore::Open((dir / "e2e.db").string(), error);
  if (!sqlite) std::abort();
  const EndToEnd e = TlsInto(*sqlite, certs);
  Figure("collector_tls_sqlite_8_clients_batches_of_50", e.recordsPerSecond, " records/s", ">= 50000",
         e.recordsPerSecond >= 50000);
  Figure("collector_tls_sqlite_answer_p99", e.p99Ms, " ms", "none, reported", true, 1);
  collector::testing::LocalClickHouse cluster;
  if (cluster.Start(2, error)) {
    auto clickhouse = collector::ClickHouseStore::Open((dir / "spool.db").string(), cluster.Urls(), error);
    if (!clickhouse || !clickhouse->CreateSchema(error)) std::abort();
    const EndToEnd c = TlsInto(*clickhouse, certs, [&] {
      // Without this wait the clock would stop while records were still in the spool.
      if (!clickhouse->WaitShipped(std::chrono::seconds(60))) std::abort();
    });
    Figure("collector_tls_clickhouse_two_shards_8_clients_batches_of_50", c.recordsPerSecond, " records/s",
           ">= 200000", c.recordsPerSecond >= 200000);
  } else {
    std::printf("collector_tls_clickhouse_two_shards: skipped, %s\n", error.c_str());
  }
  const double mb = MemoryWithConnections(certs, dir / "memory.db", 1000, true);
  // The test for a positive value is needed because a failed run returns a negative one, which
  // would pass as under 100.
  Figure("collector_memory_1000_open_tls_connections", mb, " MB", "<= 100", mb > 0 && mb <= 100, 1);
  const double plain = MemoryWithConnections(certs, dir / "memory-plain.db", 1000, false);
  Figure("collector_memory_1000_open_connections_behind_a_tls_proxy", plain, " MB", "<= 100", plain > 0 && plain <= 100, 1);
  return 0;
}
