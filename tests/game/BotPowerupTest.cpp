#include <gtest/gtest.h>

#include "engine/scene/Engine.h"
#include "engine/scene/GameObject.h"
#include "tools/AutoPlayer.h"
#include "game/GameController.h"
#include "ui/TutorialController.h"
#include "tests/support/GameTestUtil.h"
#include "tests/support/TestGame.h"

using gametest::CountExact;
using testsupport::TestGame;
using testsupport::TestGameOptions;

// A new player's bot: through both tutorials, then games that spend every kind of power-up,
// each ended and restarted on the game-over panel.
TEST(Bot, ANewPlayersBotUsesEveryPowerupAndRestartsThroughThePanel) {
  TestGameOptions o;
  o.tutorialsPassed = false;
  o.seed = 5;
  o.shippedTuning = true;
  TestGame g(o);
  auto& bot = g.engine().CreateObject("Bot").AddComponent<AutoPlayer>();
  int bombs = 0, magnets = 0, rainbows = 0, games = 0;
  bot.onGameFinished = [&](const AutoPlayerGame&) {
    const SessionStats& s = g.game().stats;
    bombs += s.usedBombs;
    magnets += s.usedMagnets;
    rainbows += s.usedRainbows;
    ++games;
  };
  const bool done = g.RunUntil([&] { return games >= 2 && bombs > 0 && magnets > 0 && rainbows > 0; }, 4 * 3600.0);
  EXPECT_TRUE(done) << games << " games, " << bombs << " bombs, " << magnets << " magnets, " << rainbows << " rainbows";
  EXPECT_TRUE(TutorialController::instance->introTutorialPassed());
  EXPECT_TRUE(TutorialController::instance->powerupTutorialPassed());
  // Every finished game was closed by the panel ("tap to skip") and started again from it.
  EXPECT_GE(CountExact(g.log(), "tap to skip"), size_t(games));
}
