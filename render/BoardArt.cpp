#include "render/BoardArt.h"

#include <algorithm>
#include <cmath>

#include "engine/base/Log.h"
#include "engine/platform/Graphics.h"

using engine::Color;
using engine::Vec2;

namespace {
Color Shade(Color c, float k) { return {c.r * k, c.g * k, c.b * k, c.a}; }
}  // namespace

BoardArt::BoardArt(engine::Graphics& graphics, const Looks& looks) : _g(graphics), _looks(looks) {}

BoardArt::~BoardArt() = default;

engine::Texture* BoardArt::Board(ThemeType theme, const View& view) {
  const size_t i = size_t(std::clamp(int(theme), 0, kThemeCount - 1));
  if (_painted[i] && _views[i] == view) return _textures[i].get();
  if (!_textures[i]) {
    _textures[i] = _g.CreateTexture(_g.width(), _g.height(), engine::TextureUse::Target);
    if (!_textures[i]) {
      engine::Log::Error("Board: cannot make the board texture");
      return nullptr;
    }
  }
  engine::Texture* previous = _g.SetTarget(_textures[i].get());
  Paint(ThemeType(i), view);
  _g.SetTarget(previous);
  // Copied over everything each frame, so blending would only cost time.
  _g.SetBlending(*_textures[i], false);
  _views[i] = view;
  _painted[i] = true;
  return _textures[i].get();
}

