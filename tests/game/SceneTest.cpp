#include <gtest/gtest.h>

#include "board/BallPool.h"
#include "presentation/AudioManager.h"
#include "tests/game/GameTestUtil.h"

using testsupport::TestGame;
using testsupport::TestGameOptions;

// The maker's scene file with values of the wrong kind or out of range: each gets a line
// naming the field, keeps its default, and the game still starts.
TEST(SceneFile, WrongKindsAndOutOfRangeValuesKeepTheirDefaultsWithALine) {
  using nlohmann::json;
  const struct {
    json overrides;
    std::string line;
  } cases[] = {
      {{{"audio", {{"clips", json::array({{{"type", 3}, {"clip", "merge1"}}, {{"type", "Merge2"}, {"clip", 7}}})}}}},
       "audio.clips[0].type should be a string"},
      {{{"audio", {{"clips", json::array({{{"type", "Merge1"}, {"length", "long"}, {"volume", 1e300}}})}}}},
       "audio.clips[0].length should be a number"},
      {{{"audio", {{"sources", 1e20}}}}, "audio.sources should be a whole number from 1 to 64"},
      {{{"ballPool", {{"maxObjectCount", 1e9}}}}, "ballPool.maxObjectCount should be a whole number from 1 to 1000"},
      {{{"ballPool", {{"rainbowBallType", -4}}}}, "ballPool.rainbowBallType should be"},
      {{{"ball", {{"radius", -1.0}}}}, "ball.radius should be a number from 0.05 to 5"},
      {{{"game", {{"maxBallCount", 1e10}}}}, "game.maxBallCount should be"},
      {{{"game", {{"ballSpawnRates", json::array({1, 2, 1e300})}}}}, "game.ballSpawnRates should be an array of numbers"},
      {{{"board", {{"ballCentreMin", json::array({1e300, 0})}}}}, "board.ballCentreMin should be an array of 2 or 3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.overrides.dump());
    TestGameOptions o;
    o.sceneOverrides = c.overrides;
    TestGame g(o);
    EXPECT_TRUE(g.log().Contains("Scene: " + c.line));
    EXPECT_EQ(g.game().state, GameState::Game);
    EXPECT_EQ(g.pool().maxObjectCount, 20);
    EXPECT_LE(g.game().maxBallCount, 4);
    EXPECT_EQ(g.pool().rainbowBallType, 15);
  }
}
