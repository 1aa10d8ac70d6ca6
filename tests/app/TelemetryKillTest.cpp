#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/EventLogRecords.h"
#include "tests/support/Spawn.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestServer.h"


// The game killed again and again during play while its collector refuses a third of the
// uploads: whatever reached the event-log file is delivered in the end, and little twice.
namespace {

using testsupport::StoredRecords;
using testsupport::TestServer;

const std::string kGame = std::string(ORBVANE_BINARY_DIR) + "/app/orbvane";

pid_t Launch(const std::vector<std::string>& args) {
  std::vector<std::string> all = {kGame};
  all.insert(all.end(), args.begin(), args.end());
  return testsupport::SpawnQuiet(all);
}

int Wait(pid_t pid) { return testsupport::WaitFor(pid); }

TEST(TelemetryKillTest, AKillLoopDuringPlayDeliversEveryStoredRecordWithFewDuplicates) {
  constexpr int kKills = 50;
  TestServer server({.tls = true});
  server.SetLimits({.strictUtf8 = true, .failRate = 1.0 / 3.0, .seed = 11});
  // However few uploads a loaded machine fits between the kills, the first one is refused.
  server.Script("POST", "/eventv5", {{.status = 503}});
  testsupport::TempDir dir;
  const std::filesystem::path data = dir.path() / "data";
  const std::vector<std::string> common = {"--headless", "--autoplay", "--data-dir", data.string(),
                                           "--set", "analytics.host=" + server.Host(),
                                           "--set", "analytics.caBundle=" + server.CaBundlePath().string()};
  std::mt19937 random(5);
  std::set<std::string> stored;  // every record the file held when a run was killed
  for (int kill = 0; kill < kKills; ++kill) {
    std::vector<std::string> args = common;
    args.insert(args.end(), {"--seed", std::to_string(kill + 1)});
    const pid_t pid = Launch(args);
    ASSERT_GT(pid, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(100, 400)(random)));
    ::kill(pid, SIGKILL);
    const int status = Wait(pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << "run " << kill << " ended by itself";
    for (std::string& r : StoredRecords(data / "mb_an_el")) stored.insert(std::move(r));
  }
  // Then the game is played to the end of a few sessions, each closed normally, until nothing
  // is left to send.
  for (int run = 0; run < 10 && !(run > 0 && StoredRecords(data / "mb_an_el").empty()); ++run) {
    std::vector<std::string> args = common;
    args.insert(args.end(), {"--seconds", "90", "--seed", std::to_string(1000 + run)});
    const pid_t pid = Launch(args);
    ASSERT_GT(pid, 0);
    const int status = Wait(pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  EXPECT_TRUE(StoredRecords(data / "mb_an_el").empty());

  std::map<std::string, int> delivered;
  size_t accepted = 0, refused = 0;
  for (const TestServer::Request& r : server.RequestsTo("/eventv5")) {
    if (r.status != 200) {
      ++refused;
      continue;
    }
    for (const auto& record : nlohmann::json::parse(r.Form("datas").value_or("[]"))) {
      ++delivered[record.dump()];
      ++accepted;
    }
  }
  size_t missing = 0;
  for (const std::string& r : stored)
    if (!delivered.count(nlohmann::json::parse(r).dump())) ++missing;
  size_t duplicates = accepted - delivered.size(), installs = 0;
  std::set<std::string> sessions;
  for (const auto& [record, count] : delivered) {
    const auto j = nlohmann::json::parse(record);
    // One install logged for the device; a copy delivered twice (confirmed, then killed
    // before the rewrite) is one of the duplicates bounded below.
    if (j["type"] == "install") ++installs;
    sessions.insert(j["sid"].get<std::string>());
  }
  std::cout << "kill loop: " << kKills << " kills, " << stored.size() << " records stored at a kill, "
            << delivered.size() << " delivered, " << duplicates << " duplicates, " << refused
            << " attempts refused, " << sessions.size() << " runs heard from\n";
  EXPECT_GT(refused, 0u);
  EXPECT_EQ(missing, 0u);
  EXPECT_EQ(installs, 1u);
  // At most the one batch that was confirmed but not yet saved, per kill.
  EXPECT_LE(duplicates, size_t(kKills) * 500);
}

}  // namespace
