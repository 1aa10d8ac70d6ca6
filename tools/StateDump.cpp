#include "tools/StateDump.h"

#include <string>
#include <vector>

#include "board/BallController.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/scene/Engine.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/Image.h"
#include "engine/base/Json.h"
#include "engine/scene/Transform.h"
#include "game/GameController.h"
#include "pickups/CollectableController.h"
#include "pickups/CollectablePool.h"
#include "ui/TutorialController.h"
#include "ui/UIController.h"

using engine::Vec2;
using engine::Vec3;
using nlohmann::ordered_json;

namespace StateDump {

ordered_json DescribeState(const GameController& game) {
  ordered_json o = ordered_json::object();
  o["state"] = std::string(GameStateName(game.state));
  o["score"] = game.currentScore;
  o["bestScore"] = game.bestScore();
  o["charge"] = engine::JsonFloat(game.currentHealth);
  o["ballCount"] = game.currentBallCount;
  o["bankedBalls"] = game.bankedBalls();
  ordered_json queue = ordered_json::array();
  for (const BallController* b : game.shootableBalls) queue.push_back(b->ballType);
  o["queue"] = std::move(queue);
  ordered_json board = ordered_json::array();
  for (const BallController* b : game.activeBalls) {
    const Vec3 p = b->gameObject().transform().position();
    const Vec2 v = b->velocity();
    board.push_back({{"type", b->ballType},
                     {"x", engine::JsonFloat(p.x)},
                     {"y", engine::JsonFloat(p.y)},
                     {"vx", engine::JsonFloat(v.x)},
                     {"vy", engine::JsonFloat(v.y)}});
  }
  o["board"] = std::move(board);
  for (const PowerupInfo& p : kPowerups) o[std::string(p.dumpKey)] = game.PowerupCount(p.type);
  o["theme"] = std::string(ThemeName(game.activeTheme()));
  o["currentHighestMerge"] = game.currentHighestMerge;
  o["highestMerge"] = game.highestMerge();
  DescribePowerups(game, o);
  return o;
}

void DescribePowerups(const GameController& game, ordered_json& o) {
  ordered_json pickups = ordered_json::array();
  std::vector<CollectableController*> live;
  game.powerupPool->ActiveCollectables(live);
  for (const CollectableController* c : live) {
    const Vec3 p = c->transform().position();
    pickups.push_back({{"type", c->type},
                       {"x", engine::JsonFloat(p.x)},
                       {"y", engine::JsonFloat(p.y)},
                       {"ring", engine::JsonFloat(c->circle ? c->circle->fillAmount() : 0.0f)}});
  }
  o["pickups"] = std::move(pickups);
  const UIController& ui = *UIController::instance;
  o["healthBar"] = engine::JsonFloat(ui.bar.innerBar ? ui.bar.innerBar->fillAmount() : 0.0f);
  ordered_json panels = ordered_json::array();
  auto shown = [&panels](const char* name, const engine::GameObject* object) {
    if (object && object->activeInHierarchy()) panels.push_back(name);
  };
  shown("gameOver", ui.gameOver.panel ? &ui.gameOver.panel->gameObject() : nullptr);
  shown("headstartOffer", ui.headstart.panel ? &ui.headstart.panel->gameObject() : nullptr);
  shown("help", ui.help.panel ? &ui.help.panel->gameObject() : nullptr);
  shown("powerupTutorial", TutorialController::instance->powerupTutorial);
  shown("firstLoading", ui.firstLoadingPanel);
  shown("themeLoading", ui.themeLoadingPanel);
  o["panels"] = std::move(panels);
  // Game time, and whether it is held behind the screen asking for the phone upright.
  o["gameTime"] = engine::JsonFloat(float(game.engine().time().timeAsDouble()));
  o["sideways"] = game.engine().sideways();
}

}  // namespace StateDump
