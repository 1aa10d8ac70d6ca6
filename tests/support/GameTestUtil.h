#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "board/BallController.h"
#include "board/BallPool.h"
#include "engine/ui/Canvas.h"
#include "engine/scene/Engine.h"
#include "engine/scene/GameObject.h"
#include "engine/storage/Settings.h"
#include "engine/ui/RectTransform.h"
#include "engine/scene/Transform.h"
#include "game/GameController.h"
#include "ui/UIController.h"
#include "tests/support/TestGame.h"

namespace gametest {

// A game whose ad network has a rewarded video ready at once, so the game-over panel offers a
// continue.
inline testsupport::TestGameOptions WithVideo() {
  testsupport::TestGameOptions o;
  o.beforeBuild = [](engine::Engine& e) {
    for (const char* key : {"ads.rewardedId", "ads.interstitialId", "ads.bannerId"}) e.settings().Set(key, "unit-1");
    e.settings().Set("ads.latency", "0");
    e.settings().Set("ads.fill", "1");
  };
  return o;
}

inline engine::Vec2 Pos(const BallController* b) { return engine::Vec2(b->gameObject().transform().position()); }

inline std::vector<int> Types(const std::vector<BallController*>& balls) {
  std::vector<int> types;
  for (const BallController* b : balls) types.push_back(b->ballType);
  return types;
}

inline size_t CountExact(const engine::Log::Capture& log, const std::string& text) {
  const auto texts = log.Texts();
  return size_t(std::count(texts.begin(), texts.end(), text));
}

inline size_t CountEvent(const testsupport::TestGame& g, const std::string& name) {
  const auto events = g.Events();
  return size_t(std::count(events.begin(), events.end(), name));
}

// A press and release where the interface's widget of that name is drawn, as a finger would
// tap it.
inline void TapWhereShown(testsupport::TestGame& g, const char* name) {
  engine::GameObject* o = UIController::instance->gameObject().FindInChildren(name);
  ASSERT_NE(o, nullptr) << name;
  const engine::Canvas& canvas = *UIController::instance->gameObject().GetComponent<engine::Canvas>();
  const engine::Vec2 at = canvas.CanvasToScreen(engine::RectTransform::WorldRectOf(*o).center());
  g.Press(at);
  g.Frames(1);
  g.Release(at);
  g.Frames(2);
}

// Empties the launcher queue, returning its balls to the pool.
inline void ClearQueue(GameController& gc) {
  for (BallController* b : gc.shootableBalls) gc.ballPool->DestroyBall(b);
  gc.shootableBalls.clear();
  gc.activeBall = nullptr;
}

}  // namespace gametest
