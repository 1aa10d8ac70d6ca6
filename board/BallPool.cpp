#include "board/BallPool.h"

#include <string>

#include "board/BallController.h"
#include "board/BoardSession.h"
#include "engine/scene/Engine.h"
#include "engine/scene/GameObject.h"
#include "engine/base/Log.h"
#include "engine/scene/Transform.h"

void BallPool::Init() {
  theme = BoardSession::instance ? BoardSession::instance->activeTheme() : ThemeType::Abstract;
  themePrefabs.resize(size_t(kThemeCount));
  const size_t setIndex = IsTheme(int(theme)) && !themePrefabs[size_t(theme)].empty() ? size_t(theme) : 0;
  activePrefabs = &themePrefabs[setIndex];
  const std::vector<engine::GameObject*>& set = *activePrefabs;
  if (!set.empty() && BoardSession::instance && BoardSession::instance->BallSpawnLocation()) {
    const auto* first = set.front()->GetComponent<BallController>();
    if (first && first->preDefinedZ != -1.0f) {
      engine::Transform& spawn = *BoardSession::instance->BallSpawnLocation();
      engine::Vec3 p = spawn.position();
      p.z = first->preDefinedZ;
      spawn.SetPosition(p);
    }
  }
  for (engine::GameObject* board : themeBoards)
    if (board) board->SetActive(false);
  const int t = int(theme);
  // A theme without a board of its own (none chosen yet) shows the first board.
  const int shown = t >= 0 && t < int(themeBoards.size()) ? t : 0;
  if (shown < int(themeBoards.size()) && themeBoards[size_t(shown)]) themeBoards[size_t(shown)]->SetActive(true);

  const bool flat = kThemes[setIndex].flatBalls;
  balls.clear();
  _containers.clear();
  engine::Engine& eng = engine();
  engine::GameObject* parent = ballsParent ? &ballsParent->gameObject() : nullptr;
  for (size_t i = 0; i < set.size(); ++i) {
    const engine::GameObject& prefab = *set[i];
    engine::GameObject& container = eng.CreateObject(prefab.name + "s", parent);
    _containers.push_back(&container);
    std::vector<BallController*> list;
    list.reserve(size_t(maxObjectCount));
    for (int k = 0; k < maxObjectCount; ++k) {
      engine::GameObject& copy = eng.Instantiate(prefab, &container);
      copy.name = prefab.name;
      auto* ball = copy.GetComponent<BallController>();
      if (!ball) {
        engine::Log::Error("BallPool: template \"" + prefab.name + "\" has no BallController; left out");
        eng.Destroy(copy);
        continue;
      }
      ball->poolIndex = int(i);
      ball->ballType = int(i);
      ball->isAvailable = true;
      ball->initParent = &container.transform();
      ball->isRainbow = int(i) == rainbowBallType;
      ball->shield = copy.Find("Shield");
      if (!ball->shield) ball->shield = &eng.CreateObject("Shield", &copy);
      ball->rotateWhileMoving = !flat;
      // One activation up front makes the copy's physics body, so handing it out later
      // allocates nothing.
      if (!copy.activeSelf()) {
        copy.SetActive(true);
        copy.SetActive(false);
      }
      list.push_back(ball);
    }
    balls.push_back(std::move(list));
  }
  _initExecuted = true;
}

BallController* BallPool::GetBall(int poolIndex) {
  if (!_initExecuted) {
    engine::Log::Error("Seems like pooling is not initialized yet.");
    return nullptr;
  }
  if (poolIndex < 0 || poolIndex >= int(balls.size())) {
    engine::Log::Error("No pool found at given index.");
    return nullptr;
  }
  for (BallController* b : balls[size_t(poolIndex)]) {
    if (!b->isAvailable || b->gameObject().activeSelf()) continue;
    b->isAvailable = false;
    b->gameObject().SetActive(true);
    return b;
  }
  engine::Log::Error("No avilable object left in pool. Please increase max object count.");
  return nullptr;
}

int BallPool::AvailableCount(int poolIndex) const {
  if (poolIndex < 0 || poolIndex >= int(balls.size())) return 0;
  int n = 0;
  for (const BallController* b : balls[size_t(poolIndex)])
    if (b->isAvailable && !b->gameObject().activeSelf()) ++n;
  return n;
}

void BallPool::DestroyBall(BallController* b) {
  if (!b) return;
  b->gameObject().SetActive(false);
  b->isAvailable = true;
}

void BallPool::DestroyBallDelayed(BallController* b) {
  if (!b) return;
  b->gameObject().SetActive(false);
  StartRoutine(SetAvailableDelayed(b, _generation));
}

engine::Routine BallPool::SetAvailableDelayed(BallController* b, int generation) {
  co_await engine::WaitForSeconds{2.0f};
  if (generation == _generation) b->isAvailable = true;
}

void BallPool::DestroyAllBalls() {
  for (auto& list : balls)
    for (BallController* b : list) DestroyBall(b);
}

bool BallPool::IsBallsMoving() const {
  for (const auto& list : balls)
    for (const BallController* b : list) {
      if (!b->gameObject().activeInHierarchy()) continue;
      const engine::Vec2 v = b->velocity();
      if (v.x * v.x + v.y * v.y > ballMovingThreshold) return true;
    }
  return false;
}

void BallPool::Reset() {
  engine::Engine& eng = engine();
  for (auto& list : balls)
    for (BallController* b : list) {
      // Out of play at once: the objects are only swept at the end of the frame.
      b->gameObject().SetActive(false);
      eng.Destroy(b->gameObject());
    }
  for (engine::GameObject* container : _containers) eng.Destroy(*container);
  balls.clear();
  _containers.clear();
  ++_generation;
  Init();
}
