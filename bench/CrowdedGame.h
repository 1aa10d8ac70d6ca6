#pragma once
// The crowded board the benchmarks share: the real scene from assets/scene.json, a game in
// play, and the crowded board of the scenario library (tests/support/Scenarios.h), which the
// tests and the screenshots draw too, in a temporary data directory of its own.
#include <cmath>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "analytics/Analytics.h"
#include "board/BallController.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Engine.h"
#include "engine/base/Log.h"
#include "engine/storage/Preferences.h"
#include "game/GameController.h"
#include "effects/ParticleEffect.h"
#include "effects/SecretTrailController.h"
#include "tests/support/Scenarios.h"
#include "tests/support/TempDir.h"
#include "scene/SceneBuilder.h"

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

// The crowded board with every effect the render benchmarks draw: trails on every ball, a
// magnet on every third, the aim line sweeping, an explosion, the three power-up trails,
// merge pops and floating texts, all restarted with each kick so they stay on.
class BusyBoard : public CrowdedGame {
public:
  BusyBoard(const std::string& name, int theme, int ballCount, int typeCount, int warmUpFrames)
      : CrowdedGame(name, theme, ballCount, typeCount, warmUpFrames) {
    for (size_t i = 0; i < balls.size(); ++i) {
      balls[i]->EnableTrail();
      if (i % 3 == 0) balls[i]->isMagnet = true;
    }
  }
  // Once the board is drawn somewhere.
  void StartEffects() {
    GameController::instance->ShowAimLine();
    Effects();
  }
  // Before each frame: the kick and the effects when due, and the aim line's sweep.
  void Step() {
    if (KickIfDue(50)) Effects();
    GameController::instance->UpdateAimLine(glm::normalize(engine::Vec2(std::sin(float(frame()) * 0.05f), 1.0f)),
                                            20.0f);
  }

private:
  // Restarts every timed effect, so each stays on through the measured frames.
  void Effects() {
    using engine::Vec3;
    GameController& game = *GameController::instance;
    if (game.dynamiteParticle) {
      game.dynamiteParticle->duration = 2.0f;
      game.dynamiteParticle->Play();
    }
    for (SecretTrailController* t : {game.secretTrail, game.rainbowTrail, game.comboTrail})
      if (t) t->Go(Vec3(-4.0f, -5.0f, 0.0f), Vec3(3.0f, 7.0f, 0.0f), 0.9f, nullptr);
    for (size_t i = 0; i < balls.size(); i += 4)
      if (engine::GameObject* p = balls[i]->gameObject().Find("MergeParticle"))
        if (auto* e = p->GetComponent<ParticleEffect>()) e->Play();
    game.HealthAnnounce(Vec3(-2.0f, 2.0f, 0.0f), "+1024");
    game.BallAnnounce(Vec3(2.0f, -1.0f, 0.0f), "Ball +1");
  }
};

}  // namespace bench
