#pragma once
#include <string_view>

#include "engine/base/Color.h"
#include "engine/platform/Graphics.h"
#include "engine/base/Math.h"

namespace engine {
class Graphics;
class Fonts;
}  // namespace engine

// The interface's pictures, drawn by code from the sprite names the scene gives its images:
// bars, buttons with their icons, panels and pop-ups, rings, the tutorial hand, pickups.
// A name it does not know is drawn as a rounded panel in the image's colour.
class UiArt {
public:
  UiArt(engine::Graphics& graphics, engine::Fonts& text) : _g(graphics), _text(text) {}

  // Draws the sprite into box (logical pixels, y down), tinted by the image's colour;
  // `fill` (0..1) is how much of a filled bar or ring shows.
  void Draw(std::string_view sprite, const engine::FRect& box, engine::Color tint, float fill = 1.0f,
            bool radial = false, bool vertical = false);
  // Whether the name is one of the pictures drawn here.
  static bool Knows(std::string_view sprite);

private:
  void RoundedRect(const engine::FRect& box, float radius, engine::Color color);
  void Button(const engine::FRect& box, engine::Color face, engine::Color tint);
  void Icon(std::string_view sprite, engine::Vec2 c, float r, engine::Color tint);

  engine::Graphics& _g;
  engine::Fonts& _text;
};
