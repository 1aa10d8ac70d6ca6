#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "board/BallController.h"
#include "engine/scene/Camera.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/scene/Engine.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/Graphic.h"
#include "engine/platform/Input.h"
#include "engine/storage/Preferences.h"
#include "engine/ui/Text.h"
#include "engine/scene/Transform.h"
#include "game/GameController.h"
#include "game/GameSaveManager.h"
#include "ui/InputController.h"
#include "effects/LineRenderer.h"
#include "ui/UIController.h"
#include "services/AttributionHandler.h"
#include "tests/support/AdTestUtil.h"
#include "tests/support/GameTestUtil.h"

// Play that never crashes and never loses what the player paid for: pointers across a pool
// rebuild, checks that must wait for an effect still on its way, panels that are closing, and
// presses that belong to the interface.

using adtest::AdGame;
using engine::Vec2;
using gametest::ClearQueue;
using gametest::CountEvent;
using gametest::CountExact;
using testsupport::TestGame;
using testsupport::TestGameOptions;

namespace {

bool VideoReady(TestGame& g) {
  return g.RunUntil([] { return AdManager::instance->isRewardBasedVideoLoaded(); }, 3.0);
}

BallController* OfferedBall(GameController& gc) {
  return gc.offeredNextBallParent ? gc.offeredNextBallParent->GetComponentInChildren<BallController>() : nullptr;
}

// The centre of a widget on the screen (canvas units scaled to pixels).
Vec2 ScreenOf(TestGame& g, const char* path) {
  engine::GameObject* o = g.engine().Find(path);
  EXPECT_NE(o, nullptr) << path;
  if (!o) return Vec2(0.0f);
  const engine::Rect r = o->GetComponent<engine::Graphic>()->WorldRect();
  return (r.min() + r.max()) * 0.5f * (float(g.engine().screenHeight) / 1920.0f);
}

Vec2 ScreenOfWorld(engine::Vec3 world) {
  const engine::Vec3 p = engine::Camera::main->WorldToScreenPoint(world);
  return Vec2(p.x, p.y);
}

void Tap(TestGame& g, Vec2 at) {
  g.Press(at);
  g.Frames(1);
  g.Release(at);
  g.Frames(2);
}

}  // namespace

TEST(PoolRebuild, TheNextBallOfferSurvivesAThemeSwitchAndExpiresOrPaysCleanly) {
  for (const bool pay : {false, true}) {
    SCOPED_TRACE(pay ? "paid" : "expired");
    TestGame g(AdGame());
    ASSERT_TRUE(VideoReady(g));
    GameController& gc = g.game();
    gc.currentHighestMerge = 6;
    gc.HideRewardedNextBall();
    gc.ShowRewardedNextBall();
    ASSERT_NE(OfferedBall(gc), nullptr);
    const int offered = OfferedBall(gc)->ballType;
    gc.ToggleTheme();
    g.Frames(1);  // the old theme's balls are swept
    BallController* held = OfferedBall(gc);
    ASSERT_NE(held, nullptr) << "the bubble shows its ball in the new theme";
    EXPECT_EQ(held->gameObject().name, (*gc.ballPool->activePrefabs)[size_t(offered)]->name);
    if (pay) {
      gc.OnNextBallVideoFinished(true);
      EXPECT_EQ(gc.activeBall->ballType, offered);
    } else {
      g.Seconds(20.1);
    }
    EXPECT_FALSE(gc.rewardedNextBall->activeSelf());
    EXPECT_FALSE(held->gameObject().activeSelf()) << "back in the new pool";
  }
}

