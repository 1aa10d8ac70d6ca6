#pragma once
#include "engine/scene/Component.h"
#include "engine/base/Math.h"

// A fixed trigger area of the board that pushes every ball inside it one way, each physics step.
class ForceAreaController : public engine::ComponentT<ForceAreaController> {
public:
  engine::Vec3 forceDirection{0.0f, 0.0f, 1.0f};
  float forcePower = 1.0f;

  // The push is fixed when the area starts; later changes of the two fields do not reach it.
  void Start() override;
  void OnTriggerStay2D(engine::Collider2D& other) override;
  const engine::Vec3& totalForce() const { return _totalForce; }

private:
  engine::Vec3 _totalForce{0.0f};
};
