// GameController's own helpers around the power-ups: free spots of the board rectangle (pickups,
// the rainbow ball, the head start), the intro tutorial's ball, and the dumps.
#include <string>

#include "board/BallController.h"
#include "board/BallPool.h"
#include "engine/CanvasGroup.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Image.h"
#include "engine/Json.h"
#include "engine/Random.h"
#include "engine/Text.h"
#include "engine/Transform.h"
#include "game/GameController.h"
#include "powerups/CollectableController.h"
#include "powerups/CollectablePool.h"
#include "presentation/TutorialController.h"
#include "presentation/UIController.h"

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

// ---------------------------------------------------------------- dumps

void GameController::DescribePowerups(nlohmann::ordered_json& o) const {
  nlohmann::ordered_json pickups = nlohmann::ordered_json::array();
  std::vector<CollectableController*> live;
  powerupPool->ActiveCollectables(live);
  for (const CollectableController* c : live) {
    const Vec3 p = c->transform().position();
    pickups.push_back({{"type", c->type},
                       {"x", engine::JsonFloat(p.x)},
                       {"y", engine::JsonFloat(p.y)},
                       {"ring", engine::JsonFloat(c->circle ? c->circle->fillAmount() : 0.0f)}});
  }
  o["pickups"] = std::move(pickups);
  const UIController& ui = *UIController::instance;
  o["healthBar"] = engine::JsonFloat(ui.innerBar ? ui.innerBar->fillAmount() : 0.0f);
  nlohmann::ordered_json panels = nlohmann::ordered_json::array();
  auto shown = [&panels](const char* name, const engine::GameObject* object) {
    if (object && object->activeInHierarchy()) panels.push_back(name);
  };
  shown("gameOver", ui.gameOverPanel ? &ui.gameOverPanel->gameObject() : nullptr);
  shown("headstartOffer", ui.headstartOfferPanel ? &ui.headstartOfferPanel->gameObject() : nullptr);
  shown("help", ui.helpPanel ? &ui.helpPanel->gameObject() : nullptr);
  shown("powerupTutorial", TutorialController::instance->powerupTutorial);
  shown("firstLoading", ui.firstLoadingPanel);
  shown("themeLoading", ui.themeLoadingPanel);
  o["panels"] = std::move(panels);
}