TEST(GameOverCheck, WaitsForTheDynamiteBlastToReachTheBallsWhateverTheTapTiming) {
  // The blast is a force applied at the next physics step; a 1/60-s frame may have none.
  for (int phase = 0; phase < 24; ++phase) {
    SCOPED_TRACE(phase);
    TestGame g;
    GameController& gc = g.game();
    g.Seconds(0.5);
    g.Frames(phase);
    g.PlaceBoardBall(3, {2.0f, 2.0f});
    g.PlaceBoardBall(5, {-2.0f, -1.0f});
    gc.SetDynamiteCount(1);
    ClearQueue(gc);
    gc.UseDynamite();
    ASSERT_TRUE(g.RunUntil([&] { return gc.state == GameState::GameOver; }, 10.0));
    for (int i = 0; i < 10; ++i) {
      EXPECT_FALSE(gc.ballPool->IsBallsMoving()) << "a ball flies under the panel";
      g.Frames(1);
    }
  }
}

TEST(GameOverCheck, WaitsForABallStillRollingSlowlyTowardsItsPartner) {
  TestGame g;
  GameController& gc = g.game();
  g.Seconds(0.5);
  g.PlaceBoardBall(2, {0.0f, 2.0f});
  // Speed 0.3 is below the pool's moving threshold (squared 0.1), and it still rolls ~0.27.
  g.PlaceBoardBall(2, {-1.15f, 2.0f}, {0.3f, 0.0f});
  ClearQueue(gc);
  g.Seconds(3.0);
  EXPECT_EQ(gc.mergeCount, 1);
  EXPECT_EQ(gc.state, GameState::Game) << "the merge refilled the queue";
  EXPECT_FALSE(gc.shootableBalls.empty());
  EXPECT_EQ(CountEvent(g, "GameFailed"), 0u);
}

TEST(GameOverCheck, WaitsForARainbowOnItsWayToTheBoard) {
  TestGame g;
  GameController& gc = g.game();
  g.Seconds(0.5);
  g.PlaceBoardBall(4, {3.0f, 4.0f});
  gc.currentHealth = 100.0f;
  ClearQueue(gc);
  gc.PlaceRainbow();
  g.Seconds(1.7);
  EXPECT_EQ(gc.state, GameState::Game) << "the rainbow is still flying or landing";
  ASSERT_TRUE(g.RunUntil([&] { return gc.state == GameState::GameOver; }, 3.0));
  ASSERT_EQ(gc.activeBalls.size(), 2u);
  EXPECT_TRUE(gc.activeBalls.back()->isRainbow);
}

