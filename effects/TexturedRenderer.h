#pragma once
#include "engine/scene/Component.h"
#include "engine/base/Math.h"

// The render-free model of a renderer whose material scrolls its main texture: the offset
// is what a renderer applies to the texture coordinates.
class TexturedRenderer : public engine::ComponentT<TexturedRenderer> {
public:
  TexturedRenderer() = default;
  TexturedRenderer(const TexturedRenderer& other) = default;

  engine::Vec2 mainTextureOffset{0.0f};
};
