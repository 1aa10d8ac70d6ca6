#include "tests/support/Scenarios.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>

#include "board/BallController.h"
#include "board/BallPool.h"
#include "scene/SceneFile.h"
#include "engine/scene/GameObject.h"
#include "engine/physics/Rigidbody2D.h"
#include "engine/scene/Transform.h"
#include "game/BallData.h"
#include "game/GameController.h"

namespace scenarios {

const nlohmann::json& ShippedScene() {
  static const nlohmann::json scene = [] {
    auto loaded = SceneFile::Load(std::filesystem::path(ORBVANE_SOURCE_DIR) / "assets" / "scene.json");
    return loaded ? *loaded : nlohmann::json::object();
  }();
  return scene;
}

nlohmann::json RoomFor(int ballCount, int typeCount) {
  // A few more than the board holds: the launcher queue takes copies too.
  const int perType = (ballCount + typeCount - 1) / typeCount + 4;
  const nlohmann::json& scene = ShippedScene();
  int shipped = 0;
  if (auto pool = scene.find("ballPool"); pool != scene.end() && pool->is_object())
    shipped = pool->value("maxObjectCount", 0);
  return {{"ballPool", {{"maxObjectCount", std::max(shipped, perType)}}}};
}

std::vector<BallController*> CrowdedBoard(GameController& game, int ballCount, int typeCount, float scale) {
  for (BallController* b : game.activeBalls) game.ballPool->DestroyBall(b);
  game.activeBalls.clear();
  std::vector<BallController*> balls;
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
  return balls;
}

engine::Vec2 KickVelocity(int ball, int round, float speed) {
  const float a = float(ball) * 2.39996f + float(round) * 0.7f;
  return {std::cos(a) * speed, std::sin(a) * speed};
}

void Kick(const std::vector<BallController*>& balls, int round) {
  for (size_t i = 0; i < balls.size(); ++i) balls[i]->rb->SetVelocity(KickVelocity(int(i), round));
}

std::string ThemeFileName(ThemeType theme) {
  std::string name(ThemeName(theme));
  for (char& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
  return name;
}

}  // namespace scenarios