TEST(SavedPowerups, WhatIsPaidForAndNotLandedIsRefundedInTheSave) {
  struct Case {
    const char* what;
    std::function<void(GameController&)> use;
    double wait;
  };
  const Case cases[] = {
      {"dynamite in flight", [](GameController& gc) { gc.UseDynamite(); }, 0.5},
      {"rainbow in flight", [](GameController& gc) { gc.PlaceRainbow(); }, 0.5},
      {"magnet armed, its use not yet counted", [](GameController& gc) { gc.UseMagnet(); }, 0.6},
      {"magnet armed, its use counted", [](GameController& gc) { gc.UseMagnet(); }, 1.2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestGame g;
    GameController& gc = g.game();
    g.Seconds(0.5);
    gc.currentScore = 40;
    gc.SetDynamiteCount(1);
    gc.SetMagnetCount(1);
    gc.currentHealth = 100.0f;
    c.use(gc);
    g.Seconds(c.wait);
    g.Pause(true);
    const std::optional<GameSaveData> saved = GameSaveManager::instance->LoadGame();
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(saved->powerupCounts[PowerupType::Dynamite], 1);
    EXPECT_EQ(saved->powerupCounts[PowerupType::Magnet], 1);
    EXPECT_FLOAT_EQ(saved->currentHealth, 100.0f);
    EXPECT_EQ(saved->stats.usedBombs, 0);
    EXPECT_EQ(saved->stats.usedMagnets, 0);
    EXPECT_EQ(saved->stats.usedRainbows, 0);
    g.Pause(false);
    g.Relaunch();  // the quit saves the same way, and the next run has the stocks back
    EXPECT_EQ(g.game().dynamiteCount(), 1);
    EXPECT_EQ(g.game().magnetCount(), 1);
    EXPECT_FLOAT_EQ(g.game().currentHealth, 100.0f);
  }
}

TEST(SavedPowerups, AnArmedMagnetStaysArmedThroughAThemeSwitch) {
  TestGame g;
  GameController& gc = g.game();
  g.Seconds(0.5);
  gc.SetMagnetCount(1);
  gc.UseMagnet();
  g.Seconds(0.6);
  ASSERT_TRUE(gc.shootableBalls.front()->isMagnet);
  gc.ToggleTheme();
  EXPECT_TRUE(gc.shootableBalls.front()->isMagnet);
  EXPECT_TRUE(gc.magnetInUse);
  EXPECT_EQ(gc.magnetCount(), 0);
  g.Seconds(1.0);
  EXPECT_EQ(gc.stats.usedMagnets, 1);
}

TEST(SavedPowerups, AMagnetThatFindsNoBallIsNeitherSpentNorCounted) {
  TestGame g;
  GameController& gc = g.game();
  g.Seconds(0.5);
  gc.SetMagnetCount(1);
  gc.UseMagnet();
  g.Seconds(0.2);
  ClearQueue(gc);  // as if the queue's balls were all shot in the activation's half second
  g.Seconds(1.0);
  EXPECT_EQ(gc.magnetCount(), 1);
  EXPECT_EQ(gc.stats.usedMagnets, 0);
}

TEST(ClosingPanels, TakeNoTaps) {
  {
    SCOPED_TRACE("game over after a rewarded continue");
    TestGame g(AdGame());
    GameController& gc = g.game();
    ASSERT_TRUE(VideoReady(g));
    gc.currentScore = 40;
    ClearQueue(gc);
    ASSERT_TRUE(g.RunUntil([&] { return gc.state == GameState::GameOver; }, 2.0));
    ASSERT_TRUE(g.TapWidget("ContinueButton"));
    ASSERT_TRUE(g.RunUntil([&] { return gc.state == GameState::Game; }, 5.0));
    ASSERT_TRUE(UIController::instance->gameOver.panel->gameObject().activeSelf()) << "still fading";
    EXPECT_FALSE(g.TapWidget("TapToStartBtn"));
    EXPECT_FALSE(g.TapWidget("ContinueButton"));
    g.Frames(1);
    EXPECT_TRUE(gc.alreadyContinuedWithAd) << "the continue was not thrown away by a restart";
    EXPECT_EQ(gc.currentScore, 40);
  }
  {
    SCOPED_TRACE("head start: one reward per offer");
    // With no latency the next video is ready while the panel still fades out.
    TestGame g(AdGame({{"ads.latency", "0"}}));
    GameController& gc = g.game();
    ASSERT_TRUE(g.RunUntil([] { return UIController::instance->headstart.panel->gameObject().activeSelf(); }, 2.0));
    g.Seconds(0.8);
    ASSERT_TRUE(g.TapWidget("HeadstartWatchButton"));
    ASSERT_TRUE(g.RunUntil([&] { return gc.activeBalls.size() == 5u; }, 5.0));
    g.Frames(2);
    ASSERT_TRUE(AdManager::instance->isRewardBasedVideoLoaded());
    EXPECT_FALSE(g.TapWidget("HeadstartWatchButton"));
    gc.OnHeadstartVideoFinished(true);  // a second video's answer for the same offer
    g.Seconds(4.0);
    EXPECT_EQ(gc.activeBalls.size(), 5u);
    EXPECT_EQ(CountEvent(g, "AdStarted"), 1u);
  }
  {
    SCOPED_TRACE("the settings drawer sliding shut");
    TestGame g;
    g.Seconds(0.5);
    ASSERT_TRUE(g.TapWidget("SettingsButton"));
    g.Seconds(0.3);
    ASSERT_TRUE(g.TapWidget("SettingsButton"));
    EXPECT_FALSE(g.TapWidget("ThemeButton"));
    EXPECT_EQ(g.game().activeTheme(), ThemeType::Abstract);
  }
}

TEST(PressesOnTheInterface, ShootNothing) {
  {
    SCOPED_TRACE("the dragging finger lifts while a second one is down");
    TestGame g;
    GameController& gc = g.game();
    g.Seconds(0.5);
    engine::Input& in = g.engine().input();
    const Vec2 start = g.LauncherScreen() - Vec2(0.0f, 10.0f);
    const Vec2 end = g.PullFor({0.0f, 1.0f}, 10.0f);
    in.PointerDown(start, 0);
    g.Frames(1);
    in.PointerMove(end, 0);
    g.Frames(1);
    in.PointerDown({900.0f, 1500.0f}, 1);
    g.Frames(1);
    in.PointerUp(end, 0);
    g.Frames(1);
    in.PointerUp({900.0f, 1500.0f}, 1);
    g.Frames(1);
    EXPECT_FALSE(g.input().isDragging);
    EXPECT_FALSE(gc.aimLine->gameObject().activeSelf());
    Tap(g, ScreenOf(g, "Canvas/SettingsGroup/SettingsButton"));
    EXPECT_EQ(gc.shotCount, 0);
  }
  struct Case {
    const char* what;
    std::function<Vec2(TestGame&)> where;
    bool openDrawer = false;
  };
  const Case cases[] = {
      {"the banner", [](TestGame& g) { return Vec2(float(g.engine().screenWidth) * 0.5f, 40.0f); }},
      {"the ball counter", [](TestGame& g) { return ScreenOfWorld(g.game().ballCountTxt->transform().position()); }},
      {"a waiting ball", [](TestGame& g) { return ScreenOfWorld(g.game().nextBallLocations[1]->position()); }},
      {"the gap between two buttons of the open drawer",
       [](TestGame& g) {
         return (ScreenOf(g, "Canvas/SettingsGroup/SettingsSubButtons/SoundOnBtn") +
                 ScreenOf(g, "Canvas/SettingsGroup/SettingsSubButtons/ThemeButton")) * 0.5f;
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestGame g(AdGame({{"ads.rewardedId", ""}}));  // no video: no head-start panel
    g.Seconds(1.5);  // the banner is up
    ASSERT_GT(AdManager::instance->GetBannerSize().y, 0.0f);
    if (c.openDrawer) {
      Tap(g, ScreenOf(g, "Canvas/SettingsGroup/SettingsButton"));
      g.Seconds(0.5);
    }
    const Vec2 at = c.where(g);
    ASSERT_LT(at.y, g.LauncherScreen().y) << "below the launcher, where a press pulls a shot";
    Tap(g, at);
    EXPECT_EQ(g.game().shotCount, 0);
    EXPECT_FALSE(g.input().isDragging);
  }
}

TEST(PressesOnTheInterface, TheFirstLaunchLoadingScreenTakesThemAll) {
  TestGameOptions o;
  o.theme = int(ThemeType::None);
  TestGame g(o);
  g.Seconds(0.5);
  ASSERT_TRUE(UIController::instance->firstLoadingPanel->activeSelf());
  Tap(g, ScreenOf(g, "Canvas/SettingsGroup/SettingsButton"));
  EXPECT_FALSE(UIController::instance->settings.open);
  EXPECT_EQ(CountEvent(g, "SettingsClicked"), 0u);
}

TEST(DeepLink, ALinkGivenBeforeTheFirstFrameStartsTheGameOnce) {
  TestGameOptions o;
  o.theme = int(ThemeType::None);
  o.beforeBuild = [](engine::Engine& e) { AttributionHandler::OpenDeepLink(e, "orbvane://play?theme=2"); };
  TestGame g(o);
  g.Frames(2);
  EXPECT_EQ(g.game().activeTheme(), ThemeType::Billiards);
  EXPECT_EQ(g.game().state, GameState::Game);
  EXPECT_EQ(CountExact(g.log(), "Init game"), 1u);
  EXPECT_EQ(CountExact(g.log(), "Start New Game"), 1u);
}
