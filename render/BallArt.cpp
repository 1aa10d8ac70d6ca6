#include "render/BallArt.h"

#include <algorithm>
#include <cmath>

#include "engine/platform/Graphics.h"

using engine::Color;
using engine::Vec3;

namespace {

constexpr float kTau = 6.2831853f;

struct Rgb {
  float r, g, b;
};

Rgb FromColor(const Color& c) { return {c.r, c.g, c.b}; }
Rgb Mix(Rgb a, Rgb b, float t) {
  t = std::clamp(t, 0.0f, 1.0f);
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}
Rgb Scale(Rgb a, float k) { return {a.r * k, a.g * k, a.b * k}; }
uint32_t Pack(Rgb c, float alpha = 1.0f) {
  auto ch = [](float v) { return uint32_t(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
  return (ch(alpha) << 24) | (ch(c.r) << 16) | (ch(c.g) << 8) | ch(c.b);
}

Rgb Hsv(float h, float s, float v) {
  h = h - std::floor(h);
  const float i = std::floor(h * 6.0f);
  const float f = h * 6.0f - i;
  const float p = v * (1 - s), q = v * (1 - f * s), t = v * (1 - (1 - f) * s);
  switch (int(i) % 6) {
    case 0: return {v, t, p};
    case 1: return {q, v, p};
    case 2: return {p, v, t};
    case 3: return {p, q, v};
    case 4: return {t, p, v};
    default: return {v, p, q};
  }
}

float Hash(int x, int y, int z) {
  uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u + uint32_t(z) * 2147483647u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return float((h ^ (h >> 16)) & 0xFFFFFF) / float(0xFFFFFF);
}

// Smooth value noise in 0..1.
float Noise(Vec3 p) {
  const int x0 = int(std::floor(p.x)), y0 = int(std::floor(p.y)), z0 = int(std::floor(p.z));
  const Vec3 f = p - Vec3(float(x0), float(y0), float(z0));
  const Vec3 u = f * f * (3.0f - 2.0f * f);
  float c[2][2][2];
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 2; ++j)
      for (int k = 0; k < 2; ++k) c[i][j][k] = Hash(x0 + i, y0 + j, z0 + k);
  auto lerp = [](float a, float b, float t) { return a + (b - a) * t; };
  const float x00 = lerp(c[0][0][0], c[1][0][0], u.x), x10 = lerp(c[0][1][0], c[1][1][0], u.x);
  const float x01 = lerp(c[0][0][1], c[1][0][1], u.x), x11 = lerp(c[0][1][1], c[1][1][1], u.x);
  return lerp(lerp(x00, x10, u.y), lerp(x01, x11, u.y), u.z);
}

float Fbm(Vec3 p) { return Noise(p) * 0.55f + Noise(p * 2.1f) * 0.3f + Noise(p * 4.3f) * 0.15f; }

// Angle in radians between d and a pole, through the dot product.
float Near(const Vec3& d, const Vec3& pole) { return std::acos(std::clamp(glm::dot(d, pole), -1.0f, 1.0f)); }

const Vec3 kFront(0.0f, 0.0f, -1.0f);

}  // namespace

BallArt::BallArt(const Looks& looks, engine::Fonts& text, int cubeSize)
    : _looks(looks), _text(text), _cubeSize(cubeSize) {}

BallArt::Mark BallArt::MarkOf(ThemeType theme) {
  switch (theme) {
    case ThemeType::Fruits: return Mark::Badge;
    case ThemeType::Billiards: return Mark::Spot;
    case ThemeType::Hockey: return Mark::None;
    default: return Mark::Centre;
  }
}

const char* BallArt::Label(int type) {
  static const char* kLabels[kTypes] = {"1", "2", "3", "4", "5", "6", "7", "8",
                                        "9", "10", "11", "12", "13", "14", "15", "\xE2\x98\x85"};
  return kLabels[std::clamp(type, 0, kTypes - 1)];
}

Color BallArt::ColorOf(ThemeType theme, int type) const {
  return _looks.Theme(theme).balls[size_t(std::clamp(type, 0, kTypes - 1))];
}

float BallArt::Glyph::Coverage(float u, float v) const {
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

const BallArt::Glyph& BallArt::GlyphFor(int type) {
  auto it = _glyphs.find(type);
  if (it != _glyphs.end()) return it->second;
  Glyph g;
  _text.RenderCoverage(Label(type), 96, engine::FontStyle::Bold, g.alpha, g.width, g.height);
  return _glyphs.emplace(type, std::move(g)).first->second;
}

uint32_t BallArt::PaintAbstract(int type, const Vec3& d) {
  const ThemeLook& look = _looks.Theme(ThemeType::Abstract);
  if (type == kRainbow) {
    const float h = std::atan2(d.x, d.z) / kTau + d.y * 0.35f;
    Rgb c = Hsv(h, 0.85f, 1.0f);
    if (Near(d, kFront) < 0.35f || Near(d, -kFront) < 0.35f) c = Mix(c, {1, 1, 1}, 0.7f);
    return Pack(c);
  }
  const Rgb top = FromColor(look.balls[size_t(type)]);
  const Rgb bottom = FromColor(look.accents[size_t(type)]);
  Rgb c = Mix(top, bottom, std::pow((1.0f - d.y) * 0.5f, 1.4f));
  // Bands whose count and twist differ per type, so the roll is visible and types differ
  // in pattern as well as colour.
  const int bands = 2 + type % 4;
  const float twist = float(type % 3) * 1.5f;
  const float s = std::sin(std::atan2(d.z, d.x) * float(bands) + d.y * twist * 3.0f);
  if (s > 0.55f) c = Mix(c, {1, 1, 1}, 0.22f + 0.1f * float(type % 2));
  if (type % 5 == 4 && Noise(d * 7.0f) > 0.72f) c = Mix(c, {1, 1, 1}, 0.6f);
  return Pack(c);
}

uint32_t BallArt::PaintFruit(int type, const Vec3& d) {
  const ThemeLook& look = _looks.Theme(ThemeType::Fruits);
  const Rgb base = FromColor(look.balls[size_t(std::clamp(type, 0, kTypes - 1))]);
  const Rgb accent = FromColor(look.accents[size_t(std::clamp(type, 0, kTypes - 1))]);
  const float pole = Near(d, kFront);  // 0 at the stem, seen from above
  const float n = Fbm(d * 5.0f);
  const float fine = Noise(d * 22.0f);
  const float lon = std::atan2(d.y, d.x);  // around the stem
  const Rgb stem{0.36f, 0.24f, 0.12f};
  Rgb c = base;
  switch (type) {
    case 0:  // cherry: glossy with a dimple and a stem
      c = Mix(base, Scale(base, 0.55f), n * 0.6f);
      if (pole < 0.22f) c = Mix(c, Scale(base, 0.45f), 1.0f - pole / 0.22f);
      if (pole < 0.08f) c = stem;
      break;
    case 1:  // grape: dusty bloom
      c = Mix(base, accent, std::max(0.0f, fine - 0.55f) * 1.6f + n * 0.15f);
      if (pole < 0.07f) c = stem;
      break;
    case 2:  // lime: pores and a nub
      c = Mix(base, accent, n * 0.5f);
      if (fine > 0.7f) c = Mix(c, {0.85f, 0.95f, 0.6f}, 0.35f);
      if (pole < 0.1f) c = Mix(c, Scale(accent, 0.7f), 0.8f);
      break;
    case 3:  // plum: bloom and a seam
      c = Mix(base, accent, std::max(0.0f, n - 0.45f) * 1.2f);
      if (std::fabs(d.x) < 0.03f) c = Scale(c, 0.7f);
      if (pole < 0.07f) c = stem;
      break;
    case 4:  // apricot: a blush on one side and a seam
      c = Mix(base, accent, std::clamp(d.x * 0.9f + n * 0.4f, 0.0f, 1.0f));
      if (std::fabs(d.y) < 0.025f && d.z < 0.0f) c = Scale(c, 0.8f);
      if (pole < 0.06f) c = stem;
      break;
    case 5:  // orange: dimpled peel and a navel
      c = Mix(base, accent, fine * 0.35f + n * 0.2f);
      if (pole < 0.12f) c = Mix(c, Scale(accent, 0.8f), 0.7f);
      break;
    case 6:  // apple: red with yellow streaks, a stem in its dimple
      c = Mix(base, accent, std::pow(Noise(Vec3(lon * 4.0f, d.z * 2.0f, 0.5f)), 3.0f) * 0.8f + (d.y < -0.5f ? 0.3f : 0.0f));
      if (pole < 0.25f) c = Mix(c, Scale(c, 0.6f), 1.0f - pole / 0.25f);
      if (pole < 0.06f || (std::fabs(d.x) < 0.025f && d.y > 0.0f && pole < 0.28f)) c = stem;
      break;
    case 7:  // pear: speckled
      c = Mix(base, {0.75f, 0.8f, 0.2f}, n * 0.5f);
      if (fine > 0.78f) c = Mix(c, accent, 0.7f);
      if (pole < 0.07f) c = stem;
      break;
    case 8:  // peach: blush and crease
      c = Mix(base, accent, std::clamp(0.5f + d.x * 0.6f + n * 0.3f - 0.3f, 0.0f, 1.0f));
      if (std::fabs(d.y) < 0.04f && d.z < 0.2f) c = Scale(c, 0.82f);
      break;
    case 9:  // pomegranate: a crown
      c = Mix(base, Scale(base, 1.4f), n * 0.5f);
      if (pole < 0.3f) {
        const float star = std::cos(lon * 6.0f);
        if (pole < 0.18f + star * 0.08f) c = Mix(Scale(base, 0.55f), accent, pole < 0.1f ? 0.0f : 0.3f);
      }
      break;
    case 10:  // mango: green to yellow to red
      c = d.x < 0.0f ? Mix(base, {0.45f, 0.7f, 0.2f}, -d.x) : Mix(base, accent, d.x);
      c = Mix(c, Scale(c, 0.85f), n * 0.4f);
      break;
    case 11:  // coconut: hairy husk with three eyes
      c = Mix(base, accent, Noise(Vec3(lon * 14.0f, d.z * 30.0f, 0.0f)) * 0.7f + fine * 0.2f);
      for (int i = 0; i < 3; ++i) {
        const float a = float(i) * kTau / 3.0f + 0.5f;
        const Vec3 eye = glm::normalize(Vec3(std::cos(a) * 0.22f, std::sin(a) * 0.22f, -1.0f));
        if (Near(d, eye) < 0.075f) c = {0.16f, 0.1f, 0.06f};
      }
      break;
    case 12: {  // pineapple: diamond scales with a leafy top
      const float a = std::atan2(d.x, d.z) * 4.0f / kTau * 3.0f;
      const float b = d.y * 4.5f;
      const float u = a + b, v = a - b;
      const float du = std::fabs(u - std::round(u)), dv = std::fabs(v - std::round(v));
      c = Mix(base, Scale(base, 0.7f), (1.0f - std::min(du, dv) * 2.0f) * 0.5f);
      if (std::min(du, dv) < 0.06f) c = Scale(base, 0.5f);
      if (du > 0.35f && dv > 0.35f) c = Mix(c, {0.45f, 0.3f, 0.1f}, 0.6f);
      if (pole < 0.38f && std::cos(lon * 7.0f) > 1.0f - (0.38f - pole) * 4.0f) c = accent;
      break;
    }
    case 13: {  // melon: a pale net over the rind
      c = Mix(base, Scale(base, 0.8f), n * 0.5f);
      const float net = std::fabs(Noise(d * 9.0f) - 0.5f);
      if (net < 0.05f) c = Mix(c, accent, 0.85f);
      break;
    }
    case 14: {  // watermelon: dark wavy stripes from the stem
      const float wave = std::sin(lon * 8.0f + std::sin(pole * 9.0f) * 0.9f + n * 2.0f);
      c = wave > 0.1f ? Mix(base, Scale(base, 0.6f), 0.5f) : Mix(base, accent, 0.6f + n * 0.2f);
      if (pole < 0.06f) c = stem;
      break;
    }
    default: {  // the rainbow fruit
      c = Hsv(lon / kTau + pole * 0.4f, 0.8f, 1.0f);
      if (pole < 0.12f) c = {0.35f, 0.7f, 0.25f};
      break;
    }
  }
  return Pack(c);
}

uint32_t BallArt::PaintBilliard(int type, const Vec3& d) {
  const ThemeLook& look = _looks.Theme(ThemeType::Billiards);
  const Rgb white = FromColor(look.accents[size_t(std::clamp(type, 0, kTypes - 1))]);
  if (type == kRainbow) {
    // The cue ball, wearing a rainbow band.
    Rgb c = white;
    if (std::fabs(d.y) < 0.28f) c = Hsv(std::atan2(d.x, d.z) / kTau, 0.8f, 1.0f);
    if (Near(d, kFront) < 0.12f || Near(d, -kFront) < 0.12f) c = {0.85f, 0.15f, 0.2f};
    return Pack(c);
  }
  const Rgb colour = FromColor(look.balls[size_t(type)]);
  const bool stripe = type >= 8;
  Rgb c = stripe ? (std::fabs(d.y) < 0.5f ? colour : white) : colour;
  // White spots on four sides show the roll; the number itself is drawn upright over the
  // ball, so it never turns out of view.
  const std::array<Vec3, 4> spots{{kFront, -kFront, {1, 0, 0}, {-1, 0, 0}}};
  for (const Vec3& pole : spots) {
    const float a = Near(d, pole);
    if (a < 0.22f) c = Mix(c, white, std::clamp((0.22f - a) * 40.0f, 0.0f, 1.0f));
  }
  return Pack(c);
}

uint32_t BallArt::Paint(ThemeType theme, int type, const Vec3& d) {
  type = std::clamp(type, 0, kTypes - 1);
  switch (theme) {
    case ThemeType::Fruits: return PaintFruit(type, d);
    case ThemeType::Billiards: return PaintBilliard(type, d);
    default: return PaintAbstract(type, d);
  }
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

const std::vector<uint32_t>& BallArt::Puck(int type, int size) {
  type = std::clamp(type, 0, kTypes - 1);
  size = std::max(4, size);
  auto key = std::make_pair(type, size);
  if (auto it = _pucks.find(key); it != _pucks.end()) return it->second;
  const ThemeLook& look = _looks.Theme(ThemeType::Hockey);
  const Rgb rim = FromColor(look.balls[size_t(type)]);
  const Rgb rubber = FromColor(look.accents[size_t(type)]);
  const Glyph& g = GlyphFor(type);
  std::vector<uint32_t> px(size_t(size) * size_t(size), 0);
  const float half = float(size) * 0.5f;
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      const float u = (float(x) + 0.5f - half) / half, v = (float(y) + 0.5f - half) / half;
      const float r = std::sqrt(u * u + v * v);
      const float cover = std::clamp((1.0f - r) * half + 0.5f, 0.0f, 1.0f);
      if (cover <= 0.0f) continue;
      Rgb c = rubber;
      // A rim of the type's colour, a groove, and a raised face lit from the upper left.
      const Rgb rimColour = type == kRainbow ? Hsv(std::atan2(v, u) / kTau, 0.85f, 1.0f) : rim;
      if (r > 0.74f) c = Mix(rimColour, Scale(rimColour, 0.6f), (r - 0.74f) / 0.26f * 0.6f);
      else if (r > 0.68f) c = Scale(rubber, 0.6f);
      else c = Mix(Scale(rubber, 1.6f), rubber, std::clamp((u - v) * 0.5f + 0.5f, 0.0f, 1.0f));
      const float shine = std::max(0.0f, 1.0f - std::hypot(u + 0.35f, v + 0.45f) / 0.5f);
      c = Mix(c, {1, 1, 1}, shine * 0.18f);
      if (g.width > 0 && r < 0.62f) {
        const float gh = 0.95f, gw = gh * float(g.width) / float(g.height);
        const float ink = g.Coverage(0.5f + u / (gw * 1.0f), 0.5f + v / gh);
        c = Mix(c, type == kRainbow ? Rgb{1.0f, 0.85f, 0.2f} : Mix(rim, {1, 1, 1}, 0.35f), ink);
      }
      px[size_t(y * size + x)] = Pack(c, cover);
    }
  return _pucks.emplace(key, std::move(px)).first->second;
}
