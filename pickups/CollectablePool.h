#pragma once
#include <vector>

#include "engine/scene/Component.h"
#include "engine/scene/Routine.h"

namespace engine {
class GameObject;
class Transform;
}  // namespace engine
class CollectableController;

// Every pickup object, created up front per type and handed out and taken back during play.
class CollectablePool : public engine::ComponentT<CollectablePool> {
public:
  std::vector<engine::GameObject*> collectablePrefabs;  // scene; 0 power-up, 1 extra ball
  int maxObjectCount = 20;
  engine::Transform* collectablesParent = nullptr;      // scene
  std::vector<std::vector<CollectableController*>> collectables;

  bool initExecuted() const { return _initExecuted; }

  // Builds the copies once; later calls keep the copies already made.
  void Init();
  // None (logged) before Init or when every copy of the type is in use or in its hold.
  CollectableController* GetCollectable(int type);
  void DestroyCollectable(CollectableController* c);
  // Out of play at once, handed out again only 2 s later.
  void DestroyCollectableDelayed(CollectableController* c);
  void DestroyAllBalls();
  // The pickups in play (handed out and still active), in pool order.
  void ActiveCollectables(std::vector<CollectableController*>& out) const;

private:
  engine::Routine SetAvailableDelayed(CollectableController* c);

  bool _initExecuted = false;
};
