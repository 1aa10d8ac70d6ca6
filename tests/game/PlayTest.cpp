#include <gtest/gtest.h>

#include <cmath>

#include "engine/scene/Engine.h"
#include "engine/scene/GameObject.h"
#include "tools/AutoPlayer.h"
#include "tools/StateDump.h"
#include "tests/support/GameTestUtil.h"
#include "tests/support/Scenarios.h"

using engine::Vec2;
using gametest::Pos;
using testsupport::TestGame;
using testsupport::TestGameOptions;

namespace {

struct BotRun {
  std::vector<AutoPlayerGame> games;
  nlohmann::ordered_json dump;
};

BotRun PlayBot(uint64_t seed, int games, double maxSeconds) {
  TestGameOptions o;
  o.seed = seed;
  o.shippedTuning = true;
  TestGame g(o);
  BotRun run;
  auto& bot = g.engine().CreateObject("Bot").AddComponent<AutoPlayer>();
  bot.gamesToPlay = games;
  bot.onGameFinished = [&](const AutoPlayerGame& r) { run.games.push_back(r); };
  g.RunUntil([&] { return g.engine().quitRequested(); }, maxSeconds);
  run.dump = StateDump::DescribeState(g.game());
  return run;
}

bool Same(const AutoPlayerGame& a, const AutoPlayerGame& b) {
  return a.index == b.index && a.score == b.score && a.shots == b.shots && a.merges == b.merges &&
         a.highestType == b.highestType && a.gameSeconds == b.gameSeconds;
}

}  // namespace

TEST(Bot, PlaysGamesToTheirEndTheSameWayUnderASeed) {
  const BotRun first = PlayBot(7, 4, 3600.0);
  ASSERT_EQ(first.games.size(), 4u);
  for (const AutoPlayerGame& r : first.games) {
    EXPECT_GT(r.shots, 0);
    EXPECT_GE(r.merges, 1);
    EXPECT_GT(r.score, 0);
    EXPECT_GT(r.gameSeconds, 1.0);
  }
  const BotRun second = PlayBot(7, 4, 3600.0);
  ASSERT_EQ(second.games.size(), first.games.size());
  for (size_t i = 0; i < first.games.size(); ++i) EXPECT_TRUE(Same(first.games[i], second.games[i])) << i;
  EXPECT_EQ(first.dump, second.dump);
}

TEST(Bot, AQuitMidGameIsContinuedByTheNextRun) {
  TestGameOptions o;
  o.shippedTuning = true;
  TestGame g(o);
  auto& bot = g.engine().CreateObject("Bot").AddComponent<AutoPlayer>();
  ASSERT_TRUE(g.RunUntil([&] { return g.game().currentScore > 0 && g.game().state == GameState::Game; }, 120.0));
  (void)bot;
  const int score = g.game().currentScore;
  const auto board = gametest::Types(g.game().activeBalls);
  g.Relaunch();
  EXPECT_EQ(g.game().state, GameState::Game);
  EXPECT_EQ(g.game().currentScore, score);
  EXPECT_EQ(gametest::Types(g.game().activeBalls), board);
}

TEST(Board, NoBallLeavesItHoweverHardItIsShot) {
  TestGame g;
  GameController& gc = g.game();
  scenarios::CrowdedBoard(gc, 24, 6);
  const float walls = 5.35f;
  for (int shot = 0; shot < 12; ++shot) {
    g.Seconds(0.3);
    gc.ArrangeShootableBalls();
    if (gc.shootableBalls.empty()) gc.PlaceNewBall(shot % 5);
    g.Frames(1);
    const float angle = 0.2f + float(shot) * 0.23f;
    gc.OnShoot({std::cos(angle), std::sin(angle)}, 5000.0f);
    for (int f = 0; f < 90; ++f) {
      g.Frames(1);
      for (BallController* b : gc.activeBalls) {
        const Vec2 p = Pos(b);
        ASSERT_LT(std::abs(p.x), walls) << "shot " << shot;
        ASSERT_LT(p.y, 6.1f) << "shot " << shot;
        ASSERT_GT(p.y, -7.3f) << "shot " << shot;
      }
    }
  }
  EXPECT_EQ(gc.shotCount, 12);
}
