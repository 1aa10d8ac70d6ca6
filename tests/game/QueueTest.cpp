#include <gtest/gtest.h>

#include "engine/scene/Engine.h"
#include "engine/ui/Text.h"
#include "tests/support/GameTestUtil.h"

using engine::Vec2;
using gametest::ClearQueue;
using gametest::Pos;
using gametest::Types;
using testsupport::TestGame;
using testsupport::TestGameOptions;

TEST(Queue, NewGameShowsThreeTypeZeroBallsWithTheNextOnesInSlotsTwoAndOne) {
  TestGame g;
  GameController& gc = g.game();
  g.Seconds(0.5);  // the arrangement tweens settle
  EXPECT_EQ(gc.state, GameState::Game);
  EXPECT_EQ(gc.ballCountTxt->text, "x3");
  ASSERT_EQ(Types(gc.shootableBalls), (std::vector<int>{0, 0, 0}));
  EXPECT_EQ(gc.activeBall, gc.shootableBalls[0]);
  EXPECT_NEAR(glm::distance(Pos(gc.shootableBalls[0]), Vec2(gc.spawnLocation->position())), 0.0f, 1e-4f);
  EXPECT_TRUE(gc.shootableBalls[0]->IsShieldActive());
  EXPECT_EQ(gc.shootableBalls[1]->gameObject().parent(), &gc.nextBallLocations[2]->gameObject());
  EXPECT_EQ(gc.shootableBalls[2]->gameObject().parent(), &gc.nextBallLocations[1]->gameObject());
  EXPECT_NEAR(glm::distance(Pos(gc.shootableBalls[1]), Vec2(gc.nextBallLocations[2]->position())), 0.0f, 1e-4f);
  for (BallController* b : gc.shootableBalls) EXPECT_TRUE(b->shootable);
  EXPECT_TRUE(gc.activeBalls.empty());
}

// The spawn draws, with weights 30, 24, 18 (running sums 30, 54, 72) for three types in play.
class SpawnDraws : public ::testing::Test {
protected:
  SpawnDraws() : g(Options()) {}
  static TestGameOptions Options() {
    TestGameOptions o;
    o.scriptedRandom = true;
    return o;
  }
  // The next float the source gives, to tell which scripted draws are left.
  float NextFloat() { return g.engine().random().Range(0.0f, 1000.0f); }

  TestGame g;
  GameController& gc = g.game();
};

TEST_F(SpawnDraws, BelowTwoTypesInPlayEveryBallIsTypeZeroAndNothingIsDrawn) {
  for (int highest : {0, 1}) {
    gc.currentHighestMerge = highest;
    ClearQueue(gc);
    g.script().PushFloat(60.0f);
    gc.PlaceZeroBall();
    ASSERT_EQ(Types(gc.shootableBalls), std::vector<int>{0});
    EXPECT_EQ(NextFloat(), 60.0f) << "highest " << highest;
  }
}

TEST_F(SpawnDraws, WhileTheQueueHoldsABallTheFirstDrawIsUsed) {
  gc.currentHighestMerge = 3;
  ClearQueue(gc);
  gc.AddShootableBall(0);
  g.script().PushFloat(40.0f);
  g.script().PushFloat(500.0f);
  gc.PlaceZeroBall();
  EXPECT_EQ(Types(gc.shootableBalls), (std::vector<int>{0, 1}));
  EXPECT_EQ(NextFloat(), 500.0f);
}

TEST_F(SpawnDraws, AnEmptyQueueRedrawsUntilATypeOnTheBoardComesUp) {
  gc.currentHighestMerge = 3;
  ClearQueue(gc);
  g.PlaceBoardBall(1, {0.0f, 2.0f});
  g.script().PushFloat(60.0f);  // type 2: not on the board
  g.script().PushFloat(10.0f);  // type 0: not on the board
  g.script().PushFloat(40.0f);  // type 1: on the board
  g.script().PushFloat(500.0f);
  gc.PlaceZeroBall();
  EXPECT_EQ(Types(gc.shootableBalls), std::vector<int>{1});
  EXPECT_EQ(NextFloat(), 500.0f);
}

