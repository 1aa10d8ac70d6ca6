#pragma once
#include "engine/scene/Component.h"

namespace engine {
class Collider2D;
class GameObject;
class Image;
}  // namespace engine
class ParticleEffect;

// A pickup on the board (0 power-up, 1 extra ball): it grows in, counts down on its ring for
// a few seconds and shrinks away, unless a ball collects it first.
class CollectableController : public engine::ComponentT<CollectableController> {
public:
  CollectableController() = default;
  // Copies take the settings; the parts are looked up again on the copy.
  CollectableController(const CollectableController& other)
      : ComponentT(other), type(other.type), isAvailable(other.isAvailable), poolIndex(other.poolIndex) {}

  int type = 0;
  bool isAvailable = true;
  int poolIndex = 0;
  engine::Image* circle = nullptr;            // child "Self/Circle"
  engine::GameObject* self = nullptr;         // child "Self"
  ParticleEffect* destroyParticles = nullptr; // child "DestroyParticles"

  void Awake() override;
  void Init();
  void Show(float duration);
  void Hide();
  void OnPicked();
  void UpdateCircleFillAmount(float f);
  // Whether a ball touching it now would collect it.
  bool isCollectable() const;

private:
  void LookUpParts();

  engine::Collider2D* _col = nullptr;
};
