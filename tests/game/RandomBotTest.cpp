#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "board/BallController.h"
#include "engine/scene/Engine.h"
#include "engine/scene/GameObject.h"
#include "engine/base/Math.h"
#include "engine/physics/Rigidbody2D.h"
#include "tools/AutoPlayer.h"
#include "game/GameController.h"
#include "ui/InputController.h"
#include "tests/support/AdTestUtil.h"
#include "tests/support/TestGame.h"

using testsupport::TestGame;
using testsupport::TestGameOptions;

namespace {

struct Shot {
  int game;  // games finished before it
  double at;
  float degrees;
  float power;  // share of the full pull
};

// Every shot of the random bot's first `games` games, read off the launched ball.
std::vector<Shot> RandomBotShots(uint64_t seed, int games) {
  TestGameOptions o;
  o.seed = seed;
  o.shippedTuning = true;
  TestGame g(o);
  auto& bot = g.engine().CreateObject("Bot").AddComponent<AutoPlayer>();
  bot.aim = AutoPlayer::Aim::Random;
  bot.gamesToPlay = games;
  GameController& gc = g.game();
  std::vector<Shot> shots;
  int seen = 0;
  for (int f = 0; f < 60 * 3600 && bot.gamesFinished() < games; ++f) {
    g.Frames(1);
    if (gc.shotCount < seen) seen = 0;  // a new game
    if (gc.shotCount == seen) continue;
    seen = gc.shotCount;
    // The shot was launched this frame: no physics step has slowed or turned it yet.
    const engine::Vec2 v = gc.previouslyActiveBall->rb->velocity();
    shots.push_back({bot.gamesFinished(), g.engine().time().timeAsDouble(), std::atan2(v.y, v.x) * engine::kRad2Deg,
                     glm::length(v) / gc.shootPower / g.input().maxAllowedPower});
  }
  EXPECT_EQ(bot.gamesFinished(), games);
  return shots;
}

}  // namespace

TEST(RandomBot, ShootsEveryThreeSecondsAtAnyAngleAndPowerOfItsRanges) {
  const std::vector<Shot> shots = RandomBotShots(21, 4);
  ASSERT_GE(shots.size(), 12u);
  float minDegrees = 180.0f, maxDegrees = 0.0f, minPower = 2.0f, maxPower = 0.0f;
  for (size_t i = 0; i < shots.size(); ++i) {
    const Shot& s = shots[i];
    EXPECT_GE(s.degrees, 25.0f - 0.01f) << "shot " << i;
    EXPECT_LE(s.degrees, 155.0f + 0.01f) << "shot " << i;
    EXPECT_GE(s.power, 0.2f - 0.01f) << "shot " << i;
    EXPECT_LE(s.power, 1.0f + 0.01f) << "shot " << i;
    if (i > 0 && s.game == shots[i - 1].game) {
      EXPECT_GE(s.at - shots[i - 1].at, 3.0 - 1e-6) << "shot " << i;
    }
    minDegrees = std::min(minDegrees, s.degrees);
    maxDegrees = std::max(maxDegrees, s.degrees);
    minPower = std::min(minPower, s.power);
    maxPower = std::max(maxPower, s.power);
  }
  // Spread over the ranges, not one aim again and again.
  EXPECT_LT(minDegrees, 60.0f);
  EXPECT_GT(maxDegrees, 120.0f);
  EXPECT_LT(minPower, 0.4f);
  EXPECT_GT(maxPower, 0.8f);

  const std::vector<Shot> again = RandomBotShots(21, 4);
  ASSERT_EQ(again.size(), shots.size());
  for (size_t i = 0; i < shots.size(); ++i) {
    EXPECT_EQ(again[i].at, shots[i].at) << i;
    EXPECT_EQ(again[i].degrees, shots[i].degrees) << i;
  }
}

// A bot that is slow to shoot is offered the head start; declining it must not start a video,
// even when the tap comes while the offer is still popping in.
TEST(RandomBot, DeclinesTheHeadStartItIsOffered) {
  TestGameOptions o = adtest::AdGame();
  o.shippedTuning = true;
  TestGame g(o);
  auto& bot = g.engine().CreateObject("Bot").AddComponent<AutoPlayer>();
  bot.aim = AutoPlayer::Aim::Random;
  GameController& gc = g.game();
  ASSERT_TRUE(g.RunUntil([&] { return gc.shotCount >= 1; }, 30.0));
  EXPECT_EQ(gc.stats.isHeadStartPrompted, 1);
  EXPECT_EQ(gc.stats.isHeadStartUsed, 0);
  for (const auto& r : adtest::Records("AdStarted")) EXPECT_NE(r.value("AdType", std::string()), "Headstart");
}
