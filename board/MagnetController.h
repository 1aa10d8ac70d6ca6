#pragma once
#include "engine/scene/Component.h"

class BallController;

// The magnet area of a ball: a child trigger that is active while the ball is a magnet and
// pulls the other balls of the owner's type towards it, so that they meet and merge.
class MagnetController : public engine::ComponentT<MagnetController> {
public:
  MagnetController() = default;
  MagnetController(const MagnetController& other) : ComponentT(other) {}

  BallController* owner = nullptr;

  // Keeps the area and its picture upright while the ball under it rolls.
  void Update() override;
  void OnTriggerStay2D(engine::Collider2D& other) override;
};
