/*
 * Brings uploads to a ClickHouse cluster by way of a local SQLite spool. Commit writes the spool
 * and raises _pendingRows; the thread running Ship sees that count, creates the schema when
 * needed, and lets ShipOnce send the oldest entries and delete them after a 200 answer.
 * _spoolWrite covers the spool writes of Commit and the shipper, _mutex the row count and the stop
 * flag; they are taken one after the other, not nested. Forget depends on the same thread to empty
 * the spool before it deletes a device's rows.
 */
#include "collector/ClickHouseStore.h"

#include <cstdio>

#include "collector/HttpClient.h"
#include "collector/Schema.h"

namespace collector {
namespace {

using namespace std::chrono_literals;

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// The first count wakes the shipper early; the second stops ShipOnce from adding further spool
// entries to a request.
constexpr size_t kBatchRows = 10000, kMaxShippedRows = 200000;
constexpr auto kForgottenRefresh = 2s;
constexpr int64_t kSeenKeptMs = 7LL * 24 * 3600 * 1000;

}  // namespace

bool ClickHouseNode::Parse(const std::string& url, ClickHouseNode& node, std::string& error) {
  std::string_view rest = url;
  if (rest.substr(0, 7) == "http://") rest.remove_prefix(7);
  else if (rest.find("://") != std::string_view::npos) {
    error = "a ClickHouse address is http://host:port, not " + url;
    return false;
  }
  while (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
  const size_t colon = rest.rfind(':');
  node.host = std::string(rest.substr(0, colon));
  node.port = 8123;
  if (colon != std::string_view::npos) {
    try {
      node.port = std::stoi(std::string(rest.substr(colon + 1)));
    } catch (const std::exception&) {
      error = "no port in " + url;
      return false;
    }
  }
  if (node.host.empty()) {
    error = "no host in " + url;
    return false;
  }
  return true;
}

// Both special characters get a backslash in front: a'b\c becomes 'a\'b\\c', so a quote in the
// text cannot end the literal early.
std::string ClickHouseQuote(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'' || c == '\\') out += '\\';
    out += c;
  }
  return out + "'";
}

std::unique_ptr<ClickHouseStore> ClickHouseStore::Open(const std::string& spool, const std::vector<std::string>& nodes,
                                                       std::string& error, std::string cluster) {
  auto store = std::unique_ptr<ClickHouseStore>(new ClickHouseStore);
  for (const std::string& url : nodes) {
    ClickHouseNode node;
    if (!ClickHouseNode::Parse(url, node, error)) return nullptr;
    store->_nodes.push_back(node);
  }
  if (store->_nodes.empty()) {
    error = "no ClickHouse node";
    return nullptr;
  }
  store->_cluster = std::move(cluster);
  store->_spoolPath = spool;
  store->_spool = SqliteStore::Open(spool, error, SqliteStore::Mode::kSpool);
  if (!store->_spool || !store->_shipperDb.Open(spool, error)) return nullptr;
  {
    // Rows left by an earlier run count as pending, so they are shipped without waiting for a new
    // Commit. No lock is needed here, because the shipper thread starts only afterwards.
    SqliteStatement pending(store->_shipperDb.get(), "SELECT coalesce(sum(rows), 0) FROM spool");
    if (pending.ok() && pending.Step() == SQLITE_ROW) store->_pendingRows = size_t(pending.Int(0));
  }
  store->_shipper = std::thread([s = store.get()] { s->Ship(); });
  return store;
}

// The flag is set under the lock, so the shipper cannot miss it between testing it and going to
// sleep. What is still spooled stays in the file for the next Open to count. If Open failed early,
// there is no thread to join.
ClickHouseStore::~ClickHouseStore() {
  {
    std::lock_guard lock(_mutex);
    _stop = true;
  }
  _wake.notify_all();
  if (_shipper.joinable()) _shipper.join();
}

// Success means the local transaction is done, whatever state the cluster is in. Only a full batch
// wakes the shipper; smaller amounts go out on its timer.
bool ClickHouseStore::Commit(std::span<Upload* const> uploads, std::string& error) {
  {
    std::lock_guard write(_spoolWrite);
    if (!_spool->Commit(uploads, error)) return false;
  }
  if (const size_t rows = _spool->spooledRows()) {
    std::lock_guard lock(_mutex);
    _pendingRows += rows;
    if (_pendingRows >= kBatchRows) _wake.notify_all();
  }
  return true;
}

// Each call makes its own client, so the shipper and a thread in Forget share no connection. The
// SQL travels in the URL, which leaves the body for row data. On failure answer holds the reason:
// "ClickHouse at" when no HTTP answer came, "ClickHouse answered" for a status other than 200.
// Ship tells the two apart by this text.
bool ClickHouseStore::Query(size_t node, const std::string& sql, std::string& answer, const std::string& body) {
  const ClickHouseNode& n = _nodes[node];
  HttpClient client(n.host, n.port, {.tls = false, .caBundle = {}, .timeoutSeconds = 60});
  // Inserts through the Distributed table wait until every shard has its rows: only then is
  // the spool's copy let go.
  const std::string target = "/?insert_distributed_sync=1&query=" + UrlEncode(sql);
  const auto a = client.Send("POST", target, body, {{"Content-Type", "application/octet-stream"}});
  if (a.status != 200) {
    answer = a.status ? "ClickHouse answered " + std::to_string(a.status) + ": " + a.body.substr(0, 300)
                      : "ClickHouse at " + n.host + ":" + std::to_string(n.port) + ": " + a.error;
    return false;
  }
  answer = a.body;
  return true;
}

