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

namespace engine {
class Fonts;
}

// The pictures of every ball type in every theme, made by code: the surface of each sphere
// (a cube map, painted once per theme when first needed) and the flat pucks of the Hockey
// theme. Types 0-14 are the ordinary balls, 15 the rainbow ball. Every type also carries a
// number or mark, so players who cannot tell the colours apart still tell the types apart.
class BallArt {
public:
  static constexpr int kTypes = 16;
  static constexpr int kRainbow = 15;

  BallArt(const Looks& looks, engine::Fonts& text, int cubeSize = 64);

  // Hockey pucks are flat and do not roll.
  static bool IsFlat(ThemeType theme) { return ThemeOf(theme).flatBalls; }
  // How a type's upright mark is drawn over the rolling surface: the number alone at the
  // centre, on a dark badge at the lower right (fruit, whose skin is busy), on a white spot
  // at the centre (billiard balls: their painted spots roll out of view, this one never does),
  // or none (pucks carry theirs in their face).
  enum class Mark { None, Centre, Badge, Spot };
  static Mark MarkOf(ThemeType theme);
  // "1".."15" for ordinary types, a star for the rainbow ball.
  static const char* Label(int type);

  const engine::CubeMap& Sphere(ThemeType theme, int type);
  // A puck seen from above, size x size ARGB, cached per size.
  const std::vector<uint32_t>& Puck(int type, int size);
  // The main colour of a type (particles, trails, ghost).
  engine::Color ColorOf(ThemeType theme, int type) const;

  // The surface colour of a type at a direction of the sphere's own frame (for tests).
  uint32_t Paint(ThemeType theme, int type, const engine::Vec3& direction);

private:
  struct Glyph {
    std::vector<uint8_t> alpha;
    int width = 0;
    int height = 0;
    float Coverage(float u, float v) const;  // u, v in 0..1, v down
  };
  const Glyph& GlyphFor(int type);
  uint32_t PaintAbstract(int type, const engine::Vec3& d);
  uint32_t PaintFruit(int type, const engine::Vec3& d);
  uint32_t PaintBilliard(int type, const engine::Vec3& d);

  const Looks& _looks;
  engine::Fonts& _text;
  int _cubeSize;
  std::array<std::array<std::unique_ptr<engine::CubeMap>, kTypes>, kThemeCount> _spheres;
  std::map<int, Glyph> _glyphs;
  std::map<std::pair<int, int>, std::vector<uint32_t>> _pucks;
};
