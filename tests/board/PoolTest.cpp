/*
 * Plays small scripted games through TestGame to pin down how BallPool hands out and takes back
 * balls, and how a BallController rolls, explodes and drops its magnet. A test usually drains one
 * ball type or places balls by hand, advances engine time with Seconds, Frames or RunUntil, and
 * then reads the balls, the pool or the captured log. The pool is shared with the running scene,
 * so the balls that the scene itself has taken enter into the expected counts.
 */
#include <gtest/gtest.h>

#include "engine/scene/Engine.h"
#include "engine/scene/GameObject.h"
#include "engine/physics/Rigidbody2D.h"
#include "tests/support/GameTestUtil.h"

using engine::Vec2;
using engine::Vec3;
using gametest::Pos;
using testsupport::TestGame;
using testsupport::TestGameOptions;

TEST(Pool, GetBallLogsItsThreeFailuresAndReturnsNone) {
  TestGame g;
  BallPool& unbuilt = g.engine().CreateObject("Unbuilt").AddComponent<BallPool>();
  EXPECT_EQ(unbuilt.GetBall(0), nullptr);
  EXPECT_TRUE(g.log().Contains("Seems like pooling is not initialized yet."));

  BallPool& pool = g.pool();
  g.Seconds(0.2);  // the display grid has taken its balls
  EXPECT_EQ(pool.GetBall(16), nullptr);
  EXPECT_EQ(pool.GetBall(-1), nullptr);
  EXPECT_EQ(g.log().Count("No pool found at given index."), 2u);

  // Drains type 12. The call that ends the loop is the failing one, so the message below is logged
  // exactly once.
  int taken = 0;
  while (pool.GetBall(12)) ++taken;
  EXPECT_EQ(taken, pool.maxObjectCount - 1) << "the display grid holds one";
  EXPECT_EQ(g.log().Count("No avilable object left in pool. Please increase max object count."), 1u);
}

TEST(Pool, ADelayedReturnHoldsTheBallForTwoSecondsAndAnInstantOneHandsItOutNext) {
  TestGame g;
  BallPool& pool = g.pool();
  // With each copy of type 11 taken, a later non-null GetBall(11) can be nothing but a ball that
  // came back.
  std::vector<BallController*> all;
  while (BallController* b = pool.GetBall(11)) all.push_back(b);
  pool.DestroyBallDelayed(all[3]);
  // At 1.9 s the ball is still held; the next 0.2 s brings the total to 2.1 s, past the two-second
  // delay.
  g.Seconds(1.9);
  EXPECT_EQ(pool.GetBall(11), nullptr);
  g.Seconds(0.2);
  EXPECT_EQ(pool.GetBall(11), all[3]);
  // Copy 5 is returned before copy 2, so getting copy 2 shows that the pool goes by position and
  // not by order of return.
  pool.DestroyBall(all[5]);
  pool.DestroyBall(all[2]);
  EXPECT_EQ(pool.GetBall(11), all[2]) << "the first free copy in creation order";
}

TEST(Pool, BallsMoveWhenTheirSquaredSpeedExceedsTheThreshold) {
  TestGameOptions o;
  o.sceneOverrides = {{"ballPool", {{"ballMovingThreshold", 0.25}}}};
  TestGame g(o);
  BallPool& pool = g.pool();
  g.Seconds(0.5);
  // Speed 0.5 squares to 0.25, which equals the threshold and does not exceed it. The velocity
  // {0.3, 0.4} has the same length in another direction, while 0.6 gives 0.36 and counts as
  // moving.
  BallController* b = g.PlaceBoardBall(2, {0.0f, 0.0f}, {0.5f, 0.0f});
  EXPECT_FALSE(pool.IsBallsMoving());
  b->rb->SetVelocity({0.3f, 0.4f});
  EXPECT_FALSE(pool.IsBallsMoving());
  b->rb->SetVelocity({0.6f, 0.0f});
  EXPECT_TRUE(pool.IsBallsMoving());
  pool.DestroyBall(b);
  EXPECT_FALSE(pool.IsBallsMoving()) << "inactive balls do not count";
}

