#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/OtherUser.h"
#include "tests/support/TempDir.h"

// The product's command line, driven as the game's maker and testers use it.
namespace {

const std::string kGame = std::string(ORBVANE_BINARY_DIR) + "/app/orbvane";

struct CommandResult {
  int status;
  std::string out;
};

CommandResult Orbvane(const std::string& args) {
  const std::string command = kGame + " " + args + " 2>/dev/null";
  CommandResult run{-1, {}};
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return run;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) run.out.append(buffer, n);
  run.status = pclose(pipe);
  return run;
}

nlohmann::json ReadJson(const std::filesystem::path& file) {
  std::ifstream in(file);
  return nlohmann::json::parse(in, nullptr, false);
}

}  // namespace

TEST(AppTest, AReplayOfARecordedGameEndsInTheSameDump) {
  testsupport::TempDir dir;
  const std::string d = dir.path().string();
  ASSERT_EQ(Orbvane("--headless --autoplay --seconds 30 --seed 11 --data-dir " + d + "/a --record " + d +
                    "/rec.jsonl --dump-state " + d + "/first.json")
                .status,
            0);
  ASSERT_EQ(Orbvane("--headless --seed 11 --data-dir " + d + "/b --script " + d + "/rec.jsonl --dump-state " + d +
                    "/replay.json")
                .status,
            0);
  const auto first = ReadJson(dir / "first.json");
  ASSERT_TRUE(first.is_object());
  EXPECT_GT(first["board"].size(), 0u);
  EXPECT_EQ(first, ReadJson(dir / "replay.json"));
}

TEST(AppTest, EachBotPrintsTheSameGamesForTheSameSeed) {
  testsupport::TempDir dir;
  const std::string d = dir.path().string();
  std::string previous;
  for (const std::string bot : {"--autoplay", "--autoplay=random"}) {
    const CommandResult a = Orbvane("--headless " + bot + " --games 3 --seed 7 --data-dir " + d + "/a" + bot);
    const CommandResult b = Orbvane("--headless " + bot + " --games 3 --seed 7 --data-dir " + d + "/b" + bot);
    ASSERT_EQ(a.status, 0) << bot;
    EXPECT_EQ(a.out, b.out) << bot;
    EXPECT_NE(a.out, previous) << bot << " plays the other bot's games";
    previous = a.out;
    std::istringstream lines(a.out);
    std::string line;
    int games = 0;
    bool summary = false;
    while (std::getline(lines, line)) {
      const auto j = nlohmann::json::parse(line, nullptr, false);
      ASSERT_TRUE(j.is_object()) << line;
      if (j.contains("summary")) summary = true;
      else {
        ++games;
        EXPECT_TRUE(j.contains("score") && j.contains("shots") && j.contains("merges") && j.contains("highestType") &&
                    j.contains("gameSeconds"));
      }
    }
    EXPECT_EQ(games, 3) << bot;
    EXPECT_TRUE(summary) << bot;
  }
}

// --set scene.<key>=<value> changes the game this run plays, and nothing else.
TEST(AppTest, SceneOverridesChangeTheRunsGame) {
  testsupport::TempDir dir;
  const std::string d = dir.path().string();
  const std::string run = "--headless --frames 420 --seed 5 --data-dir ";
  ASSERT_EQ(Orbvane(run + d + "/plain --dump-state " + d + "/plain.json --set scene.game.startingBoardBalls=[]").status, 0);
  ASSERT_EQ(Orbvane(run + d + "/set --dump-state " + d + "/set.json --set scene.startingBallCount=2 --set " +
                    "scene.game.startingBoardBalls=[1,1,1]")
                .status,
            0);
  const auto plain = ReadJson(dir / "plain.json");
  const auto set = ReadJson(dir / "set.json");
  ASSERT_TRUE(plain.is_object() && set.is_object());
  EXPECT_EQ(set["ballCount"], 2);
  EXPECT_EQ(set["queue"].size(), 2u);
  int ones = 0;
  for (const auto& b : set["board"]) ones += b["type"] == 1;
  EXPECT_EQ(ones, 3);
  for (const auto& b : plain["board"]) EXPECT_NE(b["type"], 1);
}

TEST(AppTest, QuittingMidGameAndStartingAgainContinuesTheGame) {
  testsupport::TempDir dir;
  const std::string data = (dir / "data").string();
  ASSERT_EQ(Orbvane("--headless --autoplay --seconds 20 --seed 3 --data-dir " + data + " --dump-state " +
                    (dir / "before.json").string())
                .status,
            0);
  const auto before = ReadJson(dir / "before.json");
  ASSERT_EQ(before["state"], "Game");
  ASSERT_EQ(Orbvane("--headless --frames 2 --seed 99 --data-dir " + data + " --dump-state " +
                    (dir / "after.json").string())
                .status,
            0);
  const auto after = ReadJson(dir / "after.json");
  EXPECT_EQ(after["state"], "Game");
  std::ifstream logFile(std::filesystem::path(data) / "orbvane.log");
  const std::string log((std::istreambuf_iterator<char>(logFile)), std::istreambuf_iterator<char>());
  EXPECT_EQ(log.find("overlap"), std::string::npos) << "balls resting against each other are not overlapping";
  EXPECT_EQ(after["score"], before["score"]);
  EXPECT_EQ(after["ballCount"], before["ballCount"]);
  EXPECT_EQ(after["queue"], before["queue"]);
  ASSERT_EQ(after["board"].size(), before["board"].size());
  for (size_t i = 0; i < before["board"].size(); ++i) {
    EXPECT_EQ(after["board"][i]["type"], before["board"][i]["type"]);
    // A ball still rolling at the quit rolls on for the two frames of the second run.
    const double x = before["board"][i]["x"].get<double>() + before["board"][i]["vx"].get<double>() * 2.0 / 60.0;
    EXPECT_NEAR(after["board"][i]["x"].get<double>(), x, 0.05);
  }
}

