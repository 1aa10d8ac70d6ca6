/*
 * Checks the intro and power-up tutorials from a new player's first launch to their stored
 * completion. Preferences are written before the game is built, the game is then driven by drags,
 * taps and scripted pickups, and the outcome is read from TutorialController, the preferences and
 * the TutorialCompleted events. Both tutorials must complete once, which the tests confirm by
 * calling, restarting or relaunching after the end.
 */
#include <gtest/gtest.h>

#include "board/BallController.h"
#include "engine/scene/Engine.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/Image.h"
#include "engine/storage/Preferences.h"
#include "engine/scene/Transform.h"
#include "engine/scene/Tween.h"
#include "game/GameController.h"
#include "pickups/CollectableController.h"
#include "pickups/CollectablePool.h"
#include "ui/InputController.h"
#include "ui/TutorialController.h"
#include "tests/support/GameTestUtil.h"
#include "tests/support/TestGame.h"

using engine::Vec2;
using gametest::CountEvent;
using testsupport::TestGame;
using testsupport::TestGameOptions;

namespace {

// Random numbers are scripted because CollectPowerup has to choose where a pickup lands. With
// introPassed the intro counts as done from the start, leaving the power-up tutorial to be tested
// alone.
TestGameOptions FreshPlayer(bool introPassed) {
  TestGameOptions o;
  o.tutorialsPassed = false;
  o.scriptedRandom = true;
  if (introPassed) o.beforeBuild = [](engine::Engine& e) { e.prefs().SetInt("IntroTutorialPassed", 1); };
  return o;
}

// A power-up pickup at (x, y) collected by a ball put there.
void CollectPowerup(TestGame& g, Vec2 at) {
  // The spot is queued x first, then y, and before PlaceCollectable, which takes its position from
  // these numbers.
  g.script().PushFloat(at.x);
  g.script().PushFloat(at.y);
  g.game().PlaceCollectable(0);
  g.PlaceBoardBall(2, at);
  g.Frames(2);
}

}  // namespace

TEST(Tutorial, OnlyAStoredOneCountsAsPassed) {
  for (int stored : {0, 2, -1, 1}) {
    TestGameOptions o;
    o.tutorialsPassed = false;
    o.beforeBuild = [stored](engine::Engine& e) {
      e.prefs().SetInt("IntroTutorialPassed", stored);
      e.prefs().SetInt("PowerupTutorialPassed", stored);
    };
    TestGame g(o);
    EXPECT_EQ(TutorialController::instance->introTutorialPassed(), stored == 1) << stored;
    EXPECT_EQ(TutorialController::instance->powerupTutorialPassed(), stored == 1) << stored;
  }
}

TEST(Tutorial, TheIntroPlacesABallInLineAndEndsWithTheFirstShotAimedAtABall) {
  TestGame g(FreshPlayer(false));
  GameController& gc = g.game();
  TutorialController& t = *TutorialController::instance;
  g.Seconds(0.5);
  ASSERT_TRUE(t.isInTutorial);
  ASSERT_EQ(gc.activeBalls.size(), 1u);
  const BallController* ball = gc.activeBalls.front();
  EXPECT_EQ(ball->ballType, 0);
  EXPECT_FLOAT_EQ(ball->transform().position().x, gc.spawnLocation->position().x);
  EXPECT_FLOAT_EQ(ball->transform().position().y, 2.5f);
  EXPECT_TRUE(t.introTutorialObjects->activeInHierarchy());
  EXPECT_TRUE(engine::Tween::IsTweening(t.hand->gameObject())) << "the hand keeps showing the drag";

  // The ball hangs straight above the launcher, so this pull, about 53 degrees off vertical,
  // points past it, while (0, 1) below points right at it.
  g.DragShoot({0.8f, 0.6f}, 10.0f);
  EXPECT_EQ(gc.shotCount, 0) << "a shot that aims at no ball is refused";
  EXPECT_TRUE(t.isInTutorial);
  EXPECT_FALSE(t.introTutorialPassed());

  g.DragShoot({0.0f, 1.0f}, 10.0f);
  EXPECT_EQ(gc.shotCount, 1);
  EXPECT_FALSE(t.isInTutorial);
  EXPECT_FALSE(t.introTutorialObjects->activeSelf());
  EXPECT_EQ(g.engine().prefs().GetInt("IntroTutorialPassed", 0), 1);
  EXPECT_EQ(CountEvent(g, "TutorialCompleted"), 1u);
  // One call too many must leave the step at 2 and log no second completion.
  t.ProceedTutorial();
  EXPECT_EQ(t.tutorialStep, 2);
  EXPECT_EQ(CountEvent(g, "TutorialCompleted"), 1u);
}

TEST(Tutorial, TheFirstPowerupEverLeavesOneOfEachAndAFullBarAndShowsTheOverlayOnce) {
  TestGame g(FreshPlayer(true));
  GameController& gc = g.game();
  TutorialController& t = *TutorialController::instance;
  g.Seconds(0.5);
  ASSERT_FALSE(t.isInTutorial);
  // Starting from three shows that the tutorial sets the count to one: adding to it would give
  // four.
  gc.SetDynamiteCount(3);
  CollectPowerup(g, {2.0f, 3.0f});
  EXPECT_FALSE(g.input().inputsAllowed) << "input goes at the touch";
  g.Seconds(1.05);
  EXPECT_EQ(gc.dynamiteCount(), 1);
  EXPECT_EQ(gc.magnetCount(), 1);
  EXPECT_FLOAT_EQ(gc.currentHealth, 100.0f);
  EXPECT_TRUE(t.powerupTutorial->activeSelf());
  EXPECT_EQ(g.engine().prefs().GetInt("PowerupTutorialPassed", 0), 1);
  EXPECT_EQ(CountEvent(g, "TutorialCompleted"), 1u) << "logged when shown";
  EXPECT_FALSE(g.input().inputsAllowed);
  ASSERT_TRUE(g.TapWidget("PowerupTutorial"));
  EXPECT_FALSE(t.powerupTutorial->activeSelf());
  EXPECT_TRUE(g.input().inputsAllowed);

  gc.RestartGame();
  g.Seconds(0.5);
  CollectPowerup(g, {-2.0f, 3.0f});
  g.Seconds(1.05);
  // Two were held before the restart, so a sum of one means they did not both carry over and a
  // later pickup gives no full set.
  EXPECT_EQ(gc.dynamiteCount() + gc.magnetCount(), 1);
  EXPECT_FALSE(t.powerupTutorial->activeSelf());

  g.Relaunch();
  g.Seconds(0.5);
  CollectPowerup(g, {-2.0f, 3.0f});
  g.Seconds(1.05);
  // Read through instance again, since t was bound before the relaunch. The overlay stays away
  // because completion was stored.
  EXPECT_FALSE(TutorialController::instance->powerupTutorial->activeSelf());
}
