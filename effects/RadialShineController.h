#pragma once
#include "engine/scene/Component.h"

// A shine that turns steadily and pulses its scale.
class RadialShineController : public engine::ComponentT<RadialShineController> {
public:
  float rotateSpeed = 30.0f;  // degrees per second
  float scaleDelay = 0.5f;    // seconds before the pulse starts

  void Start() override;
  void Update() override;
};
