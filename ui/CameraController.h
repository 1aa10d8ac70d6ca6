#pragma once
#include "engine/scene/Component.h"

namespace engine {
class Camera;
}

// Sizes the camera once so the board always fits the screen's width.
class CameraController : public engine::ComponentT<CameraController> {
public:
  float sizeMultiplier = 5.75f;
  float sizeMax = 1.0f;
  engine::Camera* cam = nullptr;

  void Start() override;
  // The orthographic size for a screen of this aspect (width / height).
  static float SizeFor(float aspect, float sizeMultiplier, float sizeMax);
};
