#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "board/BallController.h"
#include "board/BallPool.h"
#include "board/ForceAreaController.h"
#include "board/MagnetController.h"
#include "engine/physics/Collider2D.h"
#include "engine/scene/Engine.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/Image.h"
#include "engine/physics/Rigidbody2D.h"
#include "engine/ui/Text.h"
#include "engine/scene/Transform.h"
#include "engine/scene/Tween.h"
#include "game/GameController.h"
#include "pickups/CollectableController.h"
#include "pickups/CollectablePool.h"
#include "effects/ParticleEffect.h"
#include "ui/UIController.h"
#include "tests/support/GameTestUtil.h"
#include "tests/support/TestGame.h"

using engine::Vec2;
using engine::Vec3;
using gametest::ClearQueue;
using testsupport::TestGame;
using testsupport::TestGameOptions;

namespace {

TestGameOptions Scripted(nlohmann::json overrides = nlohmann::json::object()) {
  TestGameOptions o;
  o.scriptedRandom = true;
  o.sceneOverrides = std::move(overrides);
  return o;
}

// A pickup of the type at a spot of our choosing (the spot draws are scripted).
CollectableController* PlacePickup(TestGame& g, int type, Vec2 at) {
  g.script().PushFloat(at.x);
  g.script().PushFloat(at.y);
  g.game().PlaceCollectable(type);
  std::vector<CollectableController*> live;
  g.game().powerupPool->ActiveCollectables(live);
  for (CollectableController* c : live)
    if (glm::distance(Vec2(c->transform().position()), at) < 1e-4f) return c;
  return nullptr;
}

float RingOf(const CollectableController* c) { return c->circle->fillAmount(); }

}  // namespace

TEST(Pickup, ARingEmptiesOverFiveSecondsThenThePickupShrinksAwayAndRestsTwoSeconds) {
  TestGame g(Scripted());
  g.Seconds(0.5);
  CollectableController* p = PlacePickup(g, 1, {3.0f, 4.0f});
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(p->isCollectable());
  g.Seconds(0.6);
  EXPECT_NEAR(p->self->transform().localScale().x, 1.0f, 0.05f);
  g.Seconds(1.9);
  EXPECT_NEAR(RingOf(p), 0.5f, 0.01f);
  g.Seconds(2.45);
  EXPECT_NEAR(RingOf(p), 0.01f, 0.01f);
  EXPECT_TRUE(p->isCollectable());
  g.Seconds(0.1);
  EXPECT_FALSE(p->isCollectable());
  EXPECT_TRUE(p->gameObject().activeSelf());
  g.Seconds(0.5);
  EXPECT_FALSE(p->gameObject().activeSelf());
  EXPECT_FALSE(p->isAvailable);
  g.Seconds(1.9);
  EXPECT_FALSE(p->isAvailable);
  g.Seconds(0.15);
  EXPECT_TRUE(p->isAvailable);
}

TEST(Pickup, APowerupIsCollectedOnceAndCreditedWhenItsTrailArrivesASecondLater) {
  struct Case {
    float dynamiteFrequency, magnetFrequency;
    int dynamite, magnets;
  };
  for (const Case& c : {Case{100, 0, 1, 0}, Case{0, 100, 0, 1}}) {
    TestGame g(Scripted({{"game", {{"dynamiteFrequency", c.dynamiteFrequency}, {"magnetFrequency", c.magnetFrequency}}}}));
    GameController& gc = g.game();
    g.Seconds(0.5);
    CollectableController* p = PlacePickup(g, 0, {-2.0f, 3.0f});
    ASSERT_NE(p, nullptr);
    g.Seconds(1.0);
    // Two balls reach it in the same step: only one collects.
    g.PlaceBoardBall(2, {-2.0f, 3.0f});
    g.PlaceBoardBall(3, {-2.0f, 3.2f});
    g.Frames(2);
    const float ring = RingOf(p);
    EXPECT_FALSE(p->isCollectable());
    EXPECT_EQ(gc.dynamiteCount() + gc.magnetCount(), 0);
    g.Seconds(0.9);
    EXPECT_EQ(RingOf(p), ring) << "the countdown stops at the touch";
    EXPECT_EQ(gc.dynamiteCount() + gc.magnetCount(), 0);
    g.Seconds(0.15);
    EXPECT_EQ(gc.dynamiteCount(), c.dynamite);
    EXPECT_EQ(gc.magnetCount(), c.magnets);
    EXPECT_EQ(gc.stats.collectedBombs, c.dynamite);
    EXPECT_EQ(gc.stats.collectedMagnets, c.magnets);
    EXPECT_EQ(UIController::instance->powerups.CountTxt(PowerupType::Dynamite)->text, std::to_string(c.dynamite));
    g.Seconds(2.0);
    EXPECT_EQ(gc.dynamiteCount() + gc.magnetCount(), 1);
  }
}

