#include <gtest/gtest.h>

#include "board/BallController.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/scene/GameObject.h"
#include "engine/storage/Preferences.h"
#include "engine/scene/Transform.h"
#include "game/GameController.h"
#include "ui/UIController.h"
#include "tests/support/AdTestUtil.h"
#include "tests/support/GameTestUtil.h"

using adtest::AdGame;
using testsupport::TestGame;

namespace {

bool VideoReady(TestGame& g) {
  return g.RunUntil([] { return AdManager::instance->isRewardBasedVideoLoaded(); }, 3.0);
}

BallController* OfferedBall(GameController& gc) {
  return gc.offeredNextBallParent ? gc.offeredNextBallParent->GetComponentInChildren<BallController>() : nullptr;
}

}  // namespace

TEST(RewardedOffers, LevelUpOffersABallTwoOrThreeTypesBelowTheHighestMergeByGroupAndGrantsIt) {
  struct Case {
    float abNumber;
    int offered;
  };
  for (const Case c : {Case{0.25f, 3}, Case{0.75f, 4}}) {
    SCOPED_TRACE(c.offered);
    auto options = AdGame();
    auto base = options.beforeBuild;
    options.beforeBuild = [base, c](engine::Engine& e) {
      base(e);
      e.prefs().SetFloat("abr_levelUpBallAmount", c.abNumber);
    };
    TestGame g(options);
    ASSERT_TRUE(VideoReady(g));
    GameController& gc = g.game();
    gc.currentHighestMerge = 6;
    gc.ReplaceActiveBall(2);
    gc.HideRewardedNextBall();  // the arranging may have offered one already
    const int prompts = gc.stats.ballLevelUpPromptCount;
    gc.ShowRewardedNextBall();
    ASSERT_TRUE(gc.rewardedNextBall->activeSelf());
    ASSERT_NE(OfferedBall(gc), nullptr);
    EXPECT_EQ(OfferedBall(gc)->ballType, c.offered);
    EXPECT_EQ(gc.stats.ballLevelUpPromptCount, prompts + 1);

    UIController::instance->nextBallOffer.OnWatchClicked();
    ASSERT_TRUE(g.RunUntil([&] { return !gc.rewardedNextBall->activeSelf(); }, 5.0));
    EXPECT_EQ(gc.activeBall->ballType, c.offered);
    EXPECT_EQ(gc.stats.ballLevelUpCount, 1);
    EXPECT_EQ(gc.stats.ballLevelUpPromptClick, 1);
    const auto finished = adtest::Records("AdFinished");
    ASSERT_FALSE(finished.empty());
    EXPECT_EQ(finished.back()["AdType"], "BallLevelUp");
    EXPECT_EQ(finished.back()["IsRewarded"], 1);
  }
}

TEST(RewardedOffers, UntakenLevelUpOfferWithdrawsAfterTwentySecondsAndNeedsAVideo) {
  {
    TestGame g(AdGame({{"ads.fill", "0"}}));
    g.Seconds(1.0);
    g.game().currentHighestMerge = 6;
    g.game().ShowRewardedNextBall();
    EXPECT_FALSE(g.game().rewardedNextBall->activeSelf());
    EXPECT_EQ(g.game().stats.ballLevelUpPromptCount, 0);
  }
  TestGame g(AdGame());
  ASSERT_TRUE(VideoReady(g));
  GameController& gc = g.game();
  gc.currentHighestMerge = 6;
  gc.ShowRewardedNextBall();
  BallController* held = OfferedBall(gc);
  ASSERT_NE(held, nullptr);
  g.Seconds(19.9);
  EXPECT_TRUE(gc.rewardedNextBall->activeSelf());
  g.Seconds(0.2);
  EXPECT_FALSE(gc.rewardedNextBall->activeSelf());
  EXPECT_FALSE(held->gameObject().activeSelf());  // back in the pool
}

