/*
 * Declares a component that keeps a running texture offset between frames.
 */
#pragma once
#include "engine/scene/Component.h"
#include "engine/base/Math.h"

class TexturedRenderer;

// Scrolls a rainbow texture diagonally.
class RainbowTileController : public engine::ComponentT<RainbowTileController> {
public:
  // Looked up in Start; while null, the offset still grows but is applied nowhere.
  TexturedRenderer* m = nullptr;
  float tileSpeed = 1.0f;
  engine::Vec2 currentTile{0.0f};

  void Start() override;
  void Update() override;
};
