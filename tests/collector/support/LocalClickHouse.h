#pragma once
#include <sys/types.h>
#include <string>
#include <vector>

#include "collector/report/MemorySource.h"

namespace collector::testing {

// ClickHouse servers of our own on loopback ports, one per shard, in a temporary folder, with
// a cluster "orbvane" over them; stopped and removed with the object. For tests and benchmarks.
class LocalClickHouse {
 public:
  LocalClickHouse() = default;
  ~LocalClickHouse();
  LocalClickHouse(const LocalClickHouse&) = delete;
  LocalClickHouse& operator=(const LocalClickHouse&) = delete;

  // False with the reason when clickhouse-server is not installed or does not come up.
  bool Start(int shards, std::string& error);
  const std::vector<std::string>& Urls() const { return _urls; }
  // One statement on one shard over HTTP; the answer's body, or false with it as the reason.
  bool Query(size_t shard, const std::string& sql, std::string& answer, const std::string& body = "") const;

  // The collector's `orbvane` tables on every shard, filled with rows through the Distributed
  // table (sharded by device, as the collector does).
  bool Load(const std::vector<report::EventRow>& rows, std::string& error) const;

 private:
  std::string _dir;
  std::vector<pid_t> _servers;
  std::vector<std::string> _urls;
};

}  // namespace collector::testing
