// Abstract: banded glossy spheres on a deep field of faint dots between glowing walls.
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
  if (type == BallArt::kRainbow) {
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

void PaintBoard(const BoardCanvas& c) {
  const auto& [g, look, v, board, u, rail] = c;
  // A deep field with a grid of faint dots and glowing walls.
  g.FillVerticalGradient(board, look.boardTop, look.boardBottom);
  for (float x = 0.5f; x < v.boardMax.x - v.boardMin.x; x += 1.0f)
    for (float y = 0.5f; y < v.boardMax.y - v.boardMin.y; y += 1.0f)
      g.FillCircle(v.ToScreen({v.boardMin.x + x, v.boardMin.y + y}), 0.045f * u, look.line);
  for (int i = 4; i >= 1; --i) {
    const float glow = float(i) * 0.05f * u;
    const Color tint = look.wall.WithAlpha(0.12f);
    g.FillRect({board.x - glow, board.y - glow, board.w + 2 * glow, glow}, tint);
    g.FillRect({board.x - glow, board.y + board.h, board.w + 2 * glow, glow}, tint);
    g.FillRect({board.x - glow, board.y, glow, board.h}, tint);
    g.FillRect({board.x + board.w, board.y, glow, board.h}, tint);
  }
  g.FillRect({board.x - 3, board.y - 3, board.w + 6, 3}, look.wall);
  g.FillRect({board.x - 3, board.y + board.h, board.w + 6, 3}, look.wall);
  g.FillRect({board.x - 3, board.y, 3, board.h}, look.wall);
  g.FillRect({board.x + board.w, board.y, 3, board.h}, look.wall);
}

// The number alone at the centre, outlined so it reads over any band.
void DrawMark(const MarkCanvas& m) {
  const int px = int(m.radius * (m.type >= 9 && m.type < BallArt::kRainbow ? 0.8f : 0.95f));
  m.text.DrawCentered(BallArt::Label(m.type), m.centre, px, Color::White().WithAlpha(m.alpha), engine::FontStyle::Bold,
                      std::max(1, px / 14), Color(0, 0, 0, 0.55f * m.alpha));
}

}  // namespace

// A minor, F, C, G.
const ThemeArt themes::kAbstract{
    .sphere = PaintBall,
    .board = PaintBoard,
    .mark = DrawMark,
    .music = {{{{0, 3, 7}, {-4, 0, 3}, {-9, -5, -2}, {-2, 2, 5}}}, 2.4f},
};
