#pragma once
#include "engine/scene/Component.h"
#include "engine/base/Math.h"

class TexturedRenderer;

// Scrolls the aim line's texture; the game sets the speed from the shot power.
class AimLineController : public engine::ComponentT<AimLineController> {
public:
  float textureTileSpeed = 0.1f;
  TexturedRenderer* lineMat = nullptr;
  engine::Vec2 currentOffset{0.0f};

  void Start() override;
  void Update() override { TileTexture(); }
  void TileTexture();
};
