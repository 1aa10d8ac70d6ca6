#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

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

TEST(AppTest, TheBotPrintsTheSameGamesForTheSameSeed) {
  testsupport::TempDir dir;
  const std::string d = dir.path().string();
  const CommandResult a = Orbvane("--headless --autoplay --games 3 --seed 7 --data-dir " + d + "/a");
  const CommandResult b = Orbvane("--headless --autoplay --games 3 --seed 7 --data-dir " + d + "/b");
  ASSERT_EQ(a.status, 0);
  EXPECT_EQ(a.out, b.out);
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
  EXPECT_EQ(games, 3);
  EXPECT_TRUE(summary);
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

TEST(AppTest, BadCommandLinesAndScriptsFailCleanly) {
  testsupport::TempDir dir;
  EXPECT_NE(Orbvane("--frames -3 --headless --data-dir " + dir.path().string()).status, 0);
  {
    std::ofstream bad(dir / "bad.jsonl");
    bad << "{\"frame\":1,\"type\":\"down\",\"x\":1}\n";
  }
  EXPECT_NE(Orbvane("--headless --frames 5 --data-dir " + dir.path().string() + " --script " +
                    (dir / "bad.jsonl").string())
                .status,
            0);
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
