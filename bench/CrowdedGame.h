#pragma once
// The crowded board the benchmarks share: the real scene from assets/scene.json, a game in
// play, and the crowded board of the scenario library (tests/support/Scenarios.h), which the
// tests and the screenshots draw too, in a temporary data directory of its own.
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "analytics/Analytics.h"
#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/Preferences.h"
#include "game/GameController.h"
#include "tests/support/Scenarios.h"
#include "tests/support/TempDir.h"
#include "tools/SceneBuilder.h"

namespace bench {

// The bare-Box2D twin of a benchmark kicks its bodies the same way.
using scenarios::KickVelocity;

class CrowdedGame {
public:
  // `name` labels the data directory; scale < 1 shrinks the balls (see scenarios::CrowdedBoard).
  CrowdedGame(const std::string& name, int theme, int ballCount, int typeCount, int warmUpFrames, float scale = 1.0f)
      : _dir(name) {
    engine::Log::SetStderr(false);
    Marrowby::Analytics::Analytics::ResetForTests();
    engine::EngineOptions options;
    options.dataDir = _dir.path() / "data";
    options.seed = 5;
    options.logToFile = false;
    engine = std::make_unique<engine::Engine>(std::move(options));
    engine->prefs().SetInt("theme", theme);
    scene = scenarios::ShippedScene();
    scene.merge_patch(scenarios::RoomFor(ballCount, typeCount));
    engine->BeginLoad();
    SceneBuilder::Build(*engine, scene);
    engine->EndLoad();
    for (int i = 0; i < warmUpFrames; ++i) engine->Frame(1.0 / 60.0);
    balls = scenarios::CrowdedBoard(*GameController::instance, ballCount, typeCount, scale);
  }
  ~CrowdedGame() {
    engine.reset();
    Marrowby::Analytics::Analytics::ResetForTests();
  }
  CrowdedGame(const CrowdedGame&) = delete;
  CrowdedGame& operator=(const CrowdedGame&) = delete;

  // Every kickEvery calls, every ball gets a fresh speed, so the board never settles; true
  // on the calls that kicked.
  bool KickIfDue(int kickEvery) {
    if (++_frame % kickEvery != 0) return false;
    scenarios::Kick(balls, ++_round);
    return true;
  }
  int frame() const { return _frame; }

  std::unique_ptr<engine::Engine> engine;
  nlohmann::json scene;
  std::vector<BallController*> balls;

private:
  testsupport::TempDir _dir;
  int _frame = 0;
  int _round = 0;
};

}  // namespace bench
