#include <gtest/gtest.h>

#include <string>

#include "ads/AdManager.h"
#include "engine/audio/AudioSource.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/scene/Engine.h"
#include "engine/scene/GameObject.h"
#include "engine/platform/Input.h"
#include "engine/storage/Preferences.h"
#include "engine/ui/RectTransform.h"
#include "engine/storage/Settings.h"
#include "engine/ui/Text.h"
#include "engine/scene/Time.h"
#include "game/GameController.h"
#include "audio/AudioManager.h"
#include "ui/InputController.h"
#include "audio/MusicPlayer.h"
#include "ui/TutorialController.h"
#include "ui/UIController.h"
#include "tests/support/GameTestUtil.h"
#include "tests/support/TestGame.h"

using gametest::ClearQueue;
using gametest::CountEvent;
using gametest::TapWhereShown;
using testsupport::TestGame;
using testsupport::TestGameOptions;

using gametest::WithVideo;

TEST(Interface, EveryDrawerButtonTakesATapWhereItIsDrawn) {
  TestGame g;
  g.Seconds(0.5);
  TapWhereShown(g, "SettingsButton");
  g.Seconds(0.5);
  TapWhereShown(g, "SoundOnBtn");
  EXPECT_FLOAT_EQ(AudioManager::instance->generalVolume(), 0.0f);
  EXPECT_EQ(CountEvent(g, "SfxChanged"), 1u);
  TapWhereShown(g, "SoundOffBtn");
  EXPECT_FLOAT_EQ(AudioManager::instance->generalVolume(), 1.0f);
  EXPECT_EQ(CountEvent(g, "SfxChanged"), 2u);
  TapWhereShown(g, "HelpButton");
  EXPECT_TRUE(UIController::instance->help.panel->gameObject().activeSelf());
}

TEST(Interface, TheBallCounterNeverShowsANegativeNumber) {
  TestGame g;
  GameController& gc = g.game();
  for (int count : {-4, -1, 0, 2}) {
    gc.currentBallCount = count;
    gc.UpdateCurrentBallCountTxt();
    EXPECT_EQ(gc.ballCountTxt->text, "x" + std::to_string(std::max(0, count)));
  }
}

TEST(Interface, TheContinueCountdownWaitsWhileHelpIsOpen) {
  TestGame g(WithVideo());
  g.Seconds(1.0);
  ASSERT_TRUE(AdManager::instance->isRewardBasedVideoLoaded());
  UIController& ui = *UIController::instance;
  ClearQueue(g.game());
  ASSERT_TRUE(g.RunUntil([&] { return g.game().state == GameState::GameOver; }, 2.0));
  g.Seconds(2.0);
  ui.ShowHelpPanel();
  g.Seconds(10.0);
  EXPECT_FALSE(ui.gameOver.adSkipped) << "the offer ran out behind the help panel";
  const float held = ui.gameOver.continueCircle->fillAmount();
  EXPECT_NEAR(held, 0.6f, 0.03f);
  ui.HideHelpPanel();
  g.Seconds(2.5);
  EXPECT_FALSE(ui.gameOver.adSkipped) << "about three seconds were left";
  g.Seconds(1.0);
  EXPECT_TRUE(ui.gameOver.adSkipped);
}

TEST(Interface, PauseStopsTheGameClockAndItsSwitchesPersist) {
  TestGame g;
  g.Seconds(0.5);
  UIController& ui = *UIController::instance;
  TapWhereShown(g, "PauseButton");
  ASSERT_TRUE(ui.pause.isPaused());
  const double before = g.engine().time().timeAsDouble();
  g.Frames(120);
  EXPECT_DOUBLE_EQ(g.engine().time().timeAsDouble(), before);
  EXPECT_GT(ui.pause.panel->alpha, 0.9f) << "the menu opens in real time";
  TapWhereShown(g, "PauseMusicButton");
  EXPECT_FALSE(AudioManager::instance->musicOn());
  EXPECT_EQ(ui.pause.musicTxt->text, "MUSIC: OFF");
  TapWhereShown(g, "PauseSoundButton");
  EXPECT_FLOAT_EQ(AudioManager::instance->generalVolume(), 0.0f);
  EXPECT_EQ(ui.pause.soundTxt->text, "SOUND: OFF");
  // Back closes the menu, and opens it again.
  g.KeyPress(engine::Key::Escape);
  EXPECT_FALSE(ui.pause.isPaused());
  EXPECT_GT(g.engine().time().timeAsDouble(), before);
  g.KeyPress(engine::Key::Escape);
  EXPECT_TRUE(ui.pause.isPaused());
  TapWhereShown(g, "ResumeButton");
  EXPECT_FALSE(ui.pause.isPaused());
  g.Relaunch();
  EXPECT_FALSE(AudioManager::instance->musicOn());
  EXPECT_FLOAT_EQ(AudioManager::instance->generalVolume(), 0.0f);
  EXPECT_EQ(UIController::instance->pause.musicTxt->text, "MUSIC: OFF");
  EXPECT_TRUE(UIController::instance->settings.soundOffBtn->activeSelf()) << "the drawer shows the stored switch";
}

