#pragma once
#include <array>

#include "engine/base/Math.h"
#include "effects/TexturedRenderer.h"

// A two-point line in world space with a scrolling texture (the aim line).
class LineRenderer : public engine::ComponentT<LineRenderer, TexturedRenderer> {
public:
  std::array<engine::Vec3, 2> positions{};
  float width = 0.1f;

  void SetPositions(const engine::Vec3& from, const engine::Vec3& to) { positions = {from, to}; }
  float Length() const { return glm::length(positions[1] - positions[0]); }
};
