// Fruits: fifteen fruit with their skins, stems and crowns, on a gingham cloth in a wooden tray.
#include <algorithm>
#include <cmath>

#include "render/BallArt.h"
#include "render/themes/Paint.h"
#include "render/themes/ThemeArt.h"

using engine::Color;
using engine::Vec3;
using namespace paint;

namespace {

uint32_t PaintBall(const ThemeLook& look, int type, const Vec3& d) {
  const Rgb base = FromColor(look.balls[size_t(std::clamp(type, 0, BallArt::kTypes - 1))]);
  const Rgb accent = FromColor(look.accents[size_t(std::clamp(type, 0, BallArt::kTypes - 1))]);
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

void PaintBoard(const BoardCanvas& c) {
  const auto& [g, look, v, board, u, rail] = c;
  // A wooden tray with a gingham cloth.
  g.FillRect({board.x - rail, board.y - rail, board.w + 2 * rail, board.h + 2 * rail}, look.wall);
  for (float y = board.y - rail; y < board.y + board.h + rail; y += 0.22f * u)
    g.DrawLine({board.x - rail, y}, {board.x + board.w + rail, y + 0.05f * u}, 2.0f, Shade(look.wall, 0.85f));
  g.FillVerticalGradient(board, look.boardTop, look.boardBottom);
  const float check = 0.55f * u;
  for (float x = board.x; x < board.x + board.w; x += check * 2)
    g.FillRect({x, board.y, std::min(check, board.x + board.w - x), board.h}, look.line);
  for (float y = board.y; y < board.y + board.h; y += check * 2)
    g.FillRect({board.x, y, board.w, std::min(check, board.y + board.h - y)}, look.line);
  g.FillRect({board.x, board.y, board.w, 4.0f}, Color(0, 0, 0, 0.18f));
}

// The number on a dark badge at the lower right, so it reads on any skin; two digits a little
// smaller to fit it. Sized so a board ball's number is at least 12 CSS px on a 390-px-wide phone.
void DrawMark(const MarkCanvas& m) {
  const float r = m.radius;
  m.g.FillCircle(m.centre, r * 0.52f, Color(0.16f, 0.08f, 0.02f, 0.82f * m.alpha));
  const int px = int(r * (m.type >= 9 && m.type < BallArt::kRainbow ? 0.64f : 0.74f));
  m.text.DrawCentered(BallArt::Label(m.type), m.centre, px, Color::White().WithAlpha(m.alpha), engine::FontStyle::Bold);
}

}  // namespace

// C, A minor, F, G.
const ThemeArt themes::kFruits{
    .sphere = PaintBall,
    .board = PaintBoard,
    .mark = DrawMark,
    .markAt = {0.44f, 0.44f},
    .music = {{{{3, 7, 10}, {0, 3, 7}, {-4, 0, 3}, {-2, 2, 5}}}, 2.0f},
};
