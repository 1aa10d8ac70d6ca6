#pragma once
#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/scene/Engine.h"
#include "engine/platform/Input.h"
#include "engine/base/Log.h"
#include "engine/base/Math.h"
#include "engine/base/Random.h"
#include "tests/support/TempDir.h"

class BallController;
class BallPool;
class GameController;
class InputController;

namespace testsupport {

struct TestGameOptions {
  // Merged onto assets/scene.json (a JSON merge patch): {"ballPool": {"maxObjectCount": 2}}.
  nlohmann::json sceneOverrides = nlohmann::json::object();
  uint64_t seed = 1;
  // The engine's random source becomes a ScriptedRandom (see TestGame::script()).
  bool scriptedRandom = false;
  // The stored theme before the first start; ThemeType::None (-1) runs the first launch.
  int theme = 0;
  // Both one-time tutorials already passed before the first start; off to play them.
  bool tutorialsPassed = true;
  // The balance values of assets/scene.json (starting balls and stocks, spawn weights,
  // pickups, combo amounts) and the players' rules the scene turns on (the ball bank, the last
  // chance) as shipped; off, they take the code's defaults, the game the rules describe, which
  // most tests check against. The bots' tests play the shipped tuning.
  bool shippedTuning = false;
  // Runs on the fresh engine before the scene is built (to preset preferences or files).
  std::function<void(engine::Engine&)> beforeBuild;
};

// The real game, headless: the scene from assets/scene.json on a real engine with Box2D, a
// real preferences store in a temporary data directory, and optionally scripted randomness.
// The constructor builds the scene and runs the first frame, so the game has started.
class TestGame {
public:
  explicit TestGame(TestGameOptions options = {});
  ~TestGame();
  TestGame(const TestGame&) = delete;
  TestGame& operator=(const TestGame&) = delete;

  engine::Engine& engine() { return *_engine; }
  GameController& game();
  BallPool& pool();
  InputController& input();
  engine::ScriptedRandom& script();  // only with options.scriptedRandom
  engine::Log::Capture& log() { return _log; }
  const std::filesystem::path& dataDir() const { return _dataDir; }

  // Whole 1/60-s frames; Seconds runs frames until that much game time has passed.
  void Frames(int n);
  void Seconds(double seconds);
  // Frames until the predicate holds (true) or maxSeconds of game time pass (false).
  bool RunUntil(const std::function<bool()>& done, double maxSeconds);

  // Pointer input at screen pixels, taking effect at the next frame.
  void Press(engine::Vec2 screen);
  void MoveTo(engine::Vec2 screen);
  void Release(engine::Vec2 screen);
  // The launcher's point on the screen, as the input component took it.
  engine::Vec2 LauncherScreen();
  // The screen point whose pull from the launcher aims `direction` with `power`.
  engine::Vec2 PullFor(engine::Vec2 direction, float power);
  // A whole drag through the input path: press, pull to PullFor over a few frames, release.
  void DragShoot(engine::Vec2 direction, float power);
  // Taps the first button on an object of that name on any canvas.
  bool TapWidget(std::string_view name);
  void KeyPress(engine::Key key);

  void Pause(bool paused);
  // The application closes (quit callbacks save) and starts again on the same data directory;
  // `whileClosed` runs in between, to change files as nothing else could.
  void Relaunch(const std::function<void(const std::filesystem::path& dataDir)>& whileClosed = {});

  // A ball placed on the board as a restored one is: at (x, y) with that velocity.
  BallController* PlaceBoardBall(int type, engine::Vec2 position, engine::Vec2 velocity = engine::Vec2(0.0f));
  // Every ball off the board (returned to the pool); the launcher queue is left alone.
  void ClearBoard();
  // Names of the telemetry events recorded so far, in order.
  std::vector<std::string> Events() const;

  static const nlohmann::json& BaseScene();

private:
  void Launch();

  TestGameOptions _options;
  engine::Log::Capture _log;
  TempDir _dir;
  std::filesystem::path _dataDir;
  std::unique_ptr<engine::Engine> _engine;
  engine::ScriptedRandom* _script = nullptr;
};

}  // namespace testsupport