TEST(Interface, APauseOverAPanelLeavesTheInputAsThePanelHadIt) {
  TestGame g;
  g.Seconds(0.5);
  InputController::instance->DisableInputs();  // as the head-start offer does
  g.KeyPress(engine::Key::Escape);
  ASSERT_TRUE(UIController::instance->pause.isPaused());
  g.KeyPress(engine::Key::Escape);
  EXPECT_FALSE(UIController::instance->pause.isPaused());
  EXPECT_FALSE(InputController::instance->inputsAllowed);
}

TEST(Interface, RestartFromThePauseMenuStartsAFreshGame) {
  TestGame g;
  g.Seconds(0.5);
  g.game().currentScore = 40;
  TapWhereShown(g, "PauseButton");
  TapWhereShown(g, "RestartButton");
  g.Frames(30);  // the game clock stands while the menu is open
  EXPECT_TRUE(UIController::instance->pause.isPaused()) << "the menu asks first";
  EXPECT_EQ(g.game().currentScore, 40);
  TapWhereShown(g, "RestartConfirmButton");
  g.Seconds(0.5);
  EXPECT_FALSE(UIController::instance->pause.isPaused());
  EXPECT_EQ(g.game().currentScore, 0);
  EXPECT_EQ(g.game().state, GameState::Game);
  EXPECT_FLOAT_EQ(g.engine().time().timeScale, 1.0f);
}

TEST(Interface, NewBestIsAnnouncedOncePerGameAndOnTheGameOverPanel) {
  struct Case {
    int bestBefore;
    int score;
    bool announced;
  };
  for (const Case& c : {Case{300, 480, true}, Case{300, 200, false}, Case{0, 50, false}}) {
    TestGame g;
    g.Seconds(0.5);
    UIController& ui = *UIController::instance;
    GameController& gc = g.game();
    gc.SetBestScore(c.bestBefore);
    ui.SetCurrentScore(0);
    gc.currentScore = c.score;
    ui.SetCurrentScore(c.score);
    if (c.score > c.bestBefore) {
      gc.SetBestScore(c.score);
      ui.SetBestScore(c.score);
    }
    g.Seconds(0.3);
    EXPECT_EQ(ui.bar.newBestTxt->alpha() > 0.5f, c.announced) << c.bestBefore << " -> " << c.score;
    ClearQueue(gc);
    ASSERT_TRUE(g.RunUntil([&] { return gc.state == GameState::GameOver; }, 2.0));
    EXPECT_EQ(ui.gameOver.newBestTxt->gameObject().activeSelf(), c.announced) << c.bestBefore << " -> " << c.score;
  }
}

TEST(Interface, MusicDucksUnderEffectsAndFallsSilentWhenSwitchedOff) {
  TestGame g;
  g.Seconds(0.5);
  MusicPlayer& music = *MusicPlayer::instance;
  AudioManager& audio = *AudioManager::instance;
  for (engine::AudioSource* s : audio.sources) s->Stop();
  EXPECT_FLOAT_EQ(music.targetVolume(), music.volume);
  audio.PlayClip(AudioType::Explode);
  EXPECT_FLOAT_EQ(music.targetVolume(), music.volume * music.duckTo);
  audio.SetMusicOn(false);
  EXPECT_FLOAT_EQ(music.targetVolume(), 0.0f);
}

TEST(Interface, ARefusedTutorialShotSaysWhyThenTheHintComesBack) {
  TestGameOptions o;
  o.tutorialsPassed = false;
  TestGame g(o);
  g.Seconds(1.0);
  TutorialController& tutorial = *TutorialController::instance;
  ASSERT_TRUE(tutorial.isInTutorial);
  const std::string hint = tutorial.dragToAimTxt->text;
  // A pull to the side aims at no ball.
  g.DragShoot(engine::Vec2(1.0f, 0.2f), 10.0f);
  ASSERT_TRUE(tutorial.isInTutorial) << "the shot should have been refused";
  EXPECT_EQ(tutorial.dragToAimTxt->text, tutorial.refusedText);
  g.Seconds(3.0);
  EXPECT_EQ(tutorial.dragToAimTxt->text, hint);
}