TEST(Pool, EveryCopyCarriesItsTypeAShieldAndTheThemesRollingRule) {
  for (int theme : {0, 3}) {
    TestGameOptions o;
    o.theme = theme;
    TestGame g(o);
    BallPool& pool = g.pool();
    ASSERT_EQ(pool.balls.size(), 16u);
    for (size_t t = 0; t < pool.balls.size(); ++t) {
      ASSERT_EQ(pool.balls[t].size(), size_t(pool.maxObjectCount));
      for (BallController* b : pool.balls[t]) {
        EXPECT_EQ(b->ballType, int(t));
        EXPECT_EQ(b->isRainbow, t == 15);
        EXPECT_EQ(b->rotateWhileMoving, theme != 3);
        ASSERT_NE(b->shield, nullptr);
        EXPECT_EQ(b->shield->name, "Shield");
        EXPECT_EQ(b->initParent->gameObject().name, (*pool.activePrefabs)[t]->name + "s");
      }
    }
  }
}

TEST(Ball, HockeyPucksKeepTheirFaceWhileOtherBallsRoll) {
  for (int theme : {3, 0}) {
    TestGameOptions o;
    o.theme = theme;
    TestGame g(o);
    BallController* b = g.PlaceBoardBall(2, {-3.0f, 0.0f}, {4.0f, 2.0f});
    const engine::Quat start = b->gameObject().transform().rotation();
    EXPECT_NEAR(glm::dot(start, engine::QuatFromEuler(b->preDefinedRotation)), 1.0f, 1e-5f);
    g.Seconds(0.5);
    // A quaternion and its negation describe the same rotation, so the absolute dot product is
    // compared: 1 means unturned, and less means the ball has rolled.
    const float same = std::abs(glm::dot(start, b->gameObject().transform().rotation()));
    if (theme == 3) EXPECT_NEAR(same, 1.0f, 1e-5f);
    else EXPECT_LT(same, 0.99f);
  }
}

TEST(Ball, InitMakesOneTrailChildAndReusesIt) {
  TestGame g;
  BallController* b = g.pool().GetBall(9);
  ASSERT_NE(b, nullptr);
  // The existing trail is removed and a frame is run first, so that the first Init has to make a
  // trail and the second has to find it.
  g.engine().Destroy(*b->gameObject().Find("Trail"));
  g.Frames(1);
  b->Init();
  b->Init();
  int trails = 0;
  for (engine::GameObject* c : b->gameObject().children()) trails += c->name == "Trail";
  EXPECT_EQ(trails, 1);
}

TEST(Ball, ExplodePushesFromThePointWithADistanceFloor) {
  TestGame g;
  g.Seconds(0.5);
  BallController* near = g.PlaceBoardBall(1, {0.0f, 1.0f});
  BallController* far = g.PlaceBoardBall(2, {0.0f, -1.0f});
  near->Explode({0.0f, 0.0f}, 10.0f);   // 9 x force, upwards
  far->Explode({0.0f, -21.0f}, 10.0f);  // 20 away: the floor of 1 x force
  g.Frames(1);
  EXPECT_GT(near->velocity().y, 0.0f);
  EXPECT_GT(far->velocity().y, 0.0f);
  // Comparing the two speeds as a ratio, 9 to 1, keeps the check independent of how force is
  // scaled into velocity.
  EXPECT_NEAR(near->velocity().y / far->velocity().y, 9.0f, 0.2f);
}

TEST(Ball, AMagnetBallSwitchesItselfOffWhenItSlowsOnTheBoard) {
  TestGame g;
  GameController& gc = g.game();
  g.Seconds(0.5);
  gc.activeBall->EnableMagnet();
  EXPECT_TRUE(gc.magnetInUse);
  g.Seconds(0.5);
  EXPECT_TRUE(gc.activeBall->isMagnet) << "in the launcher it keeps its magnet";
  // The pointer is kept before the shot, so the checks follow the ball that was fired whatever
  // activeBall holds later.
  BallController* shot = gc.activeBall;
  gc.OnShoot({0.0f, 1.0f}, 4.0f);
  ASSERT_TRUE(g.RunUntil([&] { return !shot->isMagnet; }, 8.0));
  EXPECT_LT(glm::length(shot->velocity()), 0.1f);
  EXPECT_FALSE(gc.magnetInUse);
}
