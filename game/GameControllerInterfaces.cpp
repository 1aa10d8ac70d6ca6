#include "board/BallController.h"
#include "board/BallPool.h"
#include "engine/GameObject.h"
#include "game/GameController.h"
#include "game/GameSaveManager.h"
#include "powerups/CollectableController.h"

void GameController::OnPickupTouched(engine::GameObject& pickup) {
  if (auto* p = pickup.GetComponent<CollectableController>()) p->OnPicked();
}

void GameController::ClearSavedSession() { GameSaveManager::instance->ClearSave(); }

ThemeType GameController::PoolTheme() const { return ballPool ? ballPool->theme : ThemeType::Abstract; }

const engine::Transform* GameController::FirstBoardBall() const {
  return activeBalls.empty() ? nullptr : &activeBalls.front()->transform();
}
