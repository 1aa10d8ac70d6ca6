/*
 * Turns colours, hues and points in space into the packed pixels and smooth patterns that surfaces
 * are painted with. A painter mixes or scales float colours freely and packs them last, as the
 * clamp to the displayable range happens there. The noise builds up in layers: a hash gives each
 * lattice corner a value, Noise blends eight corners, and Fbm sums three scales of that. No state
 * is kept, so the same input gives the same picture.
 */
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "engine/base/Color.h"
#include "engine/base/Math.h"

// Colour and noise helpers the themes' painters share.
namespace paint {

inline constexpr float kTau = 6.2831853f;
// The direction that faces the player on a ball at rest (the ball's own frame).
inline const engine::Vec3 kFront(0.0f, 0.0f, -1.0f);

struct Rgb {
  float r, g, b;
};

inline Rgb FromColor(const engine::Color& c) { return {c.r, c.g, c.b}; }
inline Rgb Mix(Rgb a, Rgb b, float t) {
  t = std::clamp(t, 0.0f, 1.0f);
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}
inline Rgb Scale(Rgb a, float k) { return {a.r * k, a.g * k, a.b * k}; }
inline uint32_t Pack(Rgb c, float alpha = 1.0f) {
  // Adding 0.5 rounds to the nearest step instead of down: 0.5 becomes 128, not 127.
  auto ch = [](float v) { return uint32_t(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
  return (ch(alpha) << 24) | (ch(c.r) << 16) | (ch(c.g) << 8) | ch(c.b);
}
inline engine::Color Shade(engine::Color c, float k) { return {c.r * k, c.g * k, c.b * k, c.a}; }

inline Rgb Hsv(float h, float s, float v) {
  h = h - std::floor(h);
  const float i = std::floor(h * 6.0f);
  const float f = h * 6.0f - i;
  const float p = v * (1 - s), q = v * (1 - f * s), t = v * (1 - (1 - f) * s);
  // A tiny negative hue can wrap to exactly 1, which makes i 6; the remainder brings it back to
  // red.
  switch (int(i) % 6) {
    case 0: return {v, t, p};
    case 1: return {q, v, p};
    case 2: return {p, v, t};
    case 3: return {p, q, v};
    case 4: return {t, p, v};
    default: return {v, p, q};
  }
}

inline float Hash(int x, int y, int z) {
  uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u + uint32_t(z) * 2147483647u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return float((h ^ (h >> 16)) & 0xFFFFFF) / float(0xFFFFFF);
}

// Smooth value noise in 0..1.
inline float Noise(engine::Vec3 p) {
  // Floor, not a plain cast, keeps cells even below zero: -0.25 lies in cell -1 at 0.75.
  const int x0 = int(std::floor(p.x)), y0 = int(std::floor(p.y)), z0 = int(std::floor(p.z));
  const engine::Vec3 f = p - engine::Vec3(float(x0), float(y0), float(z0));
  const engine::Vec3 u = f * f * (3.0f - 2.0f * f);
  float c[2][2][2];
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 2; ++j)
      for (int k = 0; k < 2; ++k) c[i][j][k] = Hash(x0 + i, y0 + j, z0 + k);
  auto lerp = [](float a, float b, float t) { return a + (b - a) * t; };
  const float x00 = lerp(c[0][0][0], c[1][0][0], u.x), x10 = lerp(c[0][1][0], c[1][1][0], u.x);
  const float x01 = lerp(c[0][0][1], c[1][0][1], u.x), x11 = lerp(c[0][1][1], c[1][1][1], u.x);
  return lerp(lerp(x00, x10, u.y), lerp(x01, x11, u.y), u.z);
}

// The weights sum to 1, so the result stays in 0..1.
inline float Fbm(engine::Vec3 p) { return Noise(p) * 0.55f + Noise(p * 2.1f) * 0.3f + Noise(p * 4.3f) * 0.15f; }

// Angle in radians between d and a pole, through the dot product.
inline float Near(const engine::Vec3& d, const engine::Vec3& pole) {
  // Both must be unit vectors; the clamp absorbs rounding past 1, where acos gives NaN.
  return std::acos(std::clamp(glm::dot(d, pole), -1.0f, 1.0f));
}

}  // namespace paint
