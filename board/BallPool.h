#pragma once
#include <vector>

#include "engine/scene/Component.h"
#include "engine/scene/Routine.h"
#include "core/GameTypes.h"

namespace engine {
class GameObject;
class Transform;
}  // namespace engine
class BallController;

// Owns every ball object: for each ball type of the active theme, maxObjectCount copies of
// its template, made up front. Play only hands copies out and takes them back.
class BallPool : public engine::ComponentT<BallPool> {
public:
  // scene: one template set per theme, by ThemeType value (kThemes); a theme without a set
  // of its own plays with the first one
  std::vector<std::vector<engine::GameObject*>> themePrefabs;
  const std::vector<engine::GameObject*>* activePrefabs = nullptr;
  int maxObjectCount = 20;
  engine::Transform* ballsParent = nullptr;                // scene
  std::vector<std::vector<BallController*>> balls;
  float ballMovingThreshold = 0.1f;
  ThemeType theme = ThemeType::None;
  std::vector<engine::GameObject*> themeBoards;            // scene: one per theme, by ThemeType value
  int rainbowBallType = 15;

  bool initExecuted() const { return _initExecuted; }
  // The number of ball types of the active set (0 before Init).
  int typeCount() const { return activePrefabs ? int(activePrefabs->size()) : 0; }

  void Init();
  // None (logged) before Init, for a type outside the set, or when every copy is taken.
  BallController* GetBall(int poolIndex);
  // How many copies of that type GetBall could still hand out (0 for a type outside the set).
  int AvailableCount(int poolIndex) const;
  void DestroyBall(BallController* b);
  void DestroyBallDelayed(BallController* b);
  void DestroyAllBalls();
  bool IsBallsMoving() const;
  void Reset();

private:
  engine::Routine SetAvailableDelayed(BallController* b, int generation);

  bool _initExecuted = false;
  // Bumped by Reset, so a delayed release of a destroyed copy does nothing.
  int _generation = 0;
  std::vector<engine::GameObject*> _containers;
};
