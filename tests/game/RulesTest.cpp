/*
 * Plays out rule situations on a whole running game rather than on single classes. Tests build a
 * TestGame, let it settle for half a second, then force a position by placing balls, setting
 * stocks or emptying the queue, step time, and read the controller and the HUD. Optional rules are
 * switched on through the scene overrides given to the TestGame, so they are in place when the
 * game is built. Waits for an event go through RunUntil with a limit in seconds, so an event that
 * does not come fails the test instead of hanging it. Singletons such as UIController::instance
 * are read after the TestGame exists.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/scene/Engine.h"
#include "engine/scene/GameObject.h"
#include "engine/platform/Haptics.h"
#include "engine/platform/Input.h"
#include "engine/storage/Preferences.h"
#include "engine/ui/Text.h"
#include "engine/scene/Transform.h"
#include "engine/scene/Tween.h"
#include "engine/ui/CanvasGroup.h"
#include "game/GameSaveManager.h"
#include "audio/AudioManager.h"
#include "effects/ParticleEffect.h"
#include "ui/UIController.h"
#include "tests/support/GameTestUtil.h"
#include "tools/AutoPlayer.h"

using gametest::ClearQueue;
using testsupport::TestGame;
using testsupport::TestGameOptions;

namespace {

// Nests the given keys under the scene's "game" section and leaves the other options at their
// defaults: {"bankExtraBalls": true} becomes {"game": {"bankExtraBalls": true}}.
TestGameOptions WithRules(nlohmann::json game) {
  TestGameOptions o;
  o.sceneOverrides = {{"game", std::move(game)}};
  return o;
}

// Two type-0 balls rolling into each other at height y.
void Collide(TestGame& g, float y) {
  // The centres start 3 apart and close at 8 units a second, so the pair meets in well under a
  // second. Calls with different heights keep the pairs out of each other's way, so each call
  // stands for one merge.
  g.PlaceBoardBall(0, {-1.5f, y}, {4.0f, 0.0f});
  g.PlaceBoardBall(0, {1.5f, y}, {-4.0f, 0.0f});
}

}  // namespace

TEST(Bank, ABallEarnedOnAFullQueueWaitsAndComesInWhenASlotFrees) {
  TestGame g(WithRules({{"bankExtraBalls", true}}));
  GameController& gc = g.game();
  g.Seconds(0.5);
  // The counts below build on this start: three queued balls plus one from the first merge make
  // the full four, and the second merge's ball goes to the bank. The counter shows the sum, 4 + 1
  // = 5.
  ASSERT_EQ(gc.shootableBalls.size(), 3u);
  Collide(g, 1.0f);
  Collide(g, 4.0f);
  ASSERT_TRUE(g.RunUntil([&] { return gc.mergeCount == 2; }, 3.0));
  EXPECT_EQ(gc.shootableBalls.size(), 4u) << "the first merge fills the queue";
  EXPECT_EQ(gc.bankedBalls(), 1) << "the second finds it full";
  EXPECT_EQ(gc.ballCountTxt->text, "x5");
  g.Seconds(1.0);
  g.DragShoot({0.0f, 1.0f}, 20.0f);
  EXPECT_EQ(gc.ballCountTxt->text, "x4") << "a shot takes one ball off the counter at once";
  // In this time the banked ball moves into the queue: 3 + 1 = 4 queued and 1 - 1 = 0 banked. The
  // move leaves the sum alone, so the counter must still read x4.
  g.Seconds(0.3);
  EXPECT_EQ(gc.shootableBalls.size(), 4u) << "the banked ball took the freed slot";
  EXPECT_EQ(gc.bankedBalls(), 0);
  EXPECT_EQ(gc.ballCountTxt->text, "x4");
}

TEST(Bank, WithoutItAMergeOnAFullQueueOnlyRaisesTheCounter) {
  TestGame g;
  GameController& gc = g.game();
  g.Seconds(0.5);
  Collide(g, 1.0f);
  Collide(g, 4.0f);
  ASSERT_TRUE(g.RunUntil([&] { return gc.mergeCount == 2; }, 3.0));
  // The same two merges as above, with the rule left at its default. The counter reads 5 while
  // only four balls are queued, so here it is not the sum of queue and bank.
  EXPECT_EQ(gc.shootableBalls.size(), 4u);
  EXPECT_EQ(gc.bankedBalls(), 0);
  EXPECT_EQ(gc.ballCountTxt->text, "x5");
}

// Whole games of the shipped rules through the player's input path: the counter always shows
// the balls left, the game never ends with a ball in the bank, and it ends showing x0.
TEST(Bank, TheCounterIsTheQueuePlusTheBankAndReadsZeroAtEveryGameOver) {
  TestGameOptions o;
  o.shippedTuning = true;
  // A fixed seed keeps the random draws alike from run to run. The last check leans on that,
  // because it needs games in which a ball really gets banked.
  o.seed = 3;
  TestGame g(o);
  GameController& gc = g.game();
  auto& bot = g.engine().CreateObject("Bot").AddComponent<AutoPlayer>();
  bot.aim = AutoPlayer::Aim::Random;
  int games = 0, maxBank = 0, wrong = 0;
  std::string atEnd;
  bot.onGameFinished = [&](const AutoPlayerGame&) { ++games; };
  GameState last = gc.state;
  // The predicate does the checking as a side effect each time it is called, and returns true only
  // once three games have finished. Failures are counted in wrong instead of being reported on the
  // spot, so one lasting mismatch gives a single failed check rather than thousands.
  ASSERT_TRUE(g.RunUntil(
      [&] {
        if (gc.state == GameState::Game) {
          maxBank = std::max(maxBank, gc.bankedBalls());
          const std::string shown = "x" + std::to_string(int(gc.shootableBalls.size()) + gc.bankedBalls());
          if (gc.ballCountTxt->text != shown) ++wrong;
        }
        // Comparing with the state seen at the previous call picks out the step in which a game
        // ends, so each ending adds one entry. Three games give "x0 x0 x0 ", with the trailing
        // space.
        if (last == GameState::Game && gc.state == GameState::GameOver) {
          atEnd += gc.ballCountTxt->text + " ";
          if (gc.bankedBalls() != 0 || !gc.shootableBalls.empty()) ++wrong;
        }
        last = gc.state;
        return games >= 3;
      },
      3600.0));
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(atEnd, "x0 x0 x0 ");
  // Without this check the test could pass on games that never used the bank at all.
  EXPECT_GT(maxBank, 0) << "these games never banked a ball";
}

TEST(Bank, ASavedGameKeepsItsBankedBalls) {
  TestGame g(WithRules({{"bankExtraBalls", true}}));
  GameController& gc = g.game();
  g.Seconds(0.5);
  // Three merges on a queue of three: the first fills it to four, the other two go to the bank,
  // and the counter stands at 4 + 2 = 6.
  for (float y : {0.0f, 2.0f, 4.0f}) Collide(g, y);
  ASSERT_TRUE(g.RunUntil([&] { return gc.mergeCount == 3; }, 3.0));
  ASSERT_EQ(gc.bankedBalls(), 2);
  // The relaunch starts the application anew, so the controller has to be fetched again; gc
  // belongs to the run before.
  g.Relaunch();
  GameController& again = g.game();
  g.Seconds(0.5);
  EXPECT_EQ(again.shootableBalls.size(), 4u);
  EXPECT_EQ(again.bankedBalls(), 2);
  EXPECT_EQ(again.ballCountTxt->text, "x6");
}

// The game would end with the queue empty and the board at rest; what the player holds
// decides whether the last chance holds it off.
TEST(LastChance, OnlyAPowerupThatCanStillChangeTheBoardHoldsOffTheGameOver) {
  // What the player holds, what lies on the board, and whether the game is expected to wait. The
  // charge is the rainbow meter, full at 100.
  struct Case {
    const char* what;
    int dynamite, magnets;
    float charge;
    bool boardBall;
    bool waits;
  };
  // The waiting cases hold something that can act at once. The others hold nothing usable: a
  // magnet needs a queued ball to arm and the queue is empty, a dynamite needs a ball on the
  // board, and a meter at 50 is only half charged.
  const Case cases[] = {
      {"a dynamite and a ball to blast", 1, 0, 0.0f, true, true},
      {"a full meter", 0, 0, 100.0f, true, true},
      {"a magnet with no ball to arm", 0, 1, 0.0f, true, false},
      {"a dynamite on an empty board", 1, 0, 0.0f, false, false},
      {"nothing", 0, 0, 50.0f, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestGame g(WithRules({{"lastChanceSeconds", 3}}));
    GameController& gc = g.game();
    UIController& ui = *UIController::instance;
    g.Seconds(0.5);
    gc.SetDynamiteCount(c.dynamite);
    gc.SetMagnetCount(c.magnets);
    gc.currentHealth = c.charge;
    if (c.boardBall) g.PlaceBoardBall(2, {0.0f, 2.0f});
    // Emptying the queue comes last because it is what lets the game end. Stocks, charge and board
    // ball must be in place by then, or the decision could be taken on a half-built position.
    ClearQueue(gc);
    // One second is long enough for the game to end where nothing is left to use, and well short
    // of the three seconds a last chance lasts.
    g.Seconds(1.0);
    if (!c.waits) {
      EXPECT_EQ(gc.state, GameState::GameOver);
      EXPECT_EQ(ui.powerups.lastChanceTxt->color.a, 0.0f);
      continue;
    }
    EXPECT_EQ(gc.state, GameState::Game);
    EXPECT_TRUE(gc.inLastChance());
    EXPECT_GT(ui.powerups.lastChanceTxt->color.a, 0.5f) << "the hint shows";
    EXPECT_EQ(ui.powerups.lastChanceTxt->text, "USE IT!");
    // The two waiting cases differ in what should draw the eye: the dynamite's button if one is
    // held, otherwise the meter. A new waiting case with a magnet would need its own branch here.
    engine::GameObject* pulsing = c.dynamite ? ui.powerups.buttons[size_t(PowerupType::Dynamite)] : ui.bar.healthBar;
    EXPECT_TRUE(engine::Tween::IsTweening(*pulsing)) << "the held power-up pulses";
    EXPECT_FALSE(engine::Tween::IsTweening(*ui.powerups.buttons[size_t(PowerupType::Magnet)]));
    ASSERT_TRUE(g.RunUntil([&] { return gc.state == GameState::GameOver; }, 4.0)) << "the last chance times out";
    EXPECT_FALSE(gc.inLastChance());
    EXPECT_EQ(ui.powerups.lastChanceTxt->color.a, 0.0f);
    EXPECT_FALSE(engine::Tween::IsTweening(*pulsing));
    // The pulse works on the scale, so stopping it has to put the scale back to 1, or the widget
    // would stay at whatever size it had at that moment.
    EXPECT_EQ(pulsing->transform().localScale(), engine::Vec3(1.0f));
  }
}

TEST(LastChance, UsingThePowerupGoesOnPlayingAndTheGameEndsWhenNothingIsLeft) {
  TestGame g(WithRules({{"lastChanceSeconds", 3}}));
  GameController& gc = g.game();
  UIController& ui = *UIController::instance;
  g.Seconds(0.5);
  gc.SetDynamiteCount(1);
  // Balls of different types do not merge with each other, so the blast cannot earn a new ball.
  // That keeps the queue empty and lets the game reach its end below.
  g.PlaceBoardBall(2, {0.0f, 2.0f});
  g.PlaceBoardBall(3, {2.0f, 0.0f});
  ClearQueue(gc);
  ASSERT_TRUE(g.RunUntil([&] { return gc.inLastChance(); }, 1.0));
  // Two seconds here and 1.5 after the tap make 3.5, past the three-second limit. The game can
  // only still be running then because using the dynamite called off the timeout.
  g.Seconds(2.0);
  ASSERT_TRUE(g.TapWidget("DynamiteButton"));
  g.Seconds(1.5);
  EXPECT_EQ(gc.state, GameState::Game) << "the blast is still under way when the last chance would have run out";
  EXPECT_EQ(ui.powerups.lastChanceTxt->color.a, 0.0f);
  ASSERT_TRUE(g.RunUntil([&] { return gc.state == GameState::GameOver; }, 15.0));
  EXPECT_EQ(gc.dynamiteCount(), 0);
}

TEST(LastChance, OffByDefault) {
  TestGame g;
  GameController& gc = g.game();
  g.Seconds(0.5);
  // The position is the one that waits in the first case of the table above, a dynamite and a ball
  // to blast. Without lastChanceSeconds it ends within half a second.
  gc.SetDynamiteCount(1);
  g.PlaceBoardBall(2, {0.0f, 2.0f});
  ClearQueue(gc);
  g.Seconds(0.5);
  EXPECT_EQ(gc.state, GameState::GameOver);
}

// The big texts of the HUD: at most one shows at any moment.
TEST(Messages, OneAtATimeInTurnAndNoneOverTheTutorialCard) {
  TestGame g;
  GameController& gc = g.game();
  UIController& ui = *UIController::instance;
  engine::Text* texts[] = {gc.comboAnnouncerTxt, gc.rainbowAnnouncerTxt, ui.bar.newBestTxt};
  int most = 0;
  // Runs for the full time, since the predicate never returns true, and counts the visible texts
  // at every call. The highest count is kept in most across all the calls of watch, so a single
  // step with two texts showing is enough to fail the test. An alpha up to 0.05 counts as hidden.
  const auto watch = [&](double seconds) {
    g.RunUntil([&] {
      int shown = 0;
      for (engine::Text* t : texts) shown += t->color.a > 0.05f ? 1 : 0;
      most = std::max(most, shown);
      return false;
    }, seconds);
  };
  g.Seconds(0.5);
  gc.ComboAnnounce("COMBO x2!");
  gc.currentHealth = 100.0f;
  // Filling the bar is what asks for the rainbow message. The first combo is still showing, so the
  // message has to queue behind it.
  ui.SetHealthBarPercentage(1.0f);
  gc.ComboAnnounce("COMBO x3!");
  EXPECT_EQ(gc.comboAnnouncerTxt->text, "COMBO x3!") << "a combo showing is brought up to date in place";
  EXPECT_EQ(ui.announcementsWaiting(), 1u) << "the rainbow waits for its turn";
  watch(1.0);
  EXPECT_EQ(gc.rainbowAnnouncerTxt->color.a, 0.0f);
  // Together with the second before, this makes three seconds: after one the combo still has the
  // screen, after three the rainbow has taken over.
  watch(2.0);
  EXPECT_GT(gc.rainbowAnnouncerTxt->color.a, 0.5f) << "then it comes";
  watch(5.0);
  EXPECT_EQ(most, 1);

  // The power-up card holds every message back until it is tapped away.
  g.engine().prefs().SetInt("PowerupTutorialPassed", 0);
  // The meter is emptied first, so that the celebration seen after the tap belongs to the tutorial
  // step and not to the earlier fill.
  gc.currentHealth = 0.0f;
  ui.SetHealthBarPercentage(0.0f);
  gc.ShowPowerupTutorialIfEligible();
  watch(2.0);
  EXPECT_EQ(gc.rainbowAnnouncerTxt->color.a, 0.0f) << "no celebration under the tutorial";
  ASSERT_TRUE(g.TapWidget("PowerupTutorial"));
  watch(0.5);
  EXPECT_GT(gc.rainbowAnnouncerTxt->color.a, 0.5f);
  EXPECT_EQ(most, 1);
}

TEST(Messages, AReloadedFullMeterShowsFullWithoutBeingAnnouncedAgain) {
  TestGame g;
  GameController& gc = g.game();
  g.Seconds(0.5);
  g.PlaceBoardBall(2, {0.0f, 2.0f});
  // A session without points is not continued after a relaunch, so the score must be above zero
  // for the full meter to come back.
  gc.currentScore = 10;
  gc.currentHealth = 100.0f;
  g.Relaunch();
  // One second gives a wrongly repeated announcement time to appear before the checks.
  g.Seconds(1.0);
  EXPECT_EQ(g.game().currentHealth, 100.0f);
  EXPECT_GT(UIController::instance->bar.rainbowGroup->alpha, 0.9f) << "the bar still shows it ready";
  EXPECT_EQ(g.game().rainbowAnnouncerTxt->color.a, 0.0f);
  EXPECT_FALSE(UIController::instance->announcing());
}

// A new player's first merges come before any power-up pickup; a returning player's do not wait.
TEST(FirstMinute, NoPowerupPickupBeforeTheFirstMergesOfANewPlayer) {
  for (const bool passed : {false, true}) {
    SCOPED_TRACE(passed ? "returning player" : "new player");
    // A spawn chance of 100 percent takes luck out of the test: whether a pickup comes then
    // depends only on the two-merge rule.
    TestGameOptions o = WithRules({{"powerupsAfterMerges", 2}, {"powerupPercentagePerSpawn", 100}});
    // The preference is written before the game is built, so that the game finds the player new or
    // returning from its first moment.
    o.beforeBuild = [passed](engine::Engine& e) { e.prefs().SetInt("PowerupTutorialPassed", passed ? 1 : 0); };
    TestGame g(o);
    GameController& gc = g.game();
    g.Seconds(0.5);
    g.DragShoot({0.0f, 1.0f}, 20.0f);
    g.Seconds(0.5);
    EXPECT_EQ(gc.stats.occuredPowerups, 0) << "nothing placed yet";
    // Called directly, so that there is exactly one chance of a pickup: the returning player gets
    // one, the new player none.
    gc.PlaceZeroBall();
    EXPECT_EQ(gc.stats.occuredPowerups, passed ? 1 : 0);
    // Setting the merge count to the limit stands in for two real merges. The next placement then
    // adds one pickup for either player, giving 2 and 1.
    gc.mergeCount = 2;
    ClearQueue(gc);
    gc.PlaceZeroBall();
    EXPECT_EQ(gc.stats.occuredPowerups, passed ? 2 : 1) << "after two merges they come";
  }
}

// Two balls that make the game's new highest type: a bigger burst, a short freeze of play, the
// rising stinger and a buzz; an ordinary merge only buzzes briefly, and the switch stops both.
TEST(Moment, ANewHighestBallBurstsBiggerFreezesPlayBrieflyAndBuzzes) {
  struct Case {
    int type;
    bool vibration;
    bool moment;
  };
  for (const Case c : {Case{5, true, true}, Case{1, true, false}, Case{5, false, true}}) {
    SCOPED_TRACE(std::to_string(c.type) + (c.vibration ? " vibration on" : " vibration off"));
    TestGame g;
    GameController& gc = g.game();
    g.Seconds(0.5);
    AudioManager::instance->SetVibrationOn(c.vibration);
    // The record is set relative to the pair in the same way for each case, so the type alone
    // decides between the big moment (5) and the ordinary merge (1).
    gc.currentHighestMerge = c.type + 1;
    // The request count runs on across the cases, so only the difference from here tells what this
    // merge asked for.
    const int buzzes = engine::Haptics::requests;
    g.PlaceBoardBall(c.type, {-1.5f, 1.0f}, {4.0f, 0.0f});
    g.PlaceBoardBall(c.type, {1.5f, 1.0f}, {-4.0f, 0.0f});
    ASSERT_TRUE(g.RunUntil([&] { return gc.mergeCount == 1; }, 2.0));
    // The ball made by the merge is the newest one, so it stands at the end of activeBalls.
    const BallController* merged = gc.activeBalls.back();
    const auto* burst = merged->gameObject().Find("MergeParticle")->GetComponent<ParticleEffect>();
    EXPECT_FLOAT_EQ(burst->size, c.moment ? 1.8f : 1.0f);
    // Read straight after the step in which the merge happened, with no time passed in between,
    // because the freeze is over soon after.
    EXPECT_EQ(g.engine().time().timeScale, c.moment ? UIController::kHitStopTimeScale : 1.0f);
    EXPECT_EQ(engine::Haptics::requests - buzzes, c.vibration ? 1 : 0);
    g.Seconds(0.01);  // game time: the freeze lasts its real 0.08 s
    EXPECT_EQ(g.engine().time().timeScale, 1.0f) << "play goes on after the freeze";
  }
}

// The pause menu's RESTART gives the game up only once the player says so.
TEST(RestartConfirm, RestartAsksFirstAndKeepPlayingOrBackLeavesTheGameAsItWas) {
  for (const char* way : {"RestartCancelButton", "Back"}) {
    SCOPED_TRACE(way);
    TestGame g;
    GameController& gc = g.game();
    UIController& ui = *UIController::instance;
    g.Seconds(0.5);
    gc.currentScore = 40;
    // A restart continues a saved session if there is one. With 40 points on disk, the score of 0
    // at the end shows that confirming gave up the save as well as the running game.
    gc.SaveGame();
    gametest::TapWhereShown(g, "PauseButton");
    gametest::TapWhereShown(g, "RestartButton");
    g.Frames(30);
    EXPECT_TRUE(ui.pause.restartAsked());
    EXPECT_TRUE(ui.pause.isPaused());
    EXPECT_EQ(gc.currentScore, 40);
    EXPECT_TRUE(GameSaveManager::instance->CheckSavedGame());
    // Escape plays the part of the back key. It must close only the question, not the pause menu
    // underneath.
    if (std::string(way) == "Back") g.KeyPress(engine::Key::Escape);
    else gametest::TapWhereShown(g, way);
    EXPECT_FALSE(ui.pause.restartAsked());
    EXPECT_TRUE(ui.pause.isPaused()) << "back in the menu, not in play";
    EXPECT_EQ(gc.currentScore, 40);
    gametest::TapWhereShown(g, "RestartButton");
    g.Frames(30);
    gametest::TapWhereShown(g, "RestartConfirmButton");
    g.Seconds(0.5);
    EXPECT_FALSE(ui.pause.isPaused());
    EXPECT_EQ(gc.currentScore, 0);
    EXPECT_EQ(gc.state, GameState::Game);
    // The card is gone with the menu: the next pause starts on the menu itself.
    gametest::TapWhereShown(g, "PauseButton");
    EXPECT_FALSE(ui.pause.restartAsked());
  }
}

TEST(RestartConfirm, TheVibrationSwitchSitsBesideSoundAndMusicAndIsKept) {
  TestGame g;
  UIController& ui = *UIController::instance;
  g.Seconds(0.5);
  gametest::TapWhereShown(g, "PauseButton");
  EXPECT_EQ(ui.pause.vibrationTxt->text, "VIBRATION: ON");
  gametest::TapWhereShown(g, "PauseVibrationButton");
  EXPECT_EQ(ui.pause.vibrationTxt->text, "VIBRATION: OFF");
  // The fallback given is 1, so a 0 can only come from a stored value.
  EXPECT_EQ(g.engine().prefs().GetInt("vibration", 1), 0);
  const int before = engine::Haptics::requests;
  AudioManager::instance->Vibrate(20);
  EXPECT_EQ(engine::Haptics::requests, before) << "off means off";
  gametest::TapWhereShown(g, "PauseVibrationButton");
  // Counted from the value before the Vibrate call, so exactly one more means that the call made
  // while off added nothing and that switching on gave one buzz itself.
  EXPECT_EQ(engine::Haptics::requests, before + 1) << "switched on, it buzzes once";
}