// The order counts: the Distributed table copies its columns from events_local, which needs the
// database. Sharding by udid keeps copies of a record on one shard, where ReplacingMergeTree can
// merge them. Partitions are months taken from milliseconds: 1700000000000 / 1000 falls in 202311.
bool ClickHouseStore::CreateSchema(std::string& error) {
  const std::string db(kClickHouseDatabase);
  const std::string columns =
      "(hash FixedString(16), udid String, sid String, type String, time Int64, received_at Int64, "
      "ab_defaultTheme Int64, ab_levelUpBallAmount Int64, flagged UInt8, raw String, app_id String, version String, "
      "os_version Int64)";
  // Plain columns only: 18.16 cannot insert through a Distributed table into MATERIALIZED ones,
  // and fills no DEFAULTs for missing fields, so the collector sends every column itself.
  const std::vector<std::string> steps = {
      "CREATE DATABASE IF NOT EXISTS " + db,
      "CREATE TABLE IF NOT EXISTS " + db + ".events_local " + columns +
          " ENGINE = ReplacingMergeTree() PARTITION BY toYYYYMM(toDateTime(intDiv(time, 1000))) "
          "ORDER BY (udid, time, type, hash)",
      "CREATE TABLE IF NOT EXISTS " + db + ".events AS " + db + ".events_local ENGINE = Distributed(" + _cluster +
          ", " + db + ", events_local, cityHash64(udid))",
      "CREATE TABLE IF NOT EXISTS " + db + ".forgotten (udid String, at Int64) ENGINE = ReplacingMergeTree() "
          "ORDER BY udid",
  };
  for (size_t n = 0; n < _nodes.size(); ++n)
    for (const std::string& step : steps)
      if (!Query(n, step, error)) return false;
  return true;
}

// The list is fetched before the lock is taken, so a slow node does not hold up Commit. A failed
// query leaves the local list as it was until the next refresh.
void ClickHouseStore::RefreshForgotten() {
  std::string answer;
  if (!Query(0, "SELECT DISTINCT udid FROM " + std::string(kClickHouseDatabase) + ".forgotten FORMAT TSV", answer))
    return;
  SqliteStatement add(_shipperDb.get(), "INSERT OR IGNORE INTO forgotten VALUES (?1, ?2)");
  size_t at = 0;
  std::string ignored;
  std::lock_guard write(_spoolWrite);
  _shipperDb.Exec("BEGIN", ignored);
  while (at < answer.size()) {
    const size_t end = answer.find('\n', at);
    // Without a final newline end is npos; substr then cuts the huge length down to what is left,
    // and the step below ends the loop.
    const std::string_view udid = std::string_view(answer).substr(at, end - at);
    if (!udid.empty() && udid.find('\\') == std::string_view::npos) add.Bind(1, udid).Bind(2, NowMs()).Run();
    at = end == std::string::npos ? answer.size() : end + 1;
  }
  _shipperDb.Exec("COMMIT", ignored);
}

bool ClickHouseStore::ShipOnce(std::string& error) {
  SqliteStatement read(_shipperDb.get(), "SELECT seq, rows, data FROM spool ORDER BY seq LIMIT 1000");
  std::string body;
  int64_t last = -1;
  size_t rows = 0;
  // The limit is tested before each entry, so the last one may overshoot: at 199999 rows an entry
  // of 500 is still taken, making 200499.
  while (rows < kMaxShippedRows && read.Step() == SQLITE_ROW) {
    last = read.Int(0);
    rows += size_t(read.Int(1));
    // RowBinary has neither header nor separators, so entries can simply be joined; their bytes
    // must follow the column order of kEventColumns.
    body.append(read.Blob(2));
  }
  // Lets go of the read before the slow request, so it does not stay open on the spool meanwhile.
  read = SqliteStatement();
  if (last < 0) return true;
  std::string answer;
  if (!Query(0, "INSERT INTO " + std::string(kClickHouseDatabase) + ".events (" + std::string(kEventColumns) +
                    ") FORMAT RowBinary",
             answer, body)) {
    error = answer;
    return false;
  }
  SqliteStatement done(_shipperDb.get(), "DELETE FROM spool WHERE seq <= ?1");
  // Taken only after the request has been answered, so Commit does not wait for the network.
  std::unique_lock write(_spoolWrite);
  if (done.Bind(1, last).Run() != SQLITE_DONE) {
    // Shipped again later: the cluster absorbs the copy.
    error = "cannot clear the shipped spool: " + _shipperDb.Message();
    return false;
  }
  write.unlock();
  std::lock_guard lock(_mutex);
  // The count is unsigned: taking off at most what it holds turns 300 minus 500 into 0 instead of
  // a huge number.
  _pendingRows -= std::min(_pendingRows, rows);
  return true;
}

