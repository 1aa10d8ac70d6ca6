#pragma once
// The crowded board the benchmarks share: the real scene from assets/scene.json, a game in
// play, and balls of mixed types bouncing on the board with their shields up, so they collide
// as balls do but never merge and the board keeps its count.
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "analytics/Analytics.h"
#include "board/BallController.h"
#include "board/BallPool.h"
#include "core/SceneFile.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Preferences.h"
#include "engine/Rigidbody2D.h"
#include "game/BallData.h"
#include "game/GameController.h"
#include "tools/SceneBuilder.h"

namespace bench {

// Deterministic directions for the periodic kicks that keep a board busy.
inline engine::Vec2 KickVelocity(int ball, int round, float speed = 7.0f) {
  const float a = float(ball) * 2.39996f + float(round) * 0.7f;
  return {std::cos(a) * speed, std::sin(a) * speed};
}

class CrowdedGame {
public:
  // scale < 1 shrinks the balls, so a larger count keeps the board as crowded as 60 full-size
  // balls do (the board holds no more than that).
  CrowdedGame(const std::string& name, int theme, int ballCount, int typeCount, int warmUpFrames, float scale = 1.0f) {
    _dir = std::filesystem::temp_directory_path() / ("orbvane-" + name + "-" + std::to_string(getpid()));
    std::filesystem::remove_all(_dir);
    engine::Log::SetStderr(false);
    Marrowby::Analytics::Analytics::ResetForTests();
    engine::EngineOptions options;
    options.dataDir = _dir;
    options.seed = 5;
    options.logToFile = false;
    engine = std::make_unique<engine::Engine>(std::move(options));
    engine->prefs().SetInt("theme", theme);
    auto loaded = SceneFile::Load(std::filesystem::path(ORBVANE_SOURCE_DIR) / "assets" / "scene.json");
    scene = loaded ? *loaded : nlohmann::json::object();
    // Enough copies per type for the largest board measured.
    const int perType = (ballCount + typeCount - 1) / typeCount + 4;
    nlohmann::json& pool = scene["ballPool"];
    if (!pool.is_object()) pool = nlohmann::json::object();
    if (pool.value("maxObjectCount", 0) < perType) pool["maxObjectCount"] = perType;
    engine->BeginLoad();
    SceneBuilder::Build(*engine, scene);
    engine->EndLoad();
    for (int i = 0; i < warmUpFrames; ++i) engine->Frame(1.0 / 60.0);
    GameController& game = *GameController::instance;
    for (BallController* b : game.activeBalls) game.ballPool->DestroyBall(b);
    game.activeBalls.clear();
    const float gap = 1.2f * scale;
    const int columns = int(8.4f / gap) + 1;
    for (int i = 0; i < ballCount; ++i) {
      BallData d;
      d.type = i % typeCount;
      d.position = engine::Vec3(-4.2f + float(i % columns) * gap, -3.5f + float(i / columns) * gap, 0.0f);
      d.currentVelocity = engine::Vec3(KickVelocity(i, 0), 0.0f);
      if (!game.PlaceBallFromSaveGame(d)) continue;
      BallController* b = game.activeBalls.back();
      if (scale != 1.0f) b->transform().SetLocalScale(engine::Vec3(scale));
      if (b->shield) b->shield->SetActive(true);
      balls.push_back(b);
    }
  }
  ~CrowdedGame() {
    engine.reset();
    Marrowby::Analytics::Analytics::ResetForTests();
    std::filesystem::remove_all(_dir);
  }
  CrowdedGame(const CrowdedGame&) = delete;
  CrowdedGame& operator=(const CrowdedGame&) = delete;

  // Every kickEvery calls, every ball gets a fresh speed, so the board never settles; true
  // on the calls that kicked.
  bool KickIfDue(int kickEvery) {
    if (++_frame % kickEvery != 0) return false;
    ++_round;
    for (size_t i = 0; i < balls.size(); ++i) balls[i]->rb->SetVelocity(KickVelocity(int(i), _round));
    return true;
  }
  int frame() const { return _frame; }

  std::unique_ptr<engine::Engine> engine;
  nlohmann::json scene;
  std::vector<BallController*> balls;

private:
  std::filesystem::path _dir;
  int _frame = 0;
  int _round = 0;
};

}  // namespace bench