TEST_F(SpawnDraws, AfterAHundredMissesTheLastDrawIsPlacedAndTheTopEndKeepsThePreviousType) {
  gc.currentHighestMerge = 3;
  ClearQueue(gc);
  g.PlaceBoardBall(0, {0.0f, 2.0f});
  for (int i = 0; i < 99; ++i) g.script().PushFloat(40.0f);  // type 1, never on the board
  g.script().PushFloat(72.0f);  // exactly the top: no type, the previous draw's stands
  g.script().PushFloat(500.0f);
  gc.PlaceZeroBall();
  EXPECT_EQ(Types(gc.shootableBalls), std::vector<int>{1});
  EXPECT_EQ(NextFloat(), 500.0f);

  // The top end on the first draw keeps the starting type 0.
  g.script().PushFloat(72.0f);
  gc.PlaceZeroBall();
  EXPECT_EQ(Types(gc.shootableBalls), (std::vector<int>{1, 0}));
}

TEST(Queue, TheCounterIsItsOwnNumberAndCanRunAheadOfAFullQueue) {
  TestGame g;
  GameController& gc = g.game();
  gc.IncreaseBallCount(1);  // the queue gets its fourth ball
  EXPECT_EQ(gc.shootableBalls.size(), 4u);
  gc.IncreaseBallCount(1);  // full: the counter still grows
  EXPECT_EQ(gc.shootableBalls.size(), 4u);
  EXPECT_EQ(gc.currentBallCount, 5);
  EXPECT_EQ(gc.ballCountTxt->text, "x5");
  gc.DecreaseBallCount(7);
  // The counter runs below zero on its own, but the player is never shown less than none.
  EXPECT_EQ(gc.currentBallCount, -2);
  EXPECT_EQ(gc.ballCountTxt->text, "x0");
}

TEST(Queue, ALimitedCounterStaysWithinZeroAndTheStartingCount) {
  TestGameOptions o;
  o.sceneOverrides = {{"game", {{"limitBallCountToStartingValue", true}}}};
  TestGame g(o);
  GameController& gc = g.game();
  gc.IncreaseBallCount(5);
  EXPECT_EQ(gc.currentBallCount, 3);
  EXPECT_EQ(gc.shootableBalls.size(), 4u) << "the queue still gets its ball";
  gc.currentBallCount = 0;
  gc.IncreaseBallCount(-4);
  EXPECT_EQ(gc.currentBallCount, 0);
}

TEST(Queue, IsThereABallLooksHalfAUnitAroundThePoint) {
  TestGame g;
  g.PlaceBoardBall(3, {1.0f, 1.0f});
  g.Frames(1);
  GameController& gc = g.game();
  EXPECT_TRUE(gc.IsThereABall({1.0f, 1.9f}));   // 0.4 from the ball's edge
  EXPECT_FALSE(gc.IsThereABall({1.0f, 2.05f}));  // 0.55 from it
  EXPECT_FALSE(gc.IsThereABall({-3.0f, 0.0f}));
}

TEST(Queue, PoolExhaustionSkipsThePlacementWithThePoolsLine) {
  TestGameOptions o;
  o.sceneOverrides = {{"ballPool", {{"maxObjectCount", 2}}}};
  TestGame g(o);
  GameController& gc = g.game();
  EXPECT_EQ(Types(gc.shootableBalls), (std::vector<int>{0, 0}));
  EXPECT_GE(g.log().Count("No avilable object left in pool. Please increase max object count."), 1u);
  // Play goes on: the next shot works and a refill that finds no ball is skipped too.
  g.Seconds(0.5);
  g.DragShoot({0.0f, 1.0f}, 8.0f);
  g.Seconds(0.5);
  EXPECT_EQ(gc.activeBalls.size(), 1u);
  EXPECT_EQ(gc.shootableBalls.size(), 1u);
  gc.IncreaseBallCount(1);
  EXPECT_EQ(gc.shootableBalls.size(), 1u);
}