void ClickHouseStore::Ship() {
  auto backoff = 1s;
  auto lastRefresh = std::chrono::steady_clock::time_point();
  auto lastPrune = std::chrono::steady_clock::now();
  std::string lastError;
  for (;;) {
    {
      std::unique_lock lock(_mutex);
      // Once the schema is ready, 40 pending rows go out after about a second, while 10000 end the
      // wait at once.
      _wake.wait_for(lock, _schemaReady ? 1s : backoff, [&] { return _stop || _pendingRows >= kBatchRows; });
      if (_stop) return;
    }
    std::string error;
    // The schema is made here rather than in Open, so the collector can start and spool while the
    // cluster is down. Only this thread uses _schemaReady, hence no lock.
    bool ok = _schemaReady || (_schemaReady = CreateSchema(error));
    if (ok && std::chrono::steady_clock::now() - lastRefresh >= kForgottenRefresh) {
      RefreshForgotten();
      lastRefresh = std::chrono::steady_clock::now();
    }
    while (ok) {
      {
        std::lock_guard lock(_mutex);
        if (_pendingRows == 0 || _stop) break;
      }
      ok = ShipOnce(error);
    }
    if (ok && std::chrono::steady_clock::now() - lastPrune > 1h) {
      SqliteStatement prune(_shipperDb.get(), "DELETE FROM seen WHERE received_at < ?1");
      std::lock_guard write(_spoolWrite);
      prune.Bind(1, NowMs() - kSeenKeptMs).Run();
      lastPrune = std::chrono::steady_clock::now();
    }
    if (!ok) {
      // A message is printed when it differs from the last one, so a long outage does not repeat
      // the same line each round.
      if (error != lastError) std::fprintf(stderr, "orbvane-collector: ClickHouse: %s (kept in the spool)\n", error.c_str());
      lastError = error;
      // Successive failures give 2, 4, 8, 16 and then 30 seconds.
      backoff = std::min<std::chrono::seconds>(backoff * 2, 30s);
      // When a node gave no HTTP answer, the schema is checked again before the next shipment; an
      // error status leaves it marked as ready.
      _schemaReady = _schemaReady && error.find("ClickHouse at") == std::string::npos;
    } else {
      if (!lastError.empty()) std::fprintf(stderr, "orbvane-collector: ClickHouse reachable again\n");
      lastError.clear();
      backoff = 1s;
    }
  }
}

// Polls the count every 20 ms. It is read before the deadline is tested, so an empty spool
// succeeds even with a timeout of zero.
bool ClickHouseStore::WaitShipped(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    {
      std::lock_guard lock(_mutex);
      if (_pendingRows == 0) return true;
    }
    _wake.notify_all();
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(20ms);
  }
}

// The steps must keep this order: rows deleted before the spool has drained could be followed by
// more of the same device.
bool ClickHouseStore::Forget(std::string_view udid, std::string& error) {
  const std::string db(kClickHouseDatabase);
  const std::string quoted = ClickHouseQuote(udid);
  // First refused everywhere, so no collector spools its records any more...
  if (!_spool->Forget(udid, error)) return false;
  // The forgotten table is not distributed, so every node gets its own row.
  for (size_t n = 0; n < _nodes.size(); ++n)
    if (!Query(n, "INSERT INTO " + db + ".forgotten VALUES (" + quoted + ", " + std::to_string(NowMs()) + ")", error))
      return false;
  // ... then what the spools still hold reaches the cluster (collectors refresh the list every
  // two seconds and ship every second) ...
  std::this_thread::sleep_for(kForgottenRefresh + 2s);
  SqliteStatement pending(_shipperDb.get(), "SELECT count(*) FROM spool");
  for (int wait = 0; wait < 300 && pending.Step() == SQLITE_ROW && pending.Int(0) > 0; ++wait) {
    pending.Reset();
    std::this_thread::sleep_for(100ms);
  }
  pending = SqliteStatement();
  // ... and is deleted on every shard.
  for (size_t n = 0; n < _nodes.size(); ++n)
    if (!Query(n, "ALTER TABLE " + db + ".events_local DELETE WHERE udid = " + quoted, error)) return false;
  for (size_t n = 0; n < _nodes.size(); ++n) {
    std::string answer = "1";
    // The count comes back as text with a newline, so "0\n" means no mutation is left. The filter
    // names only the database, so other deletions under way there are waited for too.
    for (int wait = 0; wait < 600 && answer != "0\n"; ++wait) {
      if (!Query(n, "SELECT count() FROM system.mutations WHERE is_done = 0 AND database = '" + db + "'", answer))
        return error = answer, false;
      if (answer != "0\n") std::this_thread::sleep_for(100ms);
    }
  }
  return true;
}

}  // namespace collector
