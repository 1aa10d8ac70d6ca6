/*
 * Checks the game-over, help and head-start panels by playing the real game: a TestGame is stepped
 * by frames or seconds, widgets are tapped by name, and results are read from UIController, the
 * game state and the logged events. Whether a rewarded video is loaded when the game ends decides
 * between an immediate end and a continue offer with a countdown. Tests that need a video run two
 * seconds first and assert that it has loaded, so a missing ad cannot pass for a refused offer.
 */
#include <gtest/gtest.h>

#include "ads/AdManager.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/scene/Engine.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/storage/Settings.h"
#include "engine/ui/Text.h"
#include "engine/scene/Transform.h"
#include "game/GameController.h"
#include "game/GameSaveManager.h"
#include "ui/InputController.h"
#include "ui/UIController.h"
#include "tests/support/GameTestUtil.h"
#include "tests/support/TestGame.h"

using gametest::ClearQueue;
using gametest::CountEvent;
using gametest::CountExact;
using testsupport::TestGame;
using testsupport::TestGameOptions;

using gametest::WithVideo;

namespace {

// Tells the two layouts of the game-over panel apart: 250 while the continue offer runs, -250 once
// it is over or was never made.
float IconsX(const UIController& ui) { return ui.gameOver.continueIconsParent->transform().localPosition().x; }

// Stops at the step where the state changes, so frames counted afterwards start from there. A
// failed ASSERT leaves this helper alone; the calling test runs on.
void EndTheGame(TestGame& g) {
  ClearQueue(g.game());
  ASSERT_TRUE(g.RunUntil([&] { return g.game().state == GameState::GameOver; }, 2.0));
}

}  // namespace

TEST(GameOverPanel, WithNoVideoTheGameEndsAtOnceAndTheBigButtonRestarts) {
  TestGame g;
  g.Seconds(0.5);
  UIController& ui = *UIController::instance;
  ASSERT_FALSE(AdManager::instance->isRewardBasedVideoLoaded());
  EndTheGame(g);
  EXPECT_TRUE(ui.gameOver.panel->gameObject().activeSelf());
  EXPECT_TRUE(ui.gameOver.adSkipped);
  EXPECT_EQ(CountEvent(g, "GameEnded"), 1u);
  EXPECT_EQ(CountExact(g.log(), "tap to skip"), 1u);
  EXPECT_FALSE(GameSaveManager::instance->CheckSavedGame());
  g.Seconds(1.5);
  EXPECT_FLOAT_EQ(IconsX(ui), -250.0f);
  EXPECT_FALSE(ui.gameOver.tapToStartBtn->activeSelf()) << "nothing to skip";
  EXPECT_FLOAT_EQ(ui.gameOver.panel->alpha, 1.0f);
  ASSERT_TRUE(g.TapWidget("ContinueButton"));
  EXPECT_EQ(g.game().state, GameState::Game);
  EXPECT_EQ(g.game().shootableBalls.size(), 3u);
  g.Seconds(0.3);
  EXPECT_FALSE(ui.gameOver.panel->gameObject().activeSelf());
}

TEST(GameOverPanel, AContinueAlreadyUsedOffersNoSecond) {
  TestGame g(WithVideo());
  g.Seconds(2.0);
  ASSERT_TRUE(AdManager::instance->isRewardBasedVideoLoaded());
  // Set before the end, with a video loaded, so that this flag accounts for the missing offer.
  g.game().alreadyContinuedWithAd = true;
  EndTheGame(g);
  EXPECT_TRUE(UIController::instance->gameOver.adSkipped);
  EXPECT_EQ(CountEvent(g, "GameEnded"), 1u);
}

