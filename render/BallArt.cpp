#include "render/BallArt.h"

#include <algorithm>
#include <cmath>

#include "engine/platform/Graphics.h"

using engine::Color;
using engine::Vec3;

BallArt::BallArt(const Looks& looks, engine::Fonts& text, int cubeSize)
    : _looks(looks), _text(text), _cubeSize(cubeSize) {}

const char* BallArt::Label(int type) {
  static const char* kLabels[kTypes] = {"1", "2", "3", "4", "5", "6", "7", "8",
                                        "9", "10", "11", "12", "13", "14", "15", "\xE2\x98\x85"};
  return kLabels[std::clamp(type, 0, kTypes - 1)];
}

Color BallArt::ColorOf(ThemeType theme, int type) const {
  return _looks.Theme(theme).balls[size_t(std::clamp(type, 0, kTypes - 1))];
}

float LabelGlyph::Coverage(float u, float v) const {
  if (width <= 0 || u < 0.0f || v < 0.0f || u >= 1.0f || v >= 1.0f) return 0.0f;
  const float x = u * float(width) - 0.5f, y = v * float(height) - 0.5f;
  const int x0 = std::clamp(int(std::floor(x)), 0, width - 1), y0 = std::clamp(int(std::floor(y)), 0, height - 1);
  const int x1 = std::min(x0 + 1, width - 1), y1 = std::min(y0 + 1, height - 1);
  const float fx = std::clamp(x - float(x0), 0.0f, 1.0f), fy = std::clamp(y - float(y0), 0.0f, 1.0f);
  auto at = [&](int xx, int yy) { return float(alpha[size_t(yy * width + xx)]) / 255.0f; };
  const float top = at(x0, y0) + (at(x1, y0) - at(x0, y0)) * fx;
  const float bottom = at(x0, y1) + (at(x1, y1) - at(x0, y1)) * fx;
  return top + (bottom - top) * fy;
}

const LabelGlyph& BallArt::GlyphFor(int type) {
  auto it = _glyphs.find(type);
  if (it != _glyphs.end()) return it->second;
  LabelGlyph g;
  _text.RenderCoverage(Label(type), 96, engine::FontStyle::Bold, g.alpha, g.width, g.height);
  return _glyphs.emplace(type, std::move(g)).first->second;
}

uint32_t BallArt::Paint(ThemeType theme, int type, const Vec3& d) {
  type = std::clamp(type, 0, kTypes - 1);
  // Flat balls have no surface of their own; asked anyway, they paint as the first theme's.
  if (!ArtOf(theme).sphere) theme = kThemes[0].type;
  return ArtOf(theme).sphere(_looks.Theme(theme), type, d);
}

const engine::CubeMap& BallArt::Sphere(ThemeType theme, int type) {
  const int t = std::clamp(int(theme), 0, kThemeCount - 1);
  type = std::clamp(type, 0, kTypes - 1);
  auto& slot = _spheres[size_t(t)][size_t(type)];
  if (!slot) {
    slot = std::make_unique<engine::CubeMap>(engine::CubeMap::Paint(
        _cubeSize, [&](const Vec3& d) { return Paint(ThemeType(t), type, d); }));
  }
  return *slot;
}

const std::vector<uint32_t>& BallArt::Puck(ThemeType theme, int type, int size) {
  const int t = std::clamp(int(theme), 0, kThemeCount - 1);
  type = std::clamp(type, 0, kTypes - 1);
  size = std::max(4, size);
  auto& pucks = _pucks[size_t(t)];
  auto key = std::make_pair(type, size);
  if (auto it = pucks.find(key); it != pucks.end()) return it->second;
  const ThemeArt& art = ArtOf(ThemeType(t));
  // Round balls asked for a flat picture get an empty one.
  std::vector<uint32_t> px = art.puck ? art.puck(_looks.Theme(ThemeType(t)), type, size, GlyphFor(type))
                                      : std::vector<uint32_t>(size_t(size) * size_t(size), 0);
  return pucks.emplace(key, std::move(px)).first->second;
}