TEST(AppTest, BadCommandLinesFailCleanly) {
  testsupport::TempDir dir;
  for (const char* bad : {"--frames -3", "--seconds nan", "--seconds inf", "--seconds 1e400", "--window 390",
                          "--window 12x5", "--window 390x844x2", "--window 390x-844", "--window 99999x844"})
    EXPECT_NE(Orbvane(std::string(bad) + " --headless --data-dir " + dir.path().string()).status, 0) << bad;
  EXPECT_NE(Orbvane("--headless --frames 5 --data-dir " + dir.path().string() + " --script " +
                    (dir / "missing.jsonl").string())
                .status,
            0);
  // An unknown bot, and scene values that are not there or of the wrong kind.
  for (const std::string bad : {"--autoplay=sideways", "--set scene.nothing=1", "--set scene.startingBallCount=lots",
                                "--set scene.radius=1", "--set scene.game.ballSpawnRates.99=1", "--set scene.=1"}) {
    EXPECT_NE(Orbvane("--headless --frames 5 --data-dir " + dir.path().string() + " " + bad).status, 0) << bad;
  }
  EXPECT_EQ(Orbvane("--headless --frames 10 --data-dir " + dir.path().string()).status, 0);
}

TEST(AppTest, ADeepLinkIsALinkWhereverItStandsAndStartsTheFirstGameOnce) {
  for (const std::string& args : {std::string("orbvane://play?theme=2 --set ads.fill=1"),
                                  std::string("--set ads.fill=1 orbvane://play?theme=2"),
                                  std::string("--set ads.fill=1 ads.latency=0.5 orbvane://play?theme=2")}) {
    SCOPED_TRACE(args);
    testsupport::TempDir dir;
    const std::string d = dir.path().string();
    ASSERT_EQ(Orbvane("--headless --frames 5 --data-dir " + d + "/data --dump-state " + d + "/dump.json " + args).status,
              0);
    const auto dump = ReadJson(dir / "dump.json");
    ASSERT_TRUE(dump.is_object());
    EXPECT_EQ(dump["theme"], "Billiards");
    EXPECT_EQ(dump["state"], "Game");
    std::ifstream log(dir.path() / "data" / "orbvane.log");
    std::stringstream text;
    text << log.rdbuf();
    size_t starts = 0;
    for (size_t at = text.str().find("Init game"); at != std::string::npos; at = text.str().find("Init game", at + 1))
      ++starts;
    EXPECT_EQ(starts, 1u);
  }
}

TEST(AppTest, BadScriptLinesAreReportedByLineAndSkipped) {
  testsupport::TempDir dir;
  const std::vector<std::pair<std::string, std::string>> lines = {
      {R"({"frame":1,"type":"down","x":1})", "a pointer event needs x and y"},
      {R"({"frame":2,"type":"down","x":540,"y":300,"id":"a"})", "a pointer id is a whole number"},
      {R"({"frame":2,"type":"down","x":540,"y":300,"id":1e20})", "a pointer id is a whole number"},
      {R"({"frame":2,"type":"move","x":1e300,"y":300})", "a pointer event needs x and y"},
      {R"({"frame":1e20,"type":"up","x":540,"y":300})", "no frame number"},
      {R"({"frame":3,"type":"keydown","key":1e20})", "a key event needs a key"},
      {R"({"frame":3,"type":"jump"})", "unknown type \"jump\""},
      {R"({"frame":4,"type":"pause"})", ""},
      {R"({"frame":2,"type":"resume"})", "comes after frame 4"},
      {R"(not json)", "not a JSON object"},
  };
  {
    std::ofstream script(dir / "bad.jsonl");
    for (const auto& [line, why] : lines) script << line << "\n";
  }
  const std::string data = (dir / "data").string();
  ASSERT_EQ(Orbvane("--headless --frames 10 --data-dir " + data + " --script " + (dir / "bad.jsonl").string()).status,
            0);
  std::ifstream in(dir / "data" / "orbvane.log");
  const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].second.empty()) continue;
    SCOPED_TRACE(lines[i].first);
    const std::string where = "bad.jsonl:" + std::to_string(i + 1) + ": ";
    const size_t at = log.find(where);
    ASSERT_NE(at, std::string::npos);
    EXPECT_NE(log.substr(at, log.find('\n', at) - at).find(lines[i].second), std::string::npos);
  }
  EXPECT_NE(log.find("game paused."), std::string::npos) << "the good line still plays";
}