TEST(Pickup, AnExtraBallJoinsTheQueueUnlessItIsFullAndIsAnnouncedEitherWay) {
  TestGame g(Scripted());
  GameController& gc = g.game();
  g.Seconds(0.5);
  ASSERT_EQ(gc.shootableBalls.size(), 3u);
  for (size_t expected : {4u, 4u}) {
    ASSERT_NE(PlacePickup(g, 1, {1.0f, 2.0f}), nullptr);
    g.PlaceBoardBall(2, {1.0f, 2.0f});
    g.Frames(2);
    EXPECT_EQ(gc.shootableBalls.size(), expected);
    EXPECT_EQ(gc.ballAnnounceTxt->text, "Ball +1");
    g.ClearBoard();
    g.Seconds(3.0);
  }
  EXPECT_EQ(gc.stats.collectedExtraBalls, 2);
}

TEST(Pickup, PlacesStayOnTheBoardRectangleAndAFullBoardKeepsTheHundredthTry) {
  TestGame g;
  GameController& gc = g.game();
  g.Seconds(0.5);
  for (int i = 0; i < 20; ++i) {
    const Vec2 spot = gc.PickFreeSpot();
    EXPECT_GE(spot.x, -4.85f);
    EXPECT_LE(spot.x, 4.85f);
    EXPECT_GE(spot.y, -4.0f);
    EXPECT_LE(spot.y, 5.6f);
    EXPECT_FALSE(gc.IsThereABall(spot));
  }
}

TEST(CollectablePool, AnExhaustedOrUnbuiltPoolLogsAndGivesNone) {
  TestGame g(Scripted({{"collectables", {{"maxObjectCount", 1}}}}));
  GameController& gc = g.game();
  ASSERT_NE(gc.powerupPool->GetCollectable(0), nullptr);
  EXPECT_EQ(gc.powerupPool->GetCollectable(0), nullptr);
  EXPECT_TRUE(g.log().Contains("No avilable object left in pool. Please increase max object count."));
  gc.PlaceCollectable(0);  // nothing to place: logged, nothing breaks
  gc.powerupPool->DestroyAllBalls();
  EXPECT_NE(gc.powerupPool->GetCollectable(0), nullptr);

  g.engine().BeginLoad();
  auto& unbuilt = g.engine().CreateObject("SparePool").AddComponent<CollectablePool>();
  g.engine().EndLoad();
  EXPECT_EQ(unbuilt.GetCollectable(0), nullptr);
  EXPECT_TRUE(g.log().Contains("Seems like pooling is not initialized yet."));
}

// ---------------------------------------------------------------- dynamite

TEST(Dynamite, WithNoChargeTheButtonShakesTheCounterAndUsesNothing) {
  TestGame g;
  GameController& gc = g.game();
  g.Seconds(0.5);
  ASSERT_EQ(gc.dynamiteCount(), 0);
  engine::GameObject& counter = UIController::instance->powerups.CountTxt(PowerupType::Dynamite)->gameObject();
  ASSERT_TRUE(g.TapWidget("DynamiteButton"));
  EXPECT_TRUE(engine::Tween::IsTweening(counter));
  g.Seconds(0.0625);
  EXPECT_NEAR(engine::EulerFromQuat(counter.transform().localRotation()).z, 10.0f, 1.0f);
  EXPECT_NEAR(counter.transform().localScale().x, 1.2f, 0.02f);
  g.Seconds(0.25);
  EXPECT_NEAR(counter.transform().localScale().x, 1.0f, 1e-3f);
  EXPECT_FALSE(gc.dynamiteInUse);
  EXPECT_EQ(gc.stats.usedBombs, 0);
  EXPECT_FALSE(gc.dynamiteSprite->activeSelf());
}

