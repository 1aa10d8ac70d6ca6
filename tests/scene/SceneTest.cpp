#include <gtest/gtest.h>

#include "board/BallPool.h"
#include "engine/scene/Engine.h"
#include "engine/scene/GameObject.h"
#include "effects/AimLineController.h"
#include "audio/AudioManager.h"
#include "ui/CameraController.h"
#include "ui/InputController.h"
#include "audio/MusicPlayer.h"
#include "effects/RadialShineController.h"
#include "effects/RainbowTileController.h"
#include "tests/support/GameTestUtil.h"

using testsupport::TestGame;
using testsupport::TestGameOptions;

// The maker's scene file with values of the wrong kind or out of range: each gets a line
// naming the field, keeps its default, and the game still starts.
TEST(SceneFile, WrongKindsAndOutOfRangeValuesKeepTheirDefaultsWithALine) {
  using nlohmann::json;
  const struct {
    json overrides;
    std::string line;
  } cases[] = {
      {{{"audio", {{"clips", json::array({{{"type", 3}, {"clip", "merge1"}}, {{"type", "Merge2"}, {"clip", 7}}})}}}},
       "audio.clips[0].type should be a string"},
      {{{"audio", {{"clips", json::array({{{"type", "Merge1"}, {"length", "long"}, {"volume", 1e300}}})}}}},
       "audio.clips[0].length should be a number"},
      {{{"audio", {{"sources", 1e20}}}}, "audio.sources should be a whole number from 1 to 64"},
      {{{"ballPool", {{"maxObjectCount", 1e9}}}}, "ballPool.maxObjectCount should be a whole number from 1 to 1000"},
      {{{"ballPool", {{"rainbowBallType", -4}}}}, "ballPool.rainbowBallType should be"},
      {{{"ball", {{"radius", -1.0}}}}, "ball.radius should be a number from 0.05 to 5"},
      {{{"game", {{"maxBallCount", 1e10}}}}, "game.maxBallCount should be"},
      {{{"game", {{"ballSpawnRates", json::array({1, 2, 1e300})}}}}, "game.ballSpawnRates should be an array of numbers"},
      {{{"board", {{"ballCentreMin", json::array({1e300, 0})}}}}, "board.ballCentreMin should be an array of 2 or 3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.overrides.dump());
    TestGameOptions o;
    o.sceneOverrides = c.overrides;
    TestGame g(o);
    EXPECT_TRUE(g.log().Contains("Scene: " + c.line));
    EXPECT_EQ(g.game().state, GameState::Game);
    EXPECT_EQ(g.pool().maxObjectCount, 20);
    EXPECT_LE(g.game().maxBallCount, 4);
    EXPECT_EQ(g.pool().rainbowBallType, 15);
  }
}

// Each tunable's default is written once, on its component: a scene that leaves its sections
// out builds the components as they stand, not with a second default of the builder's.
TEST(SceneFile, ValuesTheSceneLeavesOutAreTheComponentsOwnDefaults) {
  TestGameOptions o;
  o.sceneOverrides = {{"camera", nullptr}, {"input", nullptr}, {"effects", nullptr}, {"ballPool", nullptr},
                      {"game", nullptr},   {"audio", nullptr}, {"board", nullptr}};
  TestGame g(o);
  ASSERT_EQ(g.game().state, GameState::Game);
  engine::Engine& e = g.engine();
  const auto* camera = e.Find("Main Camera")->GetComponent<CameraController>();
  const auto* shine = e.Find("Canvas/RadialShine")->GetComponent<RadialShineController>();
  const auto* tile = e.Find("Canvas/RainbowPattern")->GetComponent<RainbowTileController>();
  const GameController& gc = g.game();
  const GameController fresh;
  const struct {
    const char* what;
    float built, own;
  } cases[] = {
      {"camera.sizeMultiplier", camera->sizeMultiplier, CameraController().sizeMultiplier},
      {"camera.sizeMax", camera->sizeMax, CameraController().sizeMax},
      {"input.sensivityMultiplier", g.input().sensivityMultiplier, InputController().sensivityMultiplier},
      {"input.maxAllowedPower", g.input().maxAllowedPower, InputController().maxAllowedPower},
      {"input.shootThreshold", g.input().shootThreshold, InputController().shootThreshold},
      {"effects.radialShineRotateSpeed", shine->rotateSpeed, RadialShineController().rotateSpeed},
      {"effects.radialShineScaleDelay", shine->scaleDelay, RadialShineController().scaleDelay},
      {"effects.rainbowTileSpeed", tile->tileSpeed, RainbowTileController().tileSpeed},
      {"effects.aimLineTextureTileSpeed", gc.aimLineTiler->textureTileSpeed, AimLineController().textureTileSpeed},
      {"audio.minPitch", AudioManager::instance->minPitch, AudioManager().minPitch},
      {"audio.musicVolume", MusicPlayer::instance->volume, MusicPlayer().volume},
      {"audio.musicDuckTo", MusicPlayer::instance->duckTo, MusicPlayer().duckTo},
      {"ballPool.maxObjectCount", float(g.pool().maxObjectCount), float(BallPool().maxObjectCount)},
      {"ballPool.ballMovingThreshold", g.pool().ballMovingThreshold, BallPool().ballMovingThreshold},
      {"game.aimLineLength", gc.aimLineLength, fresh.aimLineLength},
      {"game.comboTimeThreshold", gc.comboTimeThreshold, fresh.comboTimeThreshold},
      {"game.powerupDuration", gc.powerupDuration, fresh.powerupDuration},
      {"board.ballCentreMin.y", gc.boardMin.y, fresh.boardMin.y},
      {"board.ballCentreMax.y", gc.boardMax.y, fresh.boardMax.y},
  };
  for (const auto& c : cases) EXPECT_FLOAT_EQ(c.built, c.own) << c.what;
  EXPECT_EQ(gc.ballSpawnRates, fresh.ballSpawnRates);
  EXPECT_EQ(gc.comboIncreaseAmounts, fresh.comboIncreaseAmounts);
}

// Every panel lays its widgets out through the scene's "hud" section, by the widget's name:
// the HUD bar's, a card nested in the pause menu and the tutorial's hints alike. A wrong value
// keeps the panel's own layout with a line.
TEST(SceneFile, TheHudSectionLaysOutAnyPanelsWidgetByName) {
  using nlohmann::json;
  TestGameOptions o;
  o.sceneOverrides = {{"hud",
                       {{"PauseButton", {{"anchor", json::array({0.0, 1.0})}, {"pos", json::array({75, -75})}}},
                        {"RestartConfirm", {{"pos", json::array({0, 40})}, {"size", "wide"}}},
                        {"HandEnd", {{"anchor", json::array({0.5, 0.0})}, {"pos", json::array({0, 300})}}}}}};
  TestGame g(o);
  const struct {
    const char* name;
    engine::Vec2 anchor, pos, size;
  } cases[] = {
      {"PauseButton", {0.0f, 1.0f}, {75.0f, -75.0f}, {100.0f, 100.0f}},
      {"RestartConfirm", {0.5f, 0.5f}, {0.0f, 40.0f}, {760.0f, 900.0f}},
      {"HandEnd", {0.5f, 0.0f}, {0.0f, 300.0f}, {10.0f, 10.0f}},
  };
  for (const auto& c : cases) {
    const engine::GameObject* widget = g.engine().Find("Canvas")->FindInChildren(c.name);
    ASSERT_NE(widget, nullptr) << c.name;
    const auto* rect = widget->GetComponent<engine::RectTransform>();
    EXPECT_EQ(rect->anchorMin, c.anchor) << c.name;
    EXPECT_EQ(rect->sizeDelta, c.size) << c.name;
    EXPECT_EQ(engine::Vec2(widget->transform().localPosition()), c.pos) << c.name;
  }
  EXPECT_TRUE(g.log().Contains("Scene: hud.RestartConfirm.size should be an array of 2 numbers"));
}
