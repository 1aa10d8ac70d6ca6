#include "render/BoardArt.h"

#include <algorithm>
#include <cmath>

#include "engine/base/Log.h"
#include "engine/platform/Graphics.h"
#include "render/themes/ThemeArt.h"

using engine::Color;
using engine::Vec2;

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

  const ThemeArt& art = ArtOf(theme).board ? ArtOf(theme) : ArtOf(kThemes[0].type);
  art.board({_g, look, v, board, u, rail});

  // The launcher's pad and the waiting balls' cradles.
  const Vec2 l = v.ToScreen(v.launcher);
  _g.FillSoftCircle(l, 0.95f * u, Color(1, 1, 1, 0.12f));
  _g.FillRing(l, 0.62f * u, 0.05f * u, look.text.WithAlpha(0.45f));
  for (const Vec2& s : v.slots) _g.FillCircle(v.ToScreen(s), 0.42f * u, Color(0, 0, 0, 0.22f));
}
