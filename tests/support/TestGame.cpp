#include "tests/support/TestGame.h"

#include <gtest/gtest.h>

#include <cmath>

#include "analytics/Analytics.h"
#include "board/BallController.h"
#include "board/BallPool.h"
#include "engine/ui/Canvas.h"
#include "engine/platform/Input.h"
#include "engine/storage/Preferences.h"
#include "game/BallData.h"
#include "game/GameController.h"
#include "scene/SceneBuilder.h"
#include "ui/InputController.h"
#include "tests/support/Scenarios.h"

namespace testsupport {

using engine::Vec2;

const nlohmann::json& TestGame::BaseScene() { return scenarios::ShippedScene(); }

TestGame::TestGame(TestGameOptions options) : _options(std::move(options)), _dataDir(_dir.path() / "data") {
  Launch();
}

TestGame::~TestGame() {
  _engine.reset();
  Marrowby::Analytics::Analytics::ResetForTests();
}

void TestGame::Launch() {
  // A new process: the analytics library's static state starts empty.
  Marrowby::Analytics::Analytics::ResetForTests();
  engine::EngineOptions eo;
  eo.dataDir = _dataDir;
  eo.seed = _options.seed;
  eo.logToFile = false;
  _script = nullptr;
  if (_options.scriptedRandom) {
    auto script = std::make_unique<engine::ScriptedRandom>(_options.seed);
    _script = script.get();
    eo.random = std::move(script);
  }
  const bool firstLaunch = !_engine;
  _engine = std::make_unique<engine::Engine>(std::move(eo));
  if (firstLaunch && !_engine->prefs().HasKey("theme")) _engine->prefs().SetInt("theme", _options.theme);
  if (firstLaunch && _options.tutorialsPassed) {
    for (const char* key : {"IntroTutorialPassed", "PowerupTutorialPassed"})
      if (!_engine->prefs().HasKey(key)) _engine->prefs().SetInt(key, 1);
  }
  if (_options.beforeBuild) _options.beforeBuild(*_engine);
  nlohmann::json scene = BaseScene();
  if (!_options.shippedTuning && scene.contains("game") && scene["game"].is_object()) {
    for (const char* key : {"startingBallCount", "startingBoardBalls", "ballSpawnRates", "powerupPercentagePerSpawn",
                            "powerupDuration", "dynamiteFrequency", "magnetFrequency", "startingDynamiteCount",
                            "startingMagnetCount", "comboTimeThreshold", "comboIncreaseAmounts",
                            "bankExtraBalls", "bankCapacity", "lastChanceSeconds", "powerupsAfterMerges",
                            "rainbowStripeFrom", "rainbowStripeTo"})
      scene["game"].erase(key);
  }
  scene.merge_patch(_options.sceneOverrides);
  _engine->BeginLoad();
  const bool built = SceneBuilder::Build(*_engine, scene);
  _engine->EndLoad();
  EXPECT_TRUE(built) << "the scene did not build";
  Frames(1);
}

GameController& TestGame::game() { return *GameController::instance; }
BallPool& TestGame::pool() { return *GameController::instance->ballPool; }
InputController& TestGame::input() { return *InputController::instance; }

engine::ScriptedRandom& TestGame::script() {
  EXPECT_NE(_script, nullptr) << "TestGameOptions::scriptedRandom is off";
  return *_script;
}

void TestGame::Frames(int n) {
  for (int i = 0; i < n; ++i) _engine->Frame(1.0 / 60.0);
}

void TestGame::Seconds(double seconds) {
  const double end = _engine->time().timeAsDouble() + seconds - 1e-9;
  while (_engine->time().timeAsDouble() < end) _engine->Frame(1.0 / 60.0);
}

bool TestGame::RunUntil(const std::function<bool()>& done, double maxSeconds) {
  const double end = _engine->time().timeAsDouble() + maxSeconds;
  while (!done()) {
    if (_engine->time().timeAsDouble() >= end) return false;
    _engine->Frame(1.0 / 60.0);
  }
  return true;
}

void TestGame::Press(Vec2 screen) { _engine->input().PointerDown(screen); }
void TestGame::MoveTo(Vec2 screen) { _engine->input().PointerMove(screen); }
void TestGame::Release(Vec2 screen) { _engine->input().PointerUp(screen); }

Vec2 TestGame::LauncherScreen() { return input().defaultDragStartPos; }

Vec2 TestGame::PullFor(Vec2 direction, float power) {
  const float length = power / input().sensivity;
  return LauncherScreen() - glm::normalize(direction) * length;
}

void TestGame::DragShoot(Vec2 direction, float power) {
  const Vec2 start = LauncherScreen() - Vec2(0.0f, 10.0f);
  const Vec2 end = PullFor(direction, power);
  Press(start);
  Frames(1);
  for (int i = 1; i <= 3; ++i) {
    MoveTo(start + (end - start) * (float(i) / 3.0f));
    Frames(1);
  }
  Release(end);
  Frames(1);
}

bool TestGame::TapWidget(std::string_view name) {
  for (engine::GameObject* root : _engine->Roots())
    if (auto* canvas = root->GetComponent<engine::Canvas>())
      if (canvas->TapByName(name)) return true;
  return false;
}

void TestGame::KeyPress(engine::Key key) {
  _engine->input().KeyDown(key);
  Frames(1);
  _engine->input().KeyUp(key);
  Frames(1);
}

void TestGame::Pause(bool paused) { _engine->Pause(paused); }

void TestGame::Relaunch(const std::function<void(const std::filesystem::path& dataDir)>& whileClosed) {
  _engine->Quit();
  _engine.reset();
  if (whileClosed) whileClosed(_dataDir);
  Launch();
}

BallController* TestGame::PlaceBoardBall(int type, Vec2 position, Vec2 velocity) {
  BallData b;
  b.type = type;
  b.position = engine::Vec3(position, 0.0f);
  b.currentVelocity = engine::Vec3(velocity, 0.0f);
  GameController& g = game();
  if (!g.PlaceBallFromSaveGame(b)) return nullptr;
  return g.activeBalls.back();
}

void TestGame::ClearBoard() {
  GameController& g = game();
  for (BallController* b : g.activeBalls) g.ballPool->DestroyBall(b);
  g.activeBalls.clear();
}

std::vector<std::string> TestGame::Events() const {
  std::vector<std::string> names;
  for (const std::string& record : Marrowby::Analytics::Analytics::eventLog) {
    auto parsed = nlohmann::json::parse(record, nullptr, false);
    if (parsed.is_object() && parsed.contains("type") && parsed["type"].is_string())
      names.push_back(parsed["type"].get<std::string>());
  }
  return names;
}

}  // namespace testsupport