TEST(GameOverPanel, TheContinueOfferEndsAfterExactlyFiveSeconds) {
  TestGame g(WithVideo());
  g.Seconds(2.0);
  ASSERT_TRUE(AdManager::instance->isRewardBasedVideoLoaded());
  UIController& ui = *UIController::instance;
  EndTheGame(g);
  EXPECT_FALSE(ui.gameOver.adSkipped);
  g.Frames(3);
  EXPECT_FLOAT_EQ(IconsX(ui), 250.0f);
  EXPECT_FALSE(ui.gameOver.tapToStartBtn->activeSelf());
  g.Frames(60);
  EXPECT_TRUE(ui.gameOver.tapToStartBtn->activeSelf()) << "tap to skip shows after a second";
  // 64 frames have counted: the one the panel appeared in, then 3, then 60. The circle empties
  // evenly, so about 0.787 is left.
  EXPECT_NEAR(ui.gameOver.continueCircle->fillAmount(), 1.0f - 64.0f / 300.0f, 1e-3f);
  // The countdown is 300 frames of 1/60 s, the first being the frame the panel appeared in.
  g.Frames(300 - 64 - 1);
  EXPECT_FALSE(ui.gameOver.adSkipped);
  EXPECT_EQ(CountEvent(g, "GameEnded"), 0u);
  // 299 frames have counted and the offer still stands; the 300th ends it.
  g.Frames(1);
  EXPECT_TRUE(ui.gameOver.adSkipped);
  EXPECT_EQ(CountEvent(g, "GameEnded"), 1u);
  EXPECT_FLOAT_EQ(ui.gameOver.continueCircle->fillAmount(), 0.0f);
  g.Seconds(0.3);
  EXPECT_FLOAT_EQ(IconsX(ui), -250.0f);
}

TEST(GameOverPanel, ATapDuringTheOfferSkipsItAndASecondTapRestarts) {
  TestGame g(WithVideo());
  g.Seconds(2.0);
  ASSERT_TRUE(AdManager::instance->isRewardBasedVideoLoaded());
  UIController& ui = *UIController::instance;
  EndTheGame(g);
  // The skip button appears after one second, so an earlier tap would find it hidden.
  g.Seconds(1.1);
  ASSERT_TRUE(g.TapWidget("TapToStartBtn"));
  EXPECT_TRUE(ui.gameOver.adSkipped);
  EXPECT_EQ(CountEvent(g, "GameEnded"), 1u);
  EXPECT_EQ(g.game().state, GameState::GameOver);
  // Longer than the roughly 3.9 s left on the countdown, so one still running would log a second
  // GameEnded.
  g.Seconds(5.0);
  EXPECT_EQ(CountEvent(g, "GameEnded"), 1u) << "the stopped countdown does not end it again";
  ASSERT_TRUE(g.TapWidget("TapToStartBtn"));
  EXPECT_EQ(g.game().state, GameState::Game);
}

TEST(Panels, HelpAndHeadStartPopInAndFadeOutAfterTheirClose) {
  TestGame g;
  g.Seconds(0.5);
  UIController& ui = *UIController::instance;
  ASSERT_TRUE(g.TapWidget("SettingsButton"));
  g.Seconds(0.3);
  ASSERT_TRUE(g.TapWidget("HelpButton"));
  EXPECT_EQ(CountEvent(g, "HelpClicked"), 1u);
  EXPECT_FLOAT_EQ(ui.help.popup->transform().localScale().x, 0.05f);
  g.Seconds(0.8);
  EXPECT_FLOAT_EQ(ui.help.panel->alpha, 1.0f);
  EXPECT_NEAR(ui.help.popup->transform().localScale().x, 1.0f, 1e-3f);
  ASSERT_TRUE(g.TapWidget("HelpCloseButton"));
  g.Seconds(0.3);
  EXPECT_TRUE(ui.help.panel->gameObject().activeSelf()) << "the fade waits 0.2 s";
  g.Seconds(0.2);
  EXPECT_FALSE(ui.help.panel->gameObject().activeSelf());

  // Turned off by hand so that the check after the decline shows the button turning input back on.
  InputController::instance->DisableInputs();
  ui.ShowHeadstartOfferPanel();
  g.Seconds(0.8);
  EXPECT_FLOAT_EQ(ui.headstart.panel->alpha, 1.0f);
  ASSERT_TRUE(g.TapWidget("HeadstartDeclineButton"));
  EXPECT_TRUE(InputController::instance->inputsAllowed);
  g.Seconds(0.5);
  EXPECT_FALSE(ui.headstart.panel->gameObject().activeSelf());
  EXPECT_NEAR(ui.headstart.popup->transform().localScale().x, 0.0f, 1e-4f);
}
