// Billiards: solid and striped balls with white spots, on lamp-lit felt between wooden rails.
#include <algorithm>
#include <array>
#include <cmath>

#include "render/BallArt.h"
#include "render/themes/Paint.h"
#include "render/themes/ThemeArt.h"

using engine::Color;
using engine::Vec2;
using engine::Vec3;
using namespace paint;

namespace {

uint32_t PaintBall(const ThemeLook& look, int type, const Vec3& d) {
  const Rgb white = FromColor(look.accents[size_t(std::clamp(type, 0, BallArt::kTypes - 1))]);
  if (type == BallArt::kRainbow) {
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

void PaintBoard(const BoardCanvas& c) {
  const auto& [g, look, v, board, u, rail] = c;
  // Wooden rails, green cushions, a lamp-lit felt and the diamonds.
  g.FillRect({board.x - rail * 2, board.y - rail * 2, board.w + 4 * rail, board.h + 4 * rail},
             Shade(look.backgroundTop, 1.5f));
  g.FillRect({board.x - rail * 2 + 6, board.y - rail * 2 + 6, board.w + 4 * rail - 12, board.h + 4 * rail - 12},
             Shade(look.backgroundTop, 1.9f));
  g.FillVerticalGradient(board, look.boardTop, look.boardBottom);
  g.FillSoftCircle({board.x + board.w * 0.5f, board.y + board.h * 0.45f}, board.w * 0.75f, Color(1, 1, 0.85f, 0.10f));
  const float cushion = 0.22f * u;
  g.FillRect({board.x, board.y, board.w, cushion}, look.wall);
  g.FillRect({board.x, board.y + board.h - cushion, board.w, cushion}, look.wall);
  g.FillRect({board.x, board.y, cushion, board.h}, look.wall);
  g.FillRect({board.x + board.w - cushion, board.y, cushion, board.h}, look.wall);
  for (int i = 1; i < 4; ++i) {
    const float x = board.x + board.w * float(i) / 4.0f;
    g.FillCircle({x, board.y - rail}, 0.07f * u, look.line);
    g.FillCircle({x, board.y + board.h + rail}, 0.07f * u, look.line);
  }
  for (int i = 1; i < 8; ++i) {
    const float y = board.y + board.h * float(i) / 8.0f;
    g.FillCircle({board.x - rail, y}, 0.07f * u, look.line);
    g.FillCircle({board.x + board.w + rail, y}, 0.07f * u, look.line);
  }
  const Vec2 spot = v.ToScreen({0.0f, v.boardMin.y + (v.boardMax.y - v.boardMin.y) * 0.72f});
  g.FillCircle(spot, 0.06f * u, Color(1, 1, 1, 0.5f));
}

// The number on a white spot at the centre: the painted spots roll out of view, this one
// faces the player whichever way the ball has rolled; a faint ring gives it the ball's curve.
void DrawMark(const MarkCanvas& m) {
  const float r = m.radius, alpha = m.alpha;
  m.g.FillCircle(m.centre, r * 0.55f, Color(0.2f, 0.2f, 0.2f, 0.35f * alpha));
  m.g.FillCircle(m.centre, r * 0.52f, Color(0.97f, 0.96f, 0.92f, alpha));
  const int px = int(r * (m.type >= 9 && m.type < BallArt::kRainbow ? 0.62f : 0.74f));
  m.text.DrawCentered(BallArt::Label(m.type), m.centre, px, Color(0.06f, 0.06f, 0.06f, alpha), engine::FontStyle::Bold);
}

}  // namespace

// D minor, G, C major 7, A.
const ThemeArt themes::kBilliards{
    .sphere = PaintBall,
    .board = PaintBoard,
    .mark = DrawMark,
    .music = {{{{-7, -4, 0}, {-2, 2, 5}, {3, 7, 11}, {0, 4, 7}}}, 2.2f},
};