TEST(RewardedOffers, HeadStartIsOfferedOnAnEmptyBoardAndGrowsFiveBallsInTurn) {
  TestGame g(AdGame());
  GameController& gc = g.game();
  ASSERT_TRUE(g.RunUntil([] { return UIController::instance->headstart.panel->gameObject().activeSelf(); }, 2.0));
  EXPECT_EQ(gc.stats.isHeadStartPrompted, 1);

  const int score = gc.currentScore;
  gc.GiveHeadstartReward();
  ASSERT_EQ(gc.activeBalls.size(), 5u);
  EXPECT_EQ(gc.currentScore, score + 5);
  EXPECT_EQ(gc.stats.isHeadStartUsed, 1);
  for (int t = 0; t < 5; ++t) {
    EXPECT_EQ(gc.activeBalls[size_t(t)]->ballType, t);
    EXPECT_FALSE(gc.activeBalls[size_t(t)]->shootable);
  }
  auto scale = [&](int t) { return gc.activeBalls[size_t(t)]->transform().localScale().x; };
  double elapsed = 0.0;
  for (int t = 0; t < 5; ++t) {
    const double start = 0.5 + 0.25 * t;
    g.Seconds(start - 0.02 - elapsed);
    EXPECT_FLOAT_EQ(scale(t), 0.0f) << "ball " << t;
    if (t > 0) {
      EXPECT_GT(scale(t - 1), 0.0f);
    }
    elapsed = start - 0.02;
  }
  g.Seconds(1.75 + 0.05 - elapsed);
  for (int t = 0; t < 5; ++t) EXPECT_FLOAT_EQ(scale(t), 1.0f) << "ball " << t;
}

TEST(RewardedOffers, HeadStartWatchedThroughThePanelClosesItWithTheBalls) {
  TestGame g(AdGame());
  GameController& gc = g.game();
  ASSERT_TRUE(g.RunUntil([] { return UIController::instance->headstart.panel->gameObject().activeSelf(); }, 2.0));
  UIController::instance->headstart.OnWatchClicked();
  ASSERT_TRUE(g.RunUntil([&] { return gc.activeBalls.size() == 5u; }, 5.0));
  ASSERT_TRUE(g.RunUntil([] { return !UIController::instance->headstart.panel->gameObject().activeSelf(); }, 2.0));
  EXPECT_EQ(gametest::CountEvent(g, "AdStarted"), 1u);
}

TEST(RewardedOffers, OneContinuePerGame) {
  TestGame g(AdGame());
  GameController& gc = g.game();
  ASSERT_TRUE(VideoReady(g));
  gametest::ClearQueue(gc);
  ASSERT_TRUE(g.RunUntil([&] { return gc.state == GameState::GameOver; }, 2.0));
  UIController::instance->gameOver.OnContinueClicked();
  ASSERT_TRUE(g.RunUntil([&] { return gc.state == GameState::Game; }, 5.0));
  EXPECT_TRUE(gc.alreadyContinuedWithAd);
  ASSERT_EQ(gc.shootableBalls.size(), 1u);
  const auto finished = adtest::Records("AdFinished");
  ASSERT_EQ(finished.size(), 1u);
  EXPECT_EQ(finished[0]["AdType"], "Continue");

  BallController* launcher = gc.shootableBalls[0];
  const int requests = int(gametest::CountEvent(g, "AdRequested"));
  gc.OnContinueVideoFinished(true);
  EXPECT_EQ(gc.state, GameState::Game);
  ASSERT_EQ(gc.shootableBalls.size(), 1u);
  EXPECT_EQ(gc.shootableBalls[0], launcher);
  EXPECT_EQ(int(gametest::CountEvent(g, "AdRequested")), requests);

  // Later in the same game the panel offers no continue: the game ends at once.
  gc.state = GameState::Game;
  gametest::ClearQueue(gc);
  ASSERT_TRUE(g.RunUntil([&] { return gc.state == GameState::GameOver; }, 2.0));
  EXPECT_TRUE(UIController::instance->gameOver.adSkipped);
}
