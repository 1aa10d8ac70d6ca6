#include <gtest/gtest.h>

#include "engine/ui/Canvas.h"
#include "engine/scene/Engine.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/Image.h"
#include "engine/platform/Input.h"
#include "engine/ui/RectTransform.h"
#include "effects/AimLineController.h"
#include "ui/InputController.h"
#include "effects/LineRenderer.h"
#include "ui/TutorialController.h"
#include "tests/support/GameTestUtil.h"

using engine::Vec2;
using engine::Vec3;
using gametest::CountEvent;
using gametest::Pos;
using testsupport::TestGame;
using testsupport::TestGameOptions;

TEST(Aim, EmptySpaceShowsTheFullLineAndNoGhost) {
  TestGame g;
  GameController& gc = g.game();
  g.Seconds(0.5);
  gc.ShowAimLine();
  gc.UpdateAimLine({0.0f, 1.0f}, 10.0f);
  EXPECT_FALSE(gc.aimGhost->activeSelf());
  EXPECT_NEAR(gc.aimLine->Length(), 10.0f * gc.aimLineLength, 1e-4f);
  const Vec3 s = gc.spawnLocation->position();
  EXPECT_NEAR(glm::distance(gc.aimLine->positions[0], s + Vec3(0.0f, 1.0f, 0.0f)), 0.0f, 1e-5f);
  EXPECT_FALSE(gc.currentlyAimingBall());
  EXPECT_FLOAT_EQ(gc.aimLineTiler->textureTileSpeed, -0.1f);

  gc.UpdateAimLine({0.0f, 1.0f}, 0.0f);
  EXPECT_NEAR(gc.aimLine->Length(), 0.0f, 1e-6f);
  EXPECT_FLOAT_EQ(gc.aimLineTiler->textureTileSpeed, 0.0f);
}

TEST(Aim, AWallInReachShowsTheGhostWhereTheBallWouldTouchIt) {
  TestGame g;
  GameController& gc = g.game();
  g.Seconds(0.5);
  gc.UpdateAimLine({0.0f, 1.0f}, 60.0f);  // 21 units: past the top wall at y 6.1
  ASSERT_TRUE(gc.aimGhost->activeSelf());
  const Vec2 ghost(gc.aimGhost->transform().position());
  EXPECT_NEAR(ghost.y, 6.1f - 0.5f, 1e-3f);
  EXPECT_NEAR(ghost.x, 0.0f, 1e-3f);
  EXPECT_NEAR(gc.aimLine->positions[1].y, ghost.y - 0.5f, 1e-3f);
  EXPECT_FALSE(gc.currentlyAimingBall());
}

TEST(Aim, ABallInReachIsAimedAt) {
  TestGame g;
  GameController& gc = g.game();
  g.Seconds(0.5);
  g.PlaceBoardBall(4, {0.0f, 0.0f});
  g.Frames(1);
  gc.UpdateAimLine({0.0f, 1.0f}, 60.0f);
  ASSERT_TRUE(gc.aimGhost->activeSelf());
  EXPECT_NEAR(gc.aimGhost->transform().position().y, -1.0f, 0.05f);
  EXPECT_TRUE(gc.currentlyAimingBall());
}

TEST(Shoot, AShotsVelocityIsPowerTimesShootPowerAndMovesTheBallToTheBoard) {
  TestGameOptions o;
  o.sceneOverrides = {{"game", {{"shootPower", 2.0}}}};
  TestGame g(o);
  GameController& gc = g.game();
  g.Seconds(0.5);
  BallController* ball = gc.activeBall;
  gc.OnShoot(glm::normalize(Vec2(0.6f, 0.8f)), 7.0f);
  const Vec2 v = ball->velocity();
  EXPECT_NEAR(v.x, 0.6f * 14.0f, 1e-4f);
  EXPECT_NEAR(v.y, 0.8f * 14.0f, 1e-4f);
  EXPECT_FALSE(ball->IsShieldActive());
  EXPECT_EQ(gc.activeBalls, std::vector<BallController*>{ball});
  EXPECT_EQ(gc.shootableBalls.size(), 2u);
  EXPECT_EQ(gc.currentBallCount, 2);
  EXPECT_EQ(gc.previouslyActiveBall, ball);
  EXPECT_FALSE(g.input().inputsAllowed);
  // Nothing more can be shot until the next ball is arranged 0.15 s later.
  gc.OnShoot({0.0f, 1.0f}, 7.0f);
  EXPECT_EQ(gc.activeBalls.size(), 1u);
  g.Seconds(0.2);
  EXPECT_EQ(gc.activeBall, gc.shootableBalls[0]);
  EXPECT_TRUE(g.input().inputsAllowed);
}

TEST(Shoot, OnlyTheFirstShotOfAGameReportsTheStart) {
  TestGame g;
  GameController& gc = g.game();
  g.Seconds(0.5);
  g.DragShoot({0.0f, 1.0f}, 6.0f);
  g.Seconds(0.5);
  g.DragShoot({-0.5f, 1.0f}, 6.0f);
  EXPECT_EQ(gc.shotCount, 2);
  EXPECT_EQ(CountEvent(g, "GameStarted"), 1u);
  EXPECT_EQ(gc.stats.startingTheme, 0);
}

