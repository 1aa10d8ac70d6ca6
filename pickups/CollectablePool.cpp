/*
 * Lends out ready-made pickup copies, grouped by type, instead of creating and deleting them
 * during play. Init builds them inactive, and GetCollectable activates the first free one of a
 * type. Whether a copy is free is told by isAvailable and not by its active state, so a copy can
 * be hidden and still held back. The delayed return relies on this for two seconds, while
 * DestroyAllBalls frees everything at once for a new game.
 */
#include "pickups/CollectablePool.h"

#include <algorithm>
#include <string>

#include "engine/scene/Engine.h"
#include "engine/scene/GameObject.h"
#include "engine/base/Log.h"
#include "engine/scene/Transform.h"
#include "pickups/CollectableController.h"

using engine::Log;

void CollectablePool::Init() {
  // The copies are made once per scene; the start of every game returns them instead.
  if (_initExecuted) return;
  _initExecuted = true;
  collectables.clear();
  engine::GameObject* parent = collectablesParent ? &collectablesParent->gameObject() : nullptr;
  for (size_t i = 0; i < collectablePrefabs.size(); ++i) {
    std::vector<CollectableController*> copies;
    engine::GameObject* prefab = collectablePrefabs[i];
    if (!prefab || !prefab->GetComponent<CollectableController>()) {
      Log::Error("Collectable template " + std::to_string(i) + " has no pickup component; none of its type appear");
      // An empty list is stored even for a bad template, so that a list's index stays equal to its
      // type.
      collectables.push_back(std::move(copies));
      continue;
    }
    engine::GameObject& container = engine().CreateObject(prefab->name + "s", parent);
    // A negative count is taken as zero here, since the cast would turn it into a huge size.
    copies.reserve(size_t(std::max(maxObjectCount, 0)));
    for (int k = 0; k < maxObjectCount; ++k) {
      engine::GameObject& copy = engine().Instantiate(*prefab, &container);
      copy.name = prefab->name;
      copy.transform().SetLocalPosition(prefab->transform().localPosition());
      auto* c = copy.GetComponent<CollectableController>();
      c->poolIndex = int(i);
      c->type = int(i);
      c->isAvailable = true;
      copy.SetActive(false);
      copies.push_back(c);
    }
    container.transform().SetLocalScale(engine::Vec3(1.0f));
    collectables.push_back(std::move(copies));
  }
}

CollectableController* CollectablePool::GetCollectable(int type) {
  if (!_initExecuted) {
    Log::Error("Seems like pooling is not initialized yet.");
    return nullptr;
  }
  if (type < 0 || type >= int(collectables.size())) {
    Log::Error("No collectable of type " + std::to_string(type) + " in the pool");
    return nullptr;
  }
  // Each type has its own copies, so one type can run out and give null while another still has
  // spares.
  for (CollectableController* c : collectables[size_t(type)]) {
    if (!c->isAvailable) continue;
    c->isAvailable = false;
    c->gameObject().SetActive(true);
    return c;
  }
  Log::Error("No avilable object left in pool. Please increase max object count.");
  return nullptr;
}

void CollectablePool::DestroyCollectable(CollectableController* c) {
  if (!c) return;
  c->gameObject().SetActive(false);
  c->isAvailable = true;
}

void CollectablePool::DestroyCollectableDelayed(CollectableController* c) {
  if (!c) return;
  c->gameObject().SetActive(false);
  StartRoutine(SetAvailableDelayed(c));
}

engine::Routine CollectablePool::SetAvailableDelayed(CollectableController* c) {
  co_await engine::WaitForSeconds{2.0f};
  c->isAvailable = true;
}

void CollectablePool::DestroyAllBalls() {
  // A pending hold would otherwise free a copy handed out again in the new game.
  StopAllRoutines();
  for (auto& list : collectables)
    for (CollectableController* c : list) DestroyCollectable(c);
}

// Both tests are needed: a copy in its two-second hold is unavailable but already inactive, and it
// does not count as being on the board.
void CollectablePool::ActiveCollectables(std::vector<CollectableController*>& out) const {
  out.clear();
  for (const auto& list : collectables)
    for (CollectableController* c : list)
      if (!c->isAvailable && c->gameObject().activeSelf()) out.push_back(c);
}
