#include <gtest/gtest.h>

#include <cmath>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/scene/Engine.h"
#include "engine/storage/Preferences.h"
#include "engine/ui/Text.h"
#include "audio/AudioManager.h"
#include "tests/support/GameTestUtil.h"

using engine::Vec2;
using gametest::CountEvent;
using gametest::CountExact;
using gametest::Pos;
using gametest::Types;
using testsupport::TestGame;

namespace {

// Two balls of a type rolling into each other across x = 0 at height y.
std::pair<BallController*, BallController*> Collide(TestGame& g, int typeA, int typeB, float y = 1.0f) {
  BallController* a = g.PlaceBoardBall(typeA, {-1.5f, y}, {4.0f, 0.0f});
  BallController* b = g.PlaceBoardBall(typeB, {1.5f, y}, {-4.0f, 0.0f});
  return {a, b};
}

}  // namespace

TEST(Merge, TwoTypeZeroBallsBecomeATypeOneBallAtTheirMidpointForTwoPoints) {
  TestGame g;
  GameController& gc = g.game();
  auto [a, b] = Collide(g, 0, 0);
  ASSERT_TRUE(g.RunUntil([&] { return gc.mergeCount == 1; }, 2.0));
  ASSERT_EQ(Types(gc.activeBalls), std::vector<int>{1});
  BallController* merged = gc.activeBalls[0];
  EXPECT_NEAR(Pos(merged).x, 0.0f, 0.05f);
  EXPECT_NEAR(Pos(merged).y, 1.0f, 0.05f);
  EXPECT_EQ(gc.currentScore, 2);
  EXPECT_EQ(gc.announceTxt->text, "2");
  EXPECT_EQ(gc.currentHighestMerge, 2);
  EXPECT_EQ(gc.highestMerge(), 2);
  EXPECT_EQ(gc.bestScore(), 2) << "the best score is written as soon as it is passed";
  EXPECT_EQ(gc.stats.occuredExtraBalls, 1) << "the first merge places an extra-ball pickup";
  EXPECT_EQ(gc.currentBallCount, 4);
  EXPECT_EQ(gc.shootableBalls.size(), 4u);
  // Both consumed balls are out of play and held back from the pool for 2 s.
  EXPECT_FALSE(a->gameObject().activeSelf());
  EXPECT_FALSE(b->gameObject().activeSelf());
  EXPECT_FALSE(a->isAvailable);
  g.Seconds(2.1);
  EXPECT_TRUE(a->isAvailable);
}

TEST(Merge, AContactIsReportedOnceAndDifferentTypesKnockFromBothSides) {
  TestGame g;
  GameController& gc = g.game();
  Collide(g, 2, 2, 2.0f);
  ASSERT_TRUE(g.RunUntil([&] { return gc.mergeCount == 1; }, 2.0));
  g.Seconds(0.5);
  EXPECT_EQ(CountExact(g.log(), "1"), 1u);
  EXPECT_EQ(gc.mergeCount, 1);

  Collide(g, 4, 5, -2.0f);
  auto& audio = *AudioManager::instance;
  int knocks = 0;
  g.RunUntil([&] {
    knocks = 0;
    for (engine::AudioSource* s : audio.sources)
      if (s->isPlaying() && s->clip() && s->clip()->name() == "knock") ++knocks;
    return knocks > 0;
  }, 2.0);
  EXPECT_EQ(knocks, 2);
  EXPECT_EQ(gc.mergeCount, 1);
}

TEST(Merge, TheLaunchersShieldBlocksMerges) {
  TestGame g;
  GameController& gc = g.game();
  g.Seconds(0.5);
  BallController* launcherBall = gc.shootableBalls[0];
  const Vec2 spawn(gc.spawnLocation->position());
  g.PlaceBoardBall(0, spawn + Vec2(0.0f, 2.5f), {0.0f, -5.0f});
  g.Seconds(1.5);
  EXPECT_EQ(gc.mergeCount, 0);
  EXPECT_EQ(gc.activeBalls.size(), 1u);
  EXPECT_EQ(gc.shootableBalls[0], launcherBall);
  EXPECT_FALSE(launcherBall->collidedAlready());
}

TEST(Merge, TwoTypeFourteenBallsWrapToTypeZeroForTheBonus) {
  TestGame g;
  GameController& gc = g.game();
  gc.currentHighestMerge = 15;
  gc.SetHighestMerge(15);
  Collide(g, 14, 14);
  ASSERT_TRUE(g.RunUntil([&] { return gc.mergeCount == 1; }, 2.0));
  EXPECT_EQ(Types(gc.activeBalls), std::vector<int>{0});
  EXPECT_EQ(gc.currentScore, 32769);
  EXPECT_EQ(gc.currentHighestMerge, 15);
  EXPECT_EQ(gc.highestMerge(), 15);
  EXPECT_EQ(CountEvent(g, "GameCompleted"), 1u);
}