void BoardArt::Paint(ThemeType theme, const View& v) {
  const ThemeLook& look = _looks.Theme(theme);
  const float w = float(_g.width()), h = float(_g.height());
  const float u = v.pixelsPerUnit;
  _g.FillVerticalGradient({0, 0, w, h}, look.backgroundTop, look.backgroundBottom);
  const Vec2 tl = v.ToScreen({v.boardMin.x, v.boardMax.y});
  const Vec2 br = v.ToScreen({v.boardMax.x, v.boardMin.y});
  const engine::FRect board{tl.x, tl.y, br.x - tl.x, br.y - tl.y};
  const float rail = 0.32f * u;

  switch (theme) {
    case ThemeType::Fruits: {
      // A wooden tray with a gingham cloth.
      _g.FillRect({board.x - rail, board.y - rail, board.w + 2 * rail, board.h + 2 * rail}, look.wall);
      for (float y = board.y - rail; y < board.y + board.h + rail; y += 0.22f * u)
        _g.DrawLine({board.x - rail, y}, {board.x + board.w + rail, y + 0.05f * u}, 2.0f, Shade(look.wall, 0.85f));
      _g.FillVerticalGradient(board, look.boardTop, look.boardBottom);
      const float check = 0.55f * u;
      for (float x = board.x; x < board.x + board.w; x += check * 2)
        _g.FillRect({x, board.y, std::min(check, board.x + board.w - x), board.h}, look.line);
      for (float y = board.y; y < board.y + board.h; y += check * 2)
        _g.FillRect({board.x, y, board.w, std::min(check, board.y + board.h - y)}, look.line);
      _g.FillRect({board.x, board.y, board.w, 4.0f}, Color(0, 0, 0, 0.18f));
      break;
    }
    case ThemeType::Billiards: {
      // Wooden rails, green cushions, a lamp-lit felt and the diamonds.
      _g.FillRect({board.x - rail * 2, board.y - rail * 2, board.w + 4 * rail, board.h + 4 * rail},
                  Shade(look.backgroundTop, 1.5f));
      _g.FillRect({board.x - rail * 2 + 6, board.y - rail * 2 + 6, board.w + 4 * rail - 12, board.h + 4 * rail - 12},
                  Shade(look.backgroundTop, 1.9f));
      _g.FillVerticalGradient(board, look.boardTop, look.boardBottom);
      _g.FillSoftCircle({board.x + board.w * 0.5f, board.y + board.h * 0.45f}, board.w * 0.75f,
                        Color(1, 1, 0.85f, 0.10f));
      const float cushion = 0.22f * u;
      _g.FillRect({board.x, board.y, board.w, cushion}, look.wall);
      _g.FillRect({board.x, board.y + board.h - cushion, board.w, cushion}, look.wall);
      _g.FillRect({board.x, board.y, cushion, board.h}, look.wall);
      _g.FillRect({board.x + board.w - cushion, board.y, cushion, board.h}, look.wall);
      for (int i = 1; i < 4; ++i) {
        const float x = board.x + board.w * float(i) / 4.0f;
        _g.FillCircle({x, board.y - rail}, 0.07f * u, look.line);
        _g.FillCircle({x, board.y + board.h + rail}, 0.07f * u, look.line);
      }
      for (int i = 1; i < 8; ++i) {
        const float y = board.y + board.h * float(i) / 8.0f;
        _g.FillCircle({board.x - rail, y}, 0.07f * u, look.line);
        _g.FillCircle({board.x + board.w + rail, y}, 0.07f * u, look.line);
      }
      const Vec2 spot = v.ToScreen({0.0f, v.boardMin.y + (v.boardMax.y - v.boardMin.y) * 0.72f});
      _g.FillCircle(spot, 0.06f * u, Color(1, 1, 1, 0.5f));
      break;
    }
    case ThemeType::Hockey: {
      // The rink: boards, ice, the red and blue lines, circles and creases.
      _g.FillRect({board.x - rail, board.y - rail, board.w + 2 * rail, board.h + 2 * rail}, Color(1, 1, 1, 1));
      _g.FillRect({board.x - rail, board.y - rail, board.w + 2 * rail, rail * 0.45f}, look.wall);
      _g.FillRect({board.x - rail, board.y + board.h + rail * 0.55f, board.w + 2 * rail, rail * 0.45f}, look.wall);
      _g.FillVerticalGradient(board, look.boardTop, look.boardBottom);
      const Color blue(0.1f, 0.35f, 0.8f, 0.85f);
      const Color red = look.line;
      const float line = 0.12f * u;
      const float cy = board.y + board.h * 0.5f;
      _g.FillRect({board.x, cy - line * 0.5f, board.w, line}, red);
      _g.FillRect({board.x, board.y + board.h * 0.3f, board.w, line * 0.9f}, blue);
      _g.FillRect({board.x, board.y + board.h * 0.7f, board.w, line * 0.9f}, blue);
      _g.FillRing({board.x + board.w * 0.5f, cy}, 1.5f * u, 0.06f * u, blue);
      _g.FillCircle({board.x + board.w * 0.5f, cy}, 0.12f * u, blue);
      for (float fy : {0.16f, 0.84f})
        for (float fx : {0.25f, 0.75f}) {
          const Vec2 c{board.x + board.w * fx, board.y + board.h * fy};
          _g.FillRing(c, 1.0f * u, 0.05f * u, red);
          _g.FillCircle(c, 0.12f * u, red);
        }
      for (float gy : {board.y + 0.55f * u, board.y + board.h - 0.55f * u}) {
        _g.FillRect({board.x, gy - 1.5f, board.w, 3.0f}, red);
        const bool top = gy < cy;
        _g.FillRing({board.x + board.w * 0.5f, gy}, 0.9f * u, 0.9f * u, Color(0.45f, 0.7f, 1.0f, 0.45f), 0.5f,
                    top ? 90.0f : 270.0f);
      }
      break;
    }
    default: {
      // A deep field with a grid of faint dots and glowing walls.
      _g.FillVerticalGradient(board, look.boardTop, look.boardBottom);
      for (float x = 0.5f; x < v.boardMax.x - v.boardMin.x; x += 1.0f)
        for (float y = 0.5f; y < v.boardMax.y - v.boardMin.y; y += 1.0f)
          _g.FillCircle(v.ToScreen({v.boardMin.x + x, v.boardMin.y + y}), 0.045f * u, look.line);
      for (int i = 4; i >= 1; --i) {
        const float g = float(i) * 0.05f * u;
        const Color c = look.wall.WithAlpha(0.12f);
        _g.FillRect({board.x - g, board.y - g, board.w + 2 * g, g}, c);
        _g.FillRect({board.x - g, board.y + board.h, board.w + 2 * g, g}, c);
        _g.FillRect({board.x - g, board.y, g, board.h}, c);
        _g.FillRect({board.x + board.w, board.y, g, board.h}, c);
      }
      _g.FillRect({board.x - 3, board.y - 3, board.w + 6, 3}, look.wall);
      _g.FillRect({board.x - 3, board.y + board.h, board.w + 6, 3}, look.wall);
      _g.FillRect({board.x - 3, board.y, 3, board.h}, look.wall);
      _g.FillRect({board.x + board.w, board.y, 3, board.h}, look.wall);
      break;
    }
  }

  // The launcher's pad and the waiting balls' cradles.
  const Vec2 l = v.ToScreen(v.launcher);
  _g.FillSoftCircle(l, 0.95f * u, Color(1, 1, 1, 0.12f));
  _g.FillRing(l, 0.62f * u, 0.05f * u, look.text.WithAlpha(0.45f));
  for (const Vec2& s : v.slots) _g.FillCircle(v.ToScreen(s), 0.42f * u, Color(0, 0, 0, 0.22f));
}