// The game and its assets where another user can run them: a checkout in a folder only its
// owner may enter (root's home) is out of that user's reach.
std::string GameForAnotherUser(const testsupport::TempDir& dir) {
  const std::filesystem::path bin = dir / "bin", assets = dir / "assets";
  std::filesystem::create_directories(bin);
  std::filesystem::copy_file(kGame, bin / "orbvane", std::filesystem::copy_options::overwrite_existing);
  std::filesystem::copy(std::string(ORBVANE_SOURCE_DIR) + "/assets", assets, std::filesystem::copy_options::recursive);
  return (bin / "orbvane").string() + " --assets " + assets.string();
}

TEST(AppTest, AReadOnlyDataDirectoryStillGivesTheStoredPreferences) {
  testsupport::TempDir dir;
  testsupport::OpenUpForAnotherUser(dir.path().string());
  const std::string game = GameForAnotherUser(dir);
  const std::string data = (dir / "data").string();
  ASSERT_EQ(Orbvane("--headless --frames 400 --seed 5 --data-dir " + data).status, 0) << "the first launch";
  ASSERT_EQ(::chmod(data.c_str(), 0555), 0);
  for (const auto& entry : std::filesystem::directory_iterator(data)) ::chmod(entry.path().c_str(), 0444);
  std::string out, skip;
  const bool ran = testsupport::RunAsAnotherUser(
      [&] {
        FILE* pipe = popen((game + " --headless --frames 2 --data-dir " + data + " 2>&1").c_str(), "r");
        if (!pipe) return false;
        char buffer[4096];
        for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
        const int status = pclose(pipe);
        std::fprintf(stderr, "%s", out.c_str());
        return status == 0 && out.find("First launch.") == std::string::npos && out.find("Init game") != std::string::npos;
      },
      &skip);
  ::chmod(data.c_str(), 0755);
  if (!skip.empty()) GTEST_SKIP() << skip;
  EXPECT_TRUE(ran) << "the stored theme must be read: no second first launch";
}

// Files of the data directory that are links to places outside it are not followed: what they
// point at stays as it was, and the game still plays.
TEST(AppTest, LinksInTheDataDirectoryAreNotWrittenThrough) {
  testsupport::TempDir dir;
  const std::filesystem::path data = dir / "data", outside = dir / "outside";
  std::filesystem::create_directories(data);
  std::filesystem::create_directories(outside);
  const char* names[] = {"prefs.sqlite", "orbvane.log", "SessionData.json", "mb_an_el", "mb_an_us", "config.json"};
  for (const char* name : names) {
    std::ofstream(outside / name) << "theirs";
    std::filesystem::create_symlink(outside / name, data / name);
  }
  const CommandResult run = Orbvane("--headless --autoplay --seconds 5 --seed 3 --data-dir " + data.string());
  EXPECT_EQ(run.status, 0);
  for (const char* name : names) {
    SCOPED_TRACE(name);
    std::ifstream in(outside / name);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "theirs");
    EXPECT_TRUE(std::filesystem::is_symlink(data / name)) << "the link was replaced";
  }
  for (const char* extra : {"prefs.sqlite-wal", "prefs.sqlite-shm", "prefs.sqlite-journal"})
    EXPECT_FALSE(std::filesystem::exists(outside / extra)) << extra;
}

TEST(AppTest, AWindowedGameWithNoDisplayFailsWithOneLine) {
  testsupport::TempDir dir;
  const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER " + kGame +
                              " --frames 5 --data-dir " + (dir / "data").string() + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string out;
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  const int status = pclose(pipe);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 0) << out;
  // Every line but the progress lines: the one error, nothing from the libraries' probes.
  std::istringstream lines(out);
  size_t others = 0;
  for (std::string line; std::getline(lines, line);)
    others += line.find(" INFO ") == std::string::npos && line.find(" WARNING ") == std::string::npos;
  EXPECT_EQ(others, 1u) << out;
  EXPECT_NE(out.find("no display"), std::string::npos) << out;
}

// A window held sideways stops the game's clock, but the run's own limits still end it.
TEST(AppTest, ASidewaysWindowStillEndsAfterItsFramesOrSeconds) {
  if (std::system("command -v xvfb-run >/dev/null 2>&1") != 0) GTEST_SKIP() << "xvfb-run is not installed";
  testsupport::TempDir dir;
  for (const char* limit : {"--frames 20", "--seconds 1"}) {
    // The window's system libraries (D-Bus, the X client) keep what they allocated until the
    // process ends; the leak checker of a sanitized build would count that against the run.
    const std::string command = "ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 timeout 60 "
                                "xvfb-run -a -s '-screen 0 1280x1024x24' " + kGame +
                                " --window 844x390 --set sound=false " + limit + " --data-dir " +
                                (dir / "data").string() + " >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << limit << ": status " << status;
  }
}
