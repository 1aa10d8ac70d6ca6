/*
 * Runs one clickhouse-server process per shard on loopback and talks to them over HTTP. Start
 * picks ports, writes each shard's configuration, forks the servers and polls until each one
 * answers. Load then creates the tables on all shards and sends the rows in one binary insert to
 * shard 0, whose Distributed table spreads them. _servers and _urls are both indexed by shard, and
 * Query and Load need a Start that succeeded.
 */
#include "LocalClickHouse.h"

#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#define XXH_INLINE_ALL
#include <xxhash.h>

#include "collector/HttpClient.h"

namespace collector::testing {
namespace {

// Binding to port 0 makes the system choose a free port, which getsockname reads back. The socket
// is closed again so that a server can take the port. Returns 0 when either call fails.
int FreePort() {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  int port = 0;
  if (bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) == 0)
    port = ntohs(address.sin_port);
  close(s);
  return port;
}

// Seven bits per byte, lowest first, with the top bit set while more follow: 300 becomes AC 02.
// The do loop makes 0 one byte rather than none.
void Varint(std::string& out, uint64_t n) {
  do {
    unsigned char byte = n & 0x7f;
    n >>= 7;
    if (n) byte |= 0x80;
    out += char(byte);
  } while (n);
}
// The length is in bytes, not characters.
void String(std::string& out, std::string_view s) {
  Varint(out, s.size());
  out += s;
}
// Eight bytes, lowest first, as RowBinary wants: 258 becomes 02 01 and six zeros.
void Int64(std::string& out, int64_t v) {
  for (int i = 0; i < 8; ++i) out += char(uint64_t(v) >> (8 * i) & 0xff);
}

// RowBinary carries no column names, so Load must write its values in exactly this order and with
// these types.
constexpr const char* kColumns =
    "(hash FixedString(16), udid String, sid String, type String, time Int64, received_at Int64,"
    " ab_defaultTheme Int64, ab_levelUpBallAmount Int64, flagged UInt8, raw String)";

}  // namespace

// waitpid reaps the killed server and makes sure it is gone before its folder is removed. An empty
// _dir means that Start made no folder.
LocalClickHouse::~LocalClickHouse() {
  for (pid_t pid : _servers) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  if (!_dir.empty()) std::filesystem::remove_all(_dir);
}