TEST(Shoot, TheTutorialRefusesAShotThatDoesNotAimAtABall) {
  TestGame g;
  GameController& gc = g.game();
  g.Seconds(0.5);
  TutorialController::instance->isInTutorial = true;
  // A pull short enough that the tripled line still ends before the top wall.
  gc.UpdateAimLine({0.0f, 1.0f}, 3.0f);
  EXPECT_NEAR(gc.aimLine->Length(), 3.0f * gc.aimLineLength * 3.0f, 1e-4f);
  gc.OnShoot({0.0f, 1.0f}, 5.0f);
  EXPECT_EQ(gc.shootableBalls.size(), 3u);
  EXPECT_TRUE(gc.activeBalls.empty());
  EXPECT_EQ(CountEvent(g, "TutorialShootTry"), 1u);

  g.PlaceBoardBall(2, {0.0f, -1.0f});
  g.Frames(1);
  gc.UpdateAimLine({0.0f, 1.0f}, 5.0f);
  ASSERT_TRUE(gc.currentlyAimingBall());
  gc.OnShoot({0.0f, 1.0f}, 5.0f);
  EXPECT_EQ(gc.shootableBalls.size(), 2u);
  EXPECT_EQ(CountEvent(g, "TutorialShootTry"), 2u);
}

// The input path: press, pull away from the launcher, release.
class Drag : public ::testing::Test {
protected:
  Drag() : g(Options()) { g.Seconds(0.5); }
  static TestGameOptions Options() {
    TestGameOptions o;
    // 1/64 power per pixel and a threshold of half a power: exact pulls in whole pixels.
    o.sceneOverrides = {{"input", {{"sensivityMultiplier", 30.0}, {"shootThreshold", 0.5}}}};
    return o;
  }
  void Pull(Vec2 to) {
    g.Press(to);
    g.Frames(1);
  }
  void LetGo(Vec2 at) {
    g.Release(at);
    g.Frames(1);
  }
  size_t Shots() const { return size_t(gc.shotCount); }

  TestGame g;
  GameController& gc = g.game();
  InputController& input = g.input();
  Vec2 launcher = g.LauncherScreen();
};

TEST_F(Drag, APullOfExactlyTheThresholdFiresAndJustBelowDoesNot) {
  ASSERT_FLOAT_EQ(input.sensivity, 1.0f / 64.0f);
  Pull(launcher - Vec2(0.0f, 31.0f));
  EXPECT_FALSE(gc.aimLine->gameObject().activeSelf());
  LetGo(launcher - Vec2(0.0f, 31.0f));
  EXPECT_EQ(Shots(), 0u);

  Pull(launcher - Vec2(0.0f, 32.0f));
  EXPECT_FLOAT_EQ(input.power, 0.5f);
  EXPECT_TRUE(gc.aimLine->gameObject().activeSelf());
  LetGo(launcher - Vec2(0.0f, 32.0f));
  EXPECT_EQ(Shots(), 1u);
}

TEST_F(Drag, APointerLevelWithOrAboveTheLauncherFiresNothing) {
  for (Vec2 at : {launcher + Vec2(300.0f, 0.0f), launcher + Vec2(0.0f, 200.0f)}) {
    Pull(at);
    EXPECT_FALSE(gc.aimLine->gameObject().activeSelf());
    LetGo(at);
  }
  EXPECT_EQ(Shots(), 0u);
}

TEST_F(Drag, PowerNeverExceedsTheMaximumAndTheShotFliesAwayFromThePull) {
  const Vec2 at = launcher + Vec2(-2000.0f, -3000.0f);
  Pull(at);
  EXPECT_FLOAT_EQ(input.power, input.maxAllowedPower);
  EXPECT_NEAR(input.direction.x, glm::normalize(Vec2(2000.0f, 3000.0f)).x, 1e-5f);
  BallController* ball = gc.activeBall;
  LetGo(at);
  ASSERT_EQ(Shots(), 1u);
  EXPECT_GT(ball->velocity().x, 0.0f);
  EXPECT_GT(ball->velocity().y, 0.0f);
}

TEST_F(Drag, WithTwoTouchesNothingIsProcessed) {
  g.engine().input().PointerDown(Vec2(100.0f, 100.0f), 1);
  Pull(launcher - Vec2(0.0f, 200.0f));
  EXPECT_FALSE(input.isDragging);
  LetGo(launcher - Vec2(0.0f, 200.0f));
  EXPECT_EQ(Shots(), 0u);
}

TEST_F(Drag, DisablingInputMidDragEndsItAndANewPressIsNeeded) {
  Pull(launcher - Vec2(0.0f, 200.0f));
  ASSERT_TRUE(input.isDragging);
  input.DisableInputs();
  EXPECT_FALSE(input.isDragging);
  EXPECT_FALSE(gc.aimLine->gameObject().activeSelf());
  input.EnableInputs();
  g.MoveTo(launcher - Vec2(0.0f, 220.0f));
  g.Frames(1);
  LetGo(launcher - Vec2(0.0f, 220.0f));
  EXPECT_EQ(Shots(), 0u);
}

TEST_F(Drag, APressOnAWidgetStartsNoDragButADragMayPassOverOne) {
  engine::GameObject* canvas = g.engine().Find("Canvas");
  engine::GameObject& button = g.engine().CreateObject("Button", canvas);
  auto& rect = button.AddComponent<engine::RectTransform>();
  rect.anchorMin = rect.anchorMax = Vec2(0.0f, 0.0f);
  rect.pivot = Vec2(0.0f, 0.0f);
  rect.sizeDelta = Vec2(300.0f, 300.0f);
  button.AddComponent<engine::Image>();
  const float scale = g.engine().screenHeight / 1920.0f;
  const Vec2 onWidget(100.0f * scale, 100.0f * scale);
  Pull(onWidget);
  EXPECT_FALSE(input.isDragging);
  LetGo(onWidget);
  EXPECT_EQ(Shots(), 0u);

  Pull(launcher - Vec2(0.0f, 50.0f));
  ASSERT_TRUE(input.isDragging);
  g.MoveTo(onWidget);
  g.Frames(1);
  EXPECT_TRUE(input.isDragging);
  LetGo(onWidget);
  EXPECT_EQ(Shots(), 1u);
}
