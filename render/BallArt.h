#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/raster/SphereRasterizer.h"
#include "core/GameTypes.h"
#include "render/Looks.h"
#include "render/themes/ThemeArt.h"

namespace engine {
class Fonts;
}

// The pictures of every ball type in every theme, by the theme's painters (kThemeArt): the
// surface of each round ball (a cube map, painted once per theme when first needed) and the
// picture of each flat one, cached per size. Types 0-14 are the ordinary balls, 15 the
// rainbow ball. Every type also carries a number, so players who cannot tell the colours
// apart still tell the types apart.
class BallArt {
public:
  static constexpr int kTypes = 16;
  static constexpr int kRainbow = 15;

  BallArt(const Looks& looks, engine::Fonts& text, int cubeSize = 64);

  // Flat balls (pucks) do not roll.
  static bool IsFlat(ThemeType theme) { return ThemeOf(theme).flatBalls; }
  // "1".."15" for ordinary types, a star for the rainbow ball.
  static const char* Label(int type);

  const engine::CubeMap& Sphere(ThemeType theme, int type);
  // A flat ball seen from above, size x size ARGB, cached per size.
  const std::vector<uint32_t>& Puck(ThemeType theme, int type, int size);
  // The main colour of a type (particles, trails, ghost).
  engine::Color ColorOf(ThemeType theme, int type) const;

  // The surface colour of a type at a direction of the sphere's own frame (for tests).
  uint32_t Paint(ThemeType theme, int type, const engine::Vec3& direction);

private:
  const LabelGlyph& GlyphFor(int type);

  const Looks& _looks;
  engine::Fonts& _text;
  int _cubeSize;
  std::array<std::array<std::unique_ptr<engine::CubeMap>, kTypes>, kThemeCount> _spheres;
  std::map<int, LabelGlyph> _glyphs;
  std::array<std::map<std::pair<int, int>, std::vector<uint32_t>>, kThemeCount> _pucks;
};