TEST(Merge, TheRainbowBallTakesTheOtherBallsTypeAndPreviousFrameVelocity) {
  TestGame g;
  GameController& gc = g.game();
  BallController* rainbow = g.PlaceBoardBall(15, {-3.0f, 2.0f});
  BallController* five = g.PlaceBoardBall(5, {3.0f, 2.0f}, {2.0f, 1.0f});
  ASSERT_TRUE(rainbow->isRainbow);
  g.Frames(3);
  const Vec2 previous = five->velocityOnPreviousFrame;
  ASSERT_GT(glm::length(previous), 0.5f);
  gc.OnMerged(rainbow, five);
  ASSERT_EQ(Types(gc.activeBalls), std::vector<int>{6});
  EXPECT_EQ(gc.currentScore, 164);
  const Vec2 v = gc.activeBalls[0]->velocity();
  EXPECT_FLOAT_EQ(v.x, previous.x);
  EXPECT_FLOAT_EQ(v.y, previous.y);

  // Two rainbow balls make a type-0 ball (16 modulo 16) worth 101.
  BallController* r1 = g.PlaceBoardBall(15, {-3.0f, -2.0f});
  BallController* r2 = g.PlaceBoardBall(15, {3.0f, -2.0f});
  gc.OnMerged(r1, r2);
  EXPECT_EQ(gc.activeBalls.back()->ballType, 0);
  EXPECT_EQ(gc.currentScore, 164 + 101);
}

TEST(Merge, ARainbowBallMergesWithAnyTypeOnContact) {
  TestGame g;
  GameController& gc = g.game();
  Collide(g, 15, 7);
  ASSERT_TRUE(g.RunUntil([&] { return gc.mergeCount == 1; }, 2.0));
  EXPECT_EQ(Types(gc.activeBalls), std::vector<int>{8});
  EXPECT_EQ(gc.currentScore, 100 + 256);
}

TEST(Merge, AReportForABallOffTheBoardOnlyPlaysTheSound) {
  TestGame g;
  GameController& gc = g.game();
  BallController* a = g.PlaceBoardBall(3, {-3.0f, 2.0f});
  gc.OnMerged(a, gc.shootableBalls[1]);
  EXPECT_EQ(gc.mergeCount, 0);
  EXPECT_EQ(gc.currentScore, 0);
  EXPECT_EQ(gc.activeBalls.size(), 1u);
}

// Merges are called directly here so their real-time spacing is exact.
class Combo : public ::testing::Test {
protected:
  void Merge() {
    BallController* a = g.PlaceBoardBall(1, {-4.0f, y});
    BallController* b = g.PlaceBoardBall(1, {4.0f, y});
    y -= 1.6f;
    gc.OnMerged(a, b);
  }
  TestGame g;
  GameController& gc = g.game();
  float y = 5.5f;
};

TEST_F(Combo, MergesHalfASecondApartChainAndOneExactlyTheThresholdLaterStartsAgain) {
  ASSERT_FLOAT_EQ(gc.comboTimeThreshold, 1.5f);
  Merge();
  EXPECT_EQ(gc.currentCombo, 1);
  g.Frames(30);
  Merge();
  EXPECT_EQ(gc.currentCombo, 2);
  EXPECT_EQ(gc.comboAnnouncerTxt->text, "COMBO x2!");
  EXPECT_FLOAT_EQ(gc.currentHealth, gc.comboIncreaseAmounts[1]);
  g.Frames(90);
  Merge();
  EXPECT_EQ(gc.currentCombo, 1);
  EXPECT_EQ(gc.stats.comboCount, 1);
  EXPECT_EQ(gc.stats.maxComboReached, 2);
}

TEST_F(Combo, ASixMergeChainCountsOnceAndAddsEntriesOneToFourThenFourAgain) {
  for (int i = 0; i < 6; ++i) Merge();
  const auto& a = gc.comboIncreaseAmounts;
  EXPECT_EQ(gc.currentCombo, 6);
  EXPECT_EQ(gc.stats.comboCount, 1);
  EXPECT_EQ(gc.stats.maxComboReached, 6);
  EXPECT_FLOAT_EQ(gc.currentHealth, std::min(100.0f, a[1] + a[2] + a[3] + a[4] + a[4]));
}

TEST_F(Combo, TheFirstMergeOfAGameNeverContinuesTheLastGamesChain) {
  Merge();
  gc.RestartGame();
  Merge();
  EXPECT_EQ(gc.currentCombo, 1);
  EXPECT_FLOAT_EQ(gc.currentHealth, 0.0f);
}

TEST(Charge, TheMeterClampsAtAHundredAndCountsAFillOnce) {
  TestGame g;
  GameController& gc = g.game();
  gc.currentHealth = 90.0f;
  gc.IncreaseHealth(20.0f);
  EXPECT_FLOAT_EQ(gc.currentHealth, 100.0f);
  EXPECT_EQ(gc.stats.filledRainbows, 1);
  EXPECT_TRUE(gc.isEligibleForRainbow());
  gc.IncreaseHealth(20.0f);
  EXPECT_FLOAT_EQ(gc.currentHealth, 100.0f);
  EXPECT_EQ(gc.stats.filledRainbows, 1);
  gc.DecreaseHealth(100.0f);
  gc.DecreaseHealth(100.0f);
  EXPECT_FLOAT_EQ(gc.currentHealth, 0.0f);
  gc.currentHealth = 99.9f;
  EXPECT_FALSE(gc.isEligibleForRainbow());
}
