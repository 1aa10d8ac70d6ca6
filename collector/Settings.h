#pragma once
#include <string>
#include <vector>

namespace collector {

// The collector's settings: a JSON file (installed as /etc/orbvane-collector/collector.json),
// then the command line over it.
struct Settings {
  std::string listen = "127.0.0.1";
  int port = 8443;
  std::string tlsCert, tlsKey;  // PEM files; both needed unless plainLoopback
  bool plainLoopback = false;   // plain HTTP on a loopback address, behind a TLS proxy
  std::string database = "orbvane-collector.db";  // the SQLite store, or the spool in front of ClickHouse
  // ClickHouse HTTP addresses ("http://host:8123"), one per shard; the first takes the inserts.
  // Empty: the records stay in the SQLite store.
  std::vector<std::string> clickhouse;
  std::vector<std::string> corsOrigins;  // page origins allowed to read the answers; "*" for any
  std::string reportToken;               // bearer token of GET /report; empty: no /report
  double ratePerSecond = 20;             // uploads per second and address; 0: no limit
  double rateBurst = 200;
  int threads = 0;                       // network threads; 0: one per core, at most 8
  int maxConnections = 10000;
};

// Reads the file over `settings`; false with the reason (unknown keys are refused, so a
// misspelt setting does not pass unnoticed).
bool LoadSettings(const std::string& path, Settings& settings, std::string& error);

}  // namespace collector
