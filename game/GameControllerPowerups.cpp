// GameController's own helpers around the power-ups: free spots of the board rectangle (pickups,
// the rainbow ball, the head start) and the intro tutorial's ball.
#include "board/BallController.h"
#include "board/BallPool.h"
#include "engine/scene/Engine.h"
#include "engine/scene/GameObject.h"
#include "engine/base/Random.h"
#include "engine/scene/Transform.h"
#include "game/GameController.h"

using engine::Vec2;
using engine::Vec3;

namespace {

constexpr Vec2 kSpotMin{-4.85f, -4.0f};
constexpr Vec2 kSpotMax{4.85f, 5.6f};
constexpr int kSpotTries = 100;

}  // namespace

Vec2 GameController::PickFreeSpot() {
  Vec2 spot(0.0f);
  for (int i = 0; i < kSpotTries; ++i) {
    spot.x = engine().random().Range(kSpotMin.x, kSpotMax.x);
    spot.y = engine().random().Range(kSpotMin.y, kSpotMax.y);
    if (!IsThereABall(spot)) break;
  }
  return spot;
}

// ---------------------------------------------------------------- tutorials

void GameController::PlaceTutorialBall() {
  BallController* ball = ballPool->GetBall(0);
  if (!ball) return;  // the pool said why; the intro runs without its ball
  const Vec3 s = spawnLocation->position();
  ball->transform().SetPosition(Vec3(s.x, 2.5f, s.z));
  ball->Init();
  ball->BeRigid();
  ball->Shoot(Vec3(0.0f));
  if (ball->shield) ball->shield->SetActive(false);
  ball->shootable = false;
  activeBalls.push_back(ball);
  ball->transform().SetLocalScale(Vec3(1.0f));
}
