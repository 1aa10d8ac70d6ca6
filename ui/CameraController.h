#pragma once
#include "engine/scene/Component.h"

namespace engine {
class Camera;
}

// Sizes the camera once so the board always fits the screen's width.
class CameraController : public engine::ComponentT<CameraController> {
public:
  // The shape the scene's camera position is set for: a 9:16 phone.
  static constexpr float kReferenceAspect = 1080.0f / 1920.0f;

  float sizeMultiplier = 5.75f;
  float sizeMax = 1.0f;
  // On a screen taller than 9:16 the view's top edge stays where a 9:16 screen has it (the
  // extra height goes below the board, under the thumb) instead of the board staying centred.
  bool keepTop = false;
  engine::Camera* cam = nullptr;

  void Start() override;
  // The orthographic size for a screen of this aspect (width / height).
  static float SizeFor(float aspect, float sizeMultiplier, float sizeMax);
};