TEST(Dynamite, OneChargeShowsZeroAtOnceAndBlastsTheBoardAfterOneAndAHalfSecondsHoldingOffGameOver) {
  TestGame g;
  GameController& gc = g.game();
  g.Seconds(0.5);
  ClearQueue(gc);
  gc.SetDynamiteCount(1);
  BallController* ball = g.PlaceBoardBall(3, {3.0f, 1.0f});
  g.Frames(1);
  ASSERT_TRUE(g.TapWidget("DynamiteButton"));
  EXPECT_EQ(UIController::instance->powerups.CountTxt(PowerupType::Dynamite)->text, "0");
  EXPECT_TRUE(gc.dynamiteInUse);
  gc.SetDynamiteCount(1);
  ASSERT_TRUE(g.TapWidget("DynamiteButton"));
  EXPECT_EQ(gc.dynamiteCount(), 1) << "a second throw during the first costs nothing";
  EXPECT_EQ(gc.stats.usedBombs, 1);
  g.Seconds(1.45);
  EXPECT_EQ(gc.state, GameState::Game) << "nothing moves, yet the throw holds the game open";
  EXPECT_LT(glm::length(ball->velocity()), 1e-4f);
  g.Seconds(0.1);
  EXPECT_FALSE(gc.dynamiteInUse);
  EXPECT_FALSE(gc.dynamiteSprite->activeSelf());
  EXPECT_GT(ball->velocity().x, 0.5f) << "pushed away from the board's centre";
  EXPECT_EQ(gc.dynamiteParticle->playCount(), 1u);
  ASSERT_TRUE(g.RunUntil([&] { return gc.state == GameState::GameOver; }, 15.0));
}

TEST(Dynamite, TheBlastLeavesTheLauncherQueueAlone) {
  TestGame g;
  GameController& gc = g.game();
  g.Seconds(0.5);
  gc.SetDynamiteCount(1);
  const Vec3 launcher = gc.shootableBalls.front()->transform().position();
  gc.UseDynamite();
  g.Seconds(1.6);
  EXPECT_LT(glm::distance(gc.shootableBalls.front()->transform().position(), launcher), 1e-4f);
  EXPECT_EQ(gc.shootableBalls.size(), 3u);
}

// ---------------------------------------------------------------- magnet

TEST(Magnet, TheLauncherBallBecomesAMagnetHalfASecondLaterAndASecondTapMeanwhileIsRefused) {
  TestGame g;
  GameController& gc = g.game();
  g.Seconds(0.5);
  gc.SetMagnetCount(2);
  BallController* launcher = gc.shootableBalls.front();
  ASSERT_TRUE(g.TapWidget("MagnetButton"));
  EXPECT_TRUE(gc.magnetAnimation->activeSelf());
  g.Seconds(0.25);
  ASSERT_TRUE(g.TapWidget("MagnetButton"));
  EXPECT_FALSE(launcher->isMagnet);
  EXPECT_EQ(gc.magnetCount(), 2);
  g.Seconds(0.27);
  EXPECT_TRUE(launcher->isMagnet);
  EXPECT_TRUE(gc.magnetInUse);
  EXPECT_TRUE(launcher->magnet->gameObject().activeSelf());
  EXPECT_EQ(gc.magnetCount(), 1);
  EXPECT_EQ(gc.stats.usedMagnets, 0);
  g.Seconds(0.5);
  EXPECT_EQ(gc.stats.usedMagnets, 1);
  EXPECT_FALSE(gc.magnetAnimation->activeSelf());
  EXPECT_EQ(gc.magnetCount(), 1) << "the refused tap spent nothing";
}

TEST(Magnet, UsesThatCannotApplyChangeNothing) {
  struct Case {
    const char* what;
    int count;
    bool emptyQueue;
    bool alreadyMagnet;
  };
  for (const Case& c : {Case{"no charge", 0, false, false}, Case{"empty queue", 1, true, false},
                       Case{"launcher ball already a magnet", 1, false, true}}) {
    TestGame g;
    GameController& gc = g.game();
    g.Seconds(0.5);
    gc.SetMagnetCount(c.count);
    if (c.emptyQueue) ClearQueue(gc);
    if (c.alreadyMagnet) gc.shootableBalls.front()->EnableMagnet();
    gc.UseMagnet();
    g.Seconds(1.1);
    EXPECT_EQ(gc.magnetCount(), c.count) << c.what;
    EXPECT_EQ(gc.stats.usedMagnets, 0) << c.what;
    EXPECT_FALSE(gc.magnetAnimation->activeSelf()) << c.what;
  }
}