bool LocalClickHouse::Start(int shards, std::string& error) {
  if (std::system("command -v clickhouse-server >/dev/null 2>&1") != 0) {
    error = "clickhouse-server is not installed";
    return false;
  }
  char pattern[] = "/tmp/orbvane-clickhouse-XXXXXX";
  if (!mkdtemp(pattern)) {
    error = "cannot make a temporary folder";
    return false;
  }
  // Stored at once, so that the destructor cleans up even if a later step fails.
  _dir = pattern;
  std::vector<int> tcp;
  // All ports are chosen before any file is written, because each server's configuration lists the
  // TCP ports of the whole cluster.
  for (int s = 0; s < shards; ++s) {
    tcp.push_back(FreePort());
    _urls.push_back("http://127.0.0.1:" + std::to_string(FreePort()));
  }
  std::string cluster = "<remote_servers><orbvane>";
  for (int port : tcp)
    cluster += "<shard><replica><host>127.0.0.1</host><port>" + std::to_string(port) + "</port></replica></shard>";
  cluster += "</orbvane></remote_servers>";
  for (int s = 0; s < shards; ++s) {
    const std::string dir = _dir + "/shard" + std::to_string(s);
    std::filesystem::create_directories(dir);
    // Each stream is a temporary that closes at the end of its statement, so the files are
    // complete before the server is forked.
    std::ofstream(dir + "/users.xml")
        << "<?xml version=\"1.0\"?><yandex><profiles><default/></profiles><users><default><password></password>"
           "<networks><ip>127.0.0.1</ip><ip>::1</ip></networks><profile>default</profile><quota>default</quota>"
           "</default></users><quotas><default/></quotas></yandex>";
    std::ofstream(dir + "/config.xml")
        << "<?xml version=\"1.0\"?><yandex><logger><level>warning</level><log>" << dir << "/server.log</log><errorlog>"
        << dir << "/error.log</errorlog></logger><listen_host>127.0.0.1</listen_host><http_port>"
        << _urls[size_t(s)].substr(_urls[size_t(s)].rfind(':') + 1) << "</http_port><tcp_port>" << tcp[size_t(s)]
        << "</tcp_port><path>" << dir << "/data/</path><tmp_path>" << dir << "/tmp/</tmp_path><user_files_path>" << dir
        << "/files/</user_files_path><format_schema_path>" << dir
        << "/schemas/</format_schema_path><mark_cache_size>268435456</mark_cache_size>"
           "<users_config>users.xml</users_config><default_profile>default</default_profile>"
           "<default_database>default</default_database>"
        << cluster << "</yandex>";
    const pid_t pid = fork();
    if (pid == 0) {
      const std::string config = "--config-file=" + dir + "/config.xml";
      freopen("/dev/null", "w", stdout);
      freopen((dir + "/stderr.log").c_str(), "w", stderr);
      // Returns only when the program could not be started. _exit then ends the child without
      // running the parent's exit handlers or flushing its copied buffers.
      execlp("clickhouse-server", "clickhouse-server", config.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    _servers.push_back(pid);
  }
  // One limit of 30 seconds for all shards together, not for each.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  for (size_t s = 0; s < _urls.size(); ++s) {
    std::string answer;
    while (!Query(s, "SELECT 1", answer)) {
      // With WNOHANG, 0 means the server is still running; anything else ends the wait early
      // instead of sitting out the deadline.
      if (std::chrono::steady_clock::now() > deadline || waitpid(_servers[s], nullptr, WNOHANG) != 0) {
        error = "clickhouse-server did not come up on " + _urls[s];
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }
  return true;
}

bool LocalClickHouse::Query(size_t shard, const std::string& sql, std::string& answer, const std::string& body) const {
  const std::string& url = _urls[shard];
  HttpClient client("127.0.0.1", std::atoi(url.c_str() + url.rfind(':') + 1),
                    {.tls = false, .caBundle = {}, .timeoutSeconds = 300});
  // The statement travels in the URL, which leaves the body free for insert data.
  // insert_distributed_sync makes an insert wait until the shards have their rows, so a query
  // right after it sees them all.
  const HttpClient::Answer a =
      client.Send("POST", "/?" + FormEncode({{"insert_distributed_sync", "1"}, {"query", sql}}), body);
  // A status of 0 stands for no HTTP answer, and the reason is then in a.error.
  answer = a.status ? a.body : a.error;
  return a.status == 200;
}

bool LocalClickHouse::Load(const std::vector<report::EventRow>& rows, std::string& error) const {
  // Every shard needs its tables before the insert, since shard 0 passes rows on to events_local
  // on the others. Sharding by a hash of udid keeps a device's rows together.
  for (size_t s = 0; s < _urls.size(); ++s)
    for (const std::string& sql :
         {std::string("CREATE DATABASE IF NOT EXISTS orbvane"),
          std::string("CREATE TABLE IF NOT EXISTS orbvane.events_local ") + kColumns +
              " ENGINE = ReplacingMergeTree() PARTITION BY toYYYYMM(toDateTime(intDiv(time, 1000)))"
              " ORDER BY (udid, time, type, hash)",
          std::string("CREATE TABLE IF NOT EXISTS orbvane.events AS orbvane.events_local"
                      " ENGINE = Distributed(orbvane, orbvane, events_local, cityHash64(udid))")})
      if (!Query(s, sql, error)) return false;
  std::string body;
  for (const auto& row : rows) {
    // The same key bytes as WriteEventsTable makes, high half first. A FixedString has no length
    // in front, unlike the strings that follow.
    const XXH128_hash_t h = XXH3_128bits(row.raw.data(), row.raw.size());
    for (int i = 0; i < 8; ++i) body += char(h.high64 >> (56 - 8 * i) & 0xff);
    for (int i = 0; i < 8; ++i) body += char(h.low64 >> (56 - 8 * i) & 0xff);
    String(body, row.udid);
    String(body, row.sid);
    String(body, row.type);
    Int64(body, row.time);
    Int64(body, row.receivedAt);
    Int64(body, row.abTheme);
    Int64(body, row.abLevel);
    body += char(row.flagged ? 1 : 0);
    String(body, row.raw);
  }
  // error receives the answer either way, so it means something only when this returns false.
  return Query(0, "INSERT INTO orbvane.events FORMAT RowBinary", error, body);
}

}  // namespace collector::testing
