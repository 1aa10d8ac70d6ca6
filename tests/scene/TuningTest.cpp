#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/ui/CanvasGroup.h"
#include "engine/scene/GameObject.h"
#include "game/GameController.h"
#include "scene/SceneFile.h"
#include "ui/UIController.h"
#include "tests/support/AdTestUtil.h"
#include "tests/support/GameTestUtil.h"
#include "tests/support/TestGame.h"

using gametest::Pos;
using nlohmann::json;
using testsupport::TestGame;
using testsupport::TestGameOptions;

// One value of the scene changed from the command line, as a tuning run does.
TEST(SceneOverride, SetsOneValueOrRefusesWithTheSceneUnchanged) {
  const json scene = json::parse(R"({
    "game": {"startingBallCount": 3, "ballSpawnRates": [30, 24, 18], "limitBallCountToStartingValue": false},
    "ball": {"radius": 0.5},
    "collectables": {"radius": 0.45}
  })");
  struct Case {
    const char* path;
    const char* value;
    const char* pointer;  // where the value lands; nullptr: the override is refused
    json expected;
  };
  const std::vector<Case> cases = {
      {"game.startingBallCount", "5", "/game/startingBallCount", 5},
      {"startingBallCount", "4", "/game/startingBallCount", 4},  // the one section holding the key
      {"ballSpawnRates.1", "7.5", "/game/ballSpawnRates/1", 7.5},
      {"game.ballSpawnRates", "[40,30,20,10]", "/game/ballSpawnRates", json::array({40, 30, 20, 10})},
      {"game.limitBallCountToStartingValue", "true", "/game/limitBallCountToStartingValue", true},
      {"ball.radius", "0.6", "/ball/radius", 0.6},
      {"game.startingBoardBalls", "[0,0,1]", "/game/startingBoardBalls", json::array({0, 0, 1})},  // added
      {"radius", "1", nullptr, {}},                       // in two sections
      {"nothing", "1", nullptr, {}},                      // in none
      {"game.startingBallCount", "five", nullptr, {}},    // a number stays a number
      {"game.startingBallCount", "", nullptr, {}},
      {"game.ballSpawnRates.3", "1", nullptr, {}},        // past the end
      {"game.ballSpawnRates.x", "1", nullptr, {}},
      {"game.startingBallCount.x", "1", nullptr, {}},     // a number holds no values
      {"game..startingBallCount", "1", nullptr, {}},
      {"missing.startingBallCount", "1", nullptr, {}},
  };
  for (const Case& c : cases) {
    json s = scene;
    const bool applied = SceneFile::ApplyOverride(s, c.path, c.value);
    EXPECT_EQ(applied, c.pointer != nullptr) << c.path << "=" << c.value;
    if (c.pointer) {
      json want = scene;
      want[json::json_pointer(c.pointer)] = c.expected;
      EXPECT_EQ(s, want) << c.path << ": that value and nothing else changes";
    } else {
      EXPECT_EQ(s, scene) << c.path << "=" << c.value;
    }
  }
}

namespace {

// With rewarded videos at hand, so the head-start offer can be made.
TestGame BoardBallsGame(const json& types) {
  TestGameOptions o = adtest::AdGame();
  o.seed = 17;
  o.sceneOverrides = {{"game", {{"startingBoardBalls", types}}}};
  return TestGame(o);
}

}  // namespace

// A new game can start with a few balls on the board, apart from each other and at rest, so the
// first shot has something to merge with; without the option the board starts empty. Either
// way the head start is offered before the first shot.
TEST(StartingBoardBalls, ANewGamePlacesThemApartOnTheBoardAndOnlyThen) {
  {
    TestGame g = BoardBallsGame(json::array());
    EXPECT_TRUE(g.game().activeBalls.empty());
    g.Seconds(2.0);
    EXPECT_EQ(g.game().stats.isHeadStartPrompted, 1);
  }
  TestGame g = BoardBallsGame(json::array({0, 0, 1, 0, 2}));
  GameController& gc = g.game();
  g.Seconds(2.0);  // nothing touches, so nothing merges or moves
  std::vector<int> types = gametest::Types(gc.activeBalls);
  std::sort(types.begin(), types.end());
  EXPECT_EQ(types, (std::vector<int>{0, 0, 0, 1, 2}));
  EXPECT_EQ(gc.stats.isHeadStartPrompted, 1);
  EXPECT_TRUE(UIController::instance->headstart.panel->gameObject().activeSelf());
  EXPECT_EQ(gc.currentScore, 0);
  EXPECT_EQ(gc.currentHighestMerge, 0);  // board balls are no merge: the queue still spawns type 0
  EXPECT_EQ(int(gc.shootableBalls.size()), gc.startingBallCount);
  for (size_t i = 0; i < gc.activeBalls.size(); ++i) {
    const engine::Vec2 p = Pos(gc.activeBalls[i]);
    EXPECT_TRUE(p.x >= -4.85f && p.x <= 4.85f && p.y >= -4.0f && p.y <= 5.6f) << p.x << ", " << p.y;
    for (size_t j = 0; j < i; ++j) EXPECT_GE(glm::distance(p, Pos(gc.activeBalls[j])), 1.5f - 1e-4f);
  }
  // A game continued from its saved session keeps its balls and gets no more.
  gc.currentScore = 10;
  g.Relaunch();
  EXPECT_EQ(g.game().activeBalls.size(), 5u);
}
