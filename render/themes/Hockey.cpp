// Hockey: flat pucks with the number in their face, on a rink with its lines and circles.
#include <algorithm>
#include <cmath>

#include "render/BallArt.h"
#include "render/themes/Paint.h"
#include "render/themes/ThemeArt.h"

using engine::Color;
using engine::Vec2;
using namespace paint;

namespace {

std::vector<uint32_t> PaintPuck(const ThemeLook& look, int type, int size, const LabelGlyph& g) {
  const Rgb rim = FromColor(look.balls[size_t(type)]);
  const Rgb rubber = FromColor(look.accents[size_t(type)]);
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
      const Rgb rimColour = type == BallArt::kRainbow ? Hsv(std::atan2(v, u) / kTau, 0.85f, 1.0f) : rim;
      if (r > 0.74f) c = Mix(rimColour, Scale(rimColour, 0.6f), (r - 0.74f) / 0.26f * 0.6f);
      else if (r > 0.68f) c = Scale(rubber, 0.6f);
      else c = Mix(Scale(rubber, 1.6f), rubber, std::clamp((u - v) * 0.5f + 0.5f, 0.0f, 1.0f));
      const float shine = std::max(0.0f, 1.0f - std::hypot(u + 0.35f, v + 0.45f) / 0.5f);
      c = Mix(c, {1, 1, 1}, shine * 0.18f);
      // The number is part of the face: pucks do not roll, so it needs no mark of its own.
      if (g.width > 0 && r < 0.62f) {
        const float gh = 0.95f, gw = gh * float(g.width) / float(g.height);
        const float ink = g.Coverage(0.5f + u / (gw * 1.0f), 0.5f + v / gh);
        c = Mix(c, type == BallArt::kRainbow ? Rgb{1.0f, 0.85f, 0.2f} : Mix(rim, {1, 1, 1}, 0.35f), ink);
      }
      px[size_t(y * size + x)] = Pack(c, cover);
    }
  return px;
}

void PaintBoard(const BoardCanvas& c) {
  const auto& [g, look, v, board, u, rail] = c;
  // The rink: boards, ice, the red and blue lines, circles and creases.
  g.FillRect({board.x - rail, board.y - rail, board.w + 2 * rail, board.h + 2 * rail}, Color(1, 1, 1, 1));
  g.FillRect({board.x - rail, board.y - rail, board.w + 2 * rail, rail * 0.45f}, look.wall);
  g.FillRect({board.x - rail, board.y + board.h + rail * 0.55f, board.w + 2 * rail, rail * 0.45f}, look.wall);
  g.FillVerticalGradient(board, look.boardTop, look.boardBottom);
  const Color blue(0.1f, 0.35f, 0.8f, 0.85f);
  const Color red = look.line;
  const float line = 0.12f * u;
  const float cy = board.y + board.h * 0.5f;
  g.FillRect({board.x, cy - line * 0.5f, board.w, line}, red);
  g.FillRect({board.x, board.y + board.h * 0.3f, board.w, line * 0.9f}, blue);
  g.FillRect({board.x, board.y + board.h * 0.7f, board.w, line * 0.9f}, blue);
  g.FillRing({board.x + board.w * 0.5f, cy}, 1.5f * u, 0.06f * u, blue);
  g.FillCircle({board.x + board.w * 0.5f, cy}, 0.12f * u, blue);
  for (float fy : {0.16f, 0.84f})
    for (float fx : {0.25f, 0.75f}) {
      const Vec2 at{board.x + board.w * fx, board.y + board.h * fy};
      g.FillRing(at, 1.0f * u, 0.05f * u, red);
      g.FillCircle(at, 0.12f * u, red);
    }
  for (float gy : {board.y + 0.55f * u, board.y + board.h - 0.55f * u}) {
    g.FillRect({board.x, gy - 1.5f, board.w, 3.0f}, red);
    const bool top = gy < cy;
    g.FillRing({board.x + board.w * 0.5f, gy}, 0.9f * u, 0.9f * u, Color(0.45f, 0.7f, 1.0f, 0.45f), 0.5f,
               top ? 90.0f : 270.0f);
  }
}

}  // namespace

// E minor, C, G, D.
const ThemeArt themes::kHockey{
    .puck = PaintPuck,
    .board = PaintBoard,
    .music = {{{{-5, -2, 2}, {-9, -5, -2}, {-2, 2, 5}, {-7, -3, 0}}}, 2.1f},
};
