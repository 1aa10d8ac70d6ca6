#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "collector/Sqlite.h"
#include "collector/SqliteStore.h"
#include "collector/Store.h"

namespace collector {

// One ClickHouse server's HTTP address ("http://host:8123").
struct ClickHouseNode {
  std::string host;
  int port = 8123;
  static bool Parse(const std::string& url, ClickHouseNode& node, std::string& error);
};

// Records for a ClickHouse cluster (Schema.h). An upload is durable once it is in a local
// SQLite spool; a shipper thread sends the spool to the Distributed table in batches of at
// least 10,000 rows or once a second, and deletes what ClickHouse has confirmed, so neither a
// crash of the collector nor an unreachable cluster loses an acknowledged record. Copies are
// recognised by the spool for a week; older copies are left to the cluster's deduplication.
class ClickHouseStore : public Store {
public:
  // The spool file and the shard nodes (the first takes the inserts); `cluster` is the
  // remote_servers name in the servers' configuration.
  static std::unique_ptr<ClickHouseStore> Open(const std::string& spool, const std::vector<std::string>& nodes,
                                               std::string& error, std::string cluster = "orbvane");
  ~ClickHouseStore() override;

  bool Commit(std::span<Upload* const> uploads, std::string& error) override;
  // Refuses the device's records from now on (on every node and in the spool), lets the
  // spools drain, then deletes its rows on every shard.
  bool Forget(std::string_view udid, std::string& error) override;

  // Waits until the spool is empty; false at the deadline (tests and benchmarks).
  bool WaitShipped(std::chrono::milliseconds timeout);
  // Creates the database and tables on every node where they are missing.
  bool CreateSchema(std::string& error);
  // Runs a query on one node; the answer's body, or false with the reason.
  bool Query(size_t node, const std::string& sql, std::string& answer, const std::string& body = {});

  size_t nodes() const { return _nodes.size(); }

private:
  ClickHouseStore() = default;
  void Ship();
  bool ShipOnce(std::string& error);
  void RefreshForgotten();

  std::vector<ClickHouseNode> _nodes;
  std::string _cluster;
  std::string _spoolPath;
  std::unique_ptr<SqliteStore> _spool;  // the writer's connection

  SqliteDb _shipperDb;
  // Held by whichever thread writes the spool: the writer and the shipper then never meet on
  // SQLite's lock, whose busy wait sleeps whole milliseconds.
  std::mutex _spoolWrite;
  std::thread _shipper;
  std::mutex _mutex;
  std::condition_variable _wake;
  size_t _pendingRows = 0;
  bool _stop = false, _schemaReady = false;
};

// A ClickHouse string literal: quotes and backslashes escaped.
std::string ClickHouseQuote(std::string_view text);

}  // namespace collector