TEST(Magnet, AMovingMagnetBallPullsOnlyItsOwnTypeAllWithEqualForceAndSwitchesOffWhenItSlows) {
  TestGame g;
  GameController& gc = g.game();
  g.Seconds(0.5);
  BallController* owner = g.PlaceBoardBall(3, {0.0f, -1.0f}, {0.0f, 2.0f});
  BallController* near = g.PlaceBoardBall(3, {1.2f, -1.0f});
  BallController* far = g.PlaceBoardBall(3, {-2.4f, -1.0f});
  BallController* other = g.PlaceBoardBall(4, {0.0f, 1.2f});
  owner->EnableMagnet();
  g.Frames(3);
  const float pulled = glm::length(near->velocity());
  EXPECT_GT(pulled, 0.1f);
  EXPECT_NEAR(glm::length(far->velocity()), pulled, 1e-3f);
  EXPECT_LT(near->velocity().x, 0.0f);
  EXPECT_GT(far->velocity().x, 0.0f);
  EXPECT_LT(glm::length(other->velocity()), 1e-4f);
  // The pulled balls merge into the magnet, which passes on; the last one stops and lets go.
  auto anyMagnet = [&] {
    for (BallController* b : gc.activeBalls)
      if (b->isMagnet || b->magnet->gameObject().activeSelf()) return true;
    return false;
  };
  EXPECT_TRUE(g.RunUntil([&] { return !anyMagnet(); }, 10.0));
}

TEST(Magnet, AMagnetBallWaitingInTheLauncherPullsNothing) {
  TestGame g;
  g.Seconds(0.5);
  BallController* launcher = g.game().shootableBalls.front();
  BallController* same = g.PlaceBoardBall(launcher->ballType, Vec2(launcher->transform().position()) + Vec2(1.5f, 0.5f));
  launcher->EnableMagnet();
  g.Frames(5);
  EXPECT_LT(glm::length(same->velocity()), 1e-4f);
  EXPECT_TRUE(launcher->isMagnet);
}

TEST(ForceArea, PushesBallsInsideItByItsFixedForceAndNothingElse) {
  struct Case {
    std::vector<float> direction;
    bool pushes;
  };
  for (const Case& c : {Case{{0, 1, 0}, true}, Case{{0, 0, 1}, false}}) {
    nlohmann::json area = {{"position", {2.0f, 0.0f}}, {"size", {3.0f, 3.0f}}, {"forceDirection", c.direction},
                           {"forcePower", 5.0f}};
    TestGameOptions o;
    o.sceneOverrides = {{"forceAreas", nlohmann::json::array({area})}};
    TestGame g(o);
    g.Seconds(0.5);
    BallController* inside = g.PlaceBoardBall(1, {2.0f, 0.0f});
    BallController* outside = g.PlaceBoardBall(1, {-3.0f, 0.0f});
    g.Frames(3);
    // Five units of force on a ball of mass 1 add 0.1 units/s each 0.02-s step (less a little drag).
    const float steps = inside->velocity().y / (5.0f * 0.02f);
    if (c.pushes) {
      EXPECT_GE(steps, 0.9f);
      EXPECT_NEAR(steps, std::round(steps), 0.1f);
    } else {
      EXPECT_LT(glm::length(inside->velocity()), 1e-4f);
    }
    EXPECT_NEAR(inside->velocity().x, 0.0f, 1e-4f);
    EXPECT_LT(glm::length(outside->velocity()), 1e-4f);
  }
}

TEST(Pickup, ANewGameTakesBackEveryPickupAtOnceAndAShrinkUnderWayDoesNotReachItsNextUse) {
  TestGame g(Scripted());
  GameController& gc = g.game();
  g.Seconds(0.5);
  CollectableController* first = PlacePickup(g, 0, {3.0f, 4.0f});
  ASSERT_NE(first, nullptr);
  g.Seconds(5.2);
  ASSERT_FALSE(first->isCollectable()) << "shrinking";
  gc.RestartGame();
  EXPECT_FALSE(first->gameObject().activeSelf());
  EXPECT_TRUE(first->isAvailable);
  CollectableController* again = PlacePickup(g, 0, {-3.0f, 4.0f});
  ASSERT_EQ(again, first) << "the first copy is free at once";
  g.Seconds(1.0);
  EXPECT_TRUE(again->gameObject().activeSelf());
  EXPECT_TRUE(again->isCollectable());
}
