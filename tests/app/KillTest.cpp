#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/storage/Files.h"
#include "game/GameSaveData.h"
#include "tests/support/Spawn.h"
#include "tests/support/TempDir.h"


// The game killed at random moments on one data directory: every next start succeeds, the
// saved session is always the previous file or a whole new one, the preferences stay sound.
namespace {

const std::string kGame = std::string(ORBVANE_BINARY_DIR) + "/app/orbvane";

pid_t Spawn(const std::vector<std::string>& args) {
  std::vector<std::string> all = {kGame};
  all.insert(all.end(), args.begin(), args.end());
  return testsupport::SpawnQuiet(all);
}

int Wait(pid_t pid) { return testsupport::WaitFor(pid); }

std::string IntegrityCheck(const std::filesystem::path& file) {
  sqlite3* db = nullptr;
  std::string verdict = "cannot open";
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
    sqlite3_stmt* check = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &check, nullptr) == SQLITE_OK &&
        sqlite3_step(check) == SQLITE_ROW)
      verdict = reinterpret_cast<const char*>(sqlite3_column_text(check, 0));
    else
      verdict = sqlite3_errmsg(db);
    sqlite3_finalize(check);
  }
  sqlite3_close(db);
  return verdict;
}

}  // namespace

TEST(KillTest, AGameKilledAtRandomMomentsStartsAgainWithItsSessionAndPreferencesWhole) {
  testsupport::TempDir dir;
  const std::filesystem::path data = dir / "data";
  // Pauses every few frames make the game save all the time, so kills land inside saves too.
  const std::filesystem::path script = dir / "pauses.jsonl";
  {
    std::ofstream out(script);
    for (int frame = 3; frame < 20000; frame += 4)
      out << "{\"frame\":" << frame << ",\"type\":\"pause\"}\n{\"frame\":" << frame + 1 << ",\"type\":\"resume\"}\n";
  }
  // Past the first launch, so every run plays (and saves) from its first frames.
  ASSERT_EQ(Wait(Spawn({"--headless", "--frames", "400", "--data-dir", data.string()})), 0);
  const std::filesystem::path session = data / "SessionData.json";
  std::mt19937 random(20261224);
  std::uniform_int_distribution<int> delayMs(0, 90);
  int kills = 0, sessionsSeen = 0;
  for (int round = 0; kills < 100 && round < 400; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const std::optional<std::string> before = engine::Files::ReadFile(session);
    const pid_t game = Spawn({"--headless", "--autoplay", "--seed", std::to_string(round), "--data-dir",
                              data.string(), "--script", script.string()});
    ASSERT_GT(game, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(delayMs(random)));
    ::kill(game, SIGKILL);
    const int status = Wait(game);
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) ++kills;

    if (const std::optional<std::string> after = engine::Files::ReadFile(session)) {
      ++sessionsSeen;
      if (after != before) {
        std::string error;
        EXPECT_TRUE(GameSaveData::FromText(*after, error)) << "a torn session file: " << error;
      }
    }
    EXPECT_EQ(IntegrityCheck(data / "prefs.sqlite"), "ok");
    const int next = Wait(Spawn({"--headless", "--frames", "2", "--data-dir", data.string()}));
    ASSERT_TRUE(WIFEXITED(next) && WEXITSTATUS(next) == 0) << "the start after a kill failed: " << next;
  }
  EXPECT_GE(kills, 100);
  EXPECT_GT(sessionsSeen, 50) << "the kills should come while a game is saved";
}

TEST(DataDirectoryLock, ASecondCopyRefusesToStartWhileTheFirstRunsAndAKillFreesIt) {
  testsupport::TempDir dir;
  const std::filesystem::path data = dir / "data";
  const pid_t first = Spawn({"--realtime", "--seconds", "60", "--data-dir", data.string()});
  ASSERT_GT(first, 0);
  bool started = false;
  for (int i = 0; i < 500 && !started; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    started = engine::Files::ReadFile(data / "orbvane.log").value_or("").find("started") != std::string::npos;
  }
  ASSERT_TRUE(started);
  const std::string command = kGame + " --headless --frames 2 --data-dir " + data.string() + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_TRUE(pipe);
  std::string out;
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  const int second = pclose(pipe);
  EXPECT_TRUE(WIFEXITED(second) && WEXITSTATUS(second) == 5) << second;
  EXPECT_NE(out.find("Another copy of Orbvane is running on the data directory"), std::string::npos) << out;
  EXPECT_EQ(out.find("Init game"), std::string::npos) << "the second copy must not start a game";

  ::kill(first, SIGKILL);
  Wait(first);
  const int third = Wait(Spawn({"--headless", "--frames", "2", "--data-dir", data.string()}));
  EXPECT_TRUE(WIFEXITED(third) && WEXITSTATUS(third) == 0) << "a killed copy must not block the next start";
}
