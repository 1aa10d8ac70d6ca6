/*
 * Tests the pause menu at its awkward moments: while it fades out, and around a rewarded video.
 * The first test taps buttons on a menu that has closed but is still visible. The others start a
 * video through AdManager, collect its outcome in a handler, and check that Back goes to the video
 * instead of the menu and that the video runs even while the game clock stands still.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "ads/AdManager.h"
#include "ads/AdOverlay.h"
#include "ads/LocalAdsSdk.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/scene/GameObject.h"
#include "engine/platform/Input.h"
#include "engine/scene/Time.h"
#include "game/GameController.h"
#include "game/GameSaveManager.h"
#include "audio/AudioManager.h"
#include "ui/UIController.h"
#include "tests/support/GameTestUtil.h"
#include "tests/support/TestGame.h"

using gametest::TapWhereShown;
using gametest::WithVideo;
using testsupport::TestGame;

TEST(PauseMenu, AClosingMenuRefusesTapsOnItsButtons) {
  struct Case {
    const char* button;
    // Run after the tap on the fading menu, to check that the button's usual effect did not
    // happen.
    std::function<void(TestGame&)> unchanged;
  };
  const Case cases[] = {
      {"RestartButton",
       [](TestGame& g) {
         EXPECT_EQ(g.game().currentScore, 40);
         EXPECT_TRUE(GameSaveManager::instance->CheckSavedGame()) << "the saved session was deleted";
       }},
      {"PauseSoundButton", [](TestGame&) { EXPECT_FLOAT_EQ(AudioManager::instance->generalVolume(), 1.0f); }},
      {"PauseMusicButton", [](TestGame&) { EXPECT_TRUE(AudioManager::instance->musicOn()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    TestGame g;
    g.Seconds(0.5);
    g.game().currentScore = 40;
    g.game().SaveGame();
    UIController& ui = *UIController::instance;
    TapWhereShown(g, "PauseButton");
    // The menu gets 30 frames to open; these are frames because game time is stopped by now.
    g.Frames(30);
    ASSERT_TRUE(ui.pause.isPaused());
    TapWhereShown(g, "ResumeButton");
    ASSERT_FALSE(ui.pause.isPaused());
    // Guards the test itself: had the fade finished, the next tap would meet no visible button and
    // prove nothing.
    ASSERT_GT(ui.pause.panel->alpha, 0.0f) << "the menu is still fading out";
    TapWhereShown(g, c.button);
    c.unchanged(g);
    EXPECT_FALSE(ui.pause.isPaused());
  }
}

TEST(PauseMenu, BackDuringAVideoClosesItAndNeverOpensTheMenuUnderIt) {
  TestGame g(WithVideo());
  g.Seconds(1.0);
  UIController& ui = *UIController::instance;
  ui.HideHeadstartOfferPanel();
  ASSERT_TRUE(AdManager::instance->isRewardBasedVideoLoaded());
  // rewarded starts out true so that the false at the end can only have come from the handler.
  bool rewarded = true, finished = false;
  AdManager::instance->ShowRewardBasedVideo();
  AdManager::SetRewardedVideoHandler([&](bool success) {
    finished = true;
    rewarded = success;
  });
  g.Frames(2);
  ASSERT_NE(ui.AdOverlayParent()->GetComponentInChildren<AdOverlay>(), nullptr);
  g.KeyPress(engine::Key::Escape);
  EXPECT_FALSE(ui.pause.isPaused());
  EXPECT_FLOAT_EQ(g.engine().time().timeScale, 1.0f);
  g.Frames(5);
  EXPECT_TRUE(finished) << "Back did not close the video";
  EXPECT_FALSE(rewarded) << "a video closed early earns nothing";
}

TEST(PauseMenu, AVideoRunsOnRealTimeWhileTheGameClockStands) {
  TestGame g(WithVideo());
  g.Seconds(1.0);
  UIController::instance->HideHeadstartOfferPanel();
  bool rewarded = false;
  AdManager::instance->ShowRewardBasedVideo();
  AdManager::SetRewardedVideoHandler([&](bool success) { rewarded = success; });
  // Set directly, because the menu cannot be opened once the video is up.
  g.engine().time().timeScale = 0.0f;  // as a pause opened before it leaves the clock
  // 660 frames are 11 seconds at 60 a second, one more than the video needs.
  g.Frames(60 * 11);
  EXPECT_TRUE(rewarded) << "the 10-s video never ended";
}
