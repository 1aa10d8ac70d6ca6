/*
 * Runs a throw-away ClickHouse cluster as child processes for tests and benchmarks of the
 * collector. The constructor picks ports and writes the configuration files, Start launches the
 * servers and polls them over HTTP, and Urls gives the addresses to connect to. The port pairs
 * chosen at construction tie these together: the HTTP port is for clients and pings, the TCP port
 * is how shards find each other. Stop, also called by the destructor, kills and reaps the
 * processes but leaves their files in the caller's folder.
 */
#pragma once
#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "collector/HttpClient.h"
#include "tests/collector/CollectorTestUtil.h"

namespace collectortest {

inline const char* kClickHouseServer = "/usr/sbin/clickhouse-server";

// Binds to port 0, the value left by the zeroed address, which makes the kernel pick an unused
// port; getsockname then reads the number back. The socket is closed before returning, so the
// caller can bind the port itself.
inline int FreePort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof a;
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length);
  ::close(fd);
  return ntohs(a.sin_port);
}

// Two clickhouse-server processes on loopback ports, each one shard of the cluster "orbvane".
class ClickHouseCluster {
public:
  static bool Available() { return std::filesystem::exists(kClickHouseServer); }

  // Nothing is started here. `dir` must already exist, since users.xml is written straight into
  // it, while the folder of each shard is created below.
  explicit ClickHouseCluster(const std::filesystem::path& dir, int shards = 2) : _dir(dir) {
    for (int i = 0; i < shards; ++i) _ports.push_back({FreePort(), FreePort()});
    std::ofstream(dir / "users.xml") << R"(<?xml version="1.0"?>
<yandex>
  <profiles><default><max_memory_usage>4000000000</max_memory_usage></default></profiles>
  <users><default><password></password><networks><ip>127.0.0.1</ip><ip>::1</ip></networks>
    <profile>default</profile><quota>default</quota></default></users>
  <quotas><default><interval><duration>3600</duration><queries>0</queries><errors>0</errors><result_rows>0</result_rows>
    <read_rows>0</read_rows><execution_time>0</execution_time></interval></default></quotas>
</yandex>
)";
    // The shard list needs the TCP port of each member, so it is built in full before the first
    // config is written. Every shard gets the same list, which lets a Distributed query be sent to
    // whichever one is at hand.
    std::string shardsXml;
    for (const auto& p : _ports)
      shardsXml += "<shard><replica><host>127.0.0.1</host><port>" + std::to_string(p.second) + "</port></replica></shard>";
    for (int i = 0; i < shards; ++i) {
      const std::filesystem::path d = dir / ("shard" + std::to_string(i));
      std::filesystem::create_directories(d);
      std::ofstream(d / "config.xml") << "<?xml version=\"1.0\"?><yandex><logger><level>warning</level><log>" +
                                             (d / "log").string() + "</log><errorlog>" + (d / "err").string() +
                                             "</errorlog><console>0</console></logger><http_port>" +
                                             std::to_string(_ports[size_t(i)].first) + "</http_port><tcp_port>" +
                                             std::to_string(_ports[size_t(i)].second) +
                                             "</tcp_port><listen_host>127.0.0.1</listen_host><path>" +
                                             (d / "data").string() + "/</path><tmp_path>" + (d / "tmp").string() +
                                             "/</tmp_path><users_config>" + (dir / "users.xml").string() +
                                             "</users_config><default_profile>default</default_profile>"
                                             "<default_database>default</default_database>"
                                             "<mark_cache_size>53687091</mark_cache_size><remote_servers><orbvane>" +
                                             shardsXml + "</orbvane></remote_servers></yandex>";
    }
  }
  ~ClickHouseCluster() { Stop(); }

  // Starts every shard and waits until each answers; false at the deadline.
  bool Start() {
    // All processes are launched before the first ping, so the shards start up side by side and
    // the wait is about that of the slowest.
    for (size_t i = 0; i < _ports.size(); ++i)
      _pids.push_back(Spawn({kClickHouseServer, "--config-file=" + (_dir / ("shard" + std::to_string(i)) / "config.xml").string()},
                            -1, true));
    // One deadline covers all shards together. It is looked at after a failed ping, so a shard
    // that answers late is still accepted.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (const auto& p : _ports) {
      for (;;) {
        collector::HttpClient ping("127.0.0.1", p.first, {.tls = false, .caBundle = {}, .timeoutSeconds = 2});
        if (ping.Send("GET", "/ping", "").status == 200) break;
        // The processes already launched stay up after a false return, until Stop or the
        // destructor ends them.
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
    }
    return true;
  }
  void Stop() {
    for (pid_t pid : _pids) {
      ::kill(pid, SIGKILL);
      WaitFor(pid);
    }
    // Clearing the list makes a second Stop, such as the one from the destructor, do nothing.
    _pids.clear();
  }
  // The HTTP addresses, one per shard.
  std::vector<std::string> Urls() const {
    std::vector<std::string> urls;
    for (const auto& p : _ports) urls.push_back("http://127.0.0.1:" + std::to_string(p.first));
    return urls;
  }

private:
  std::filesystem::path _dir;
  std::vector<std::pair<int, int>> _ports;  // http, tcp
  std::vector<pid_t> _pids;
};

}  // namespace collectortest
