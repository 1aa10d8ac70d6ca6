#include "render/Looks.h"

#include <cmath>
#include <string>

#include "scene/SceneFile.h"
#include "engine/base/Log.h"

using engine::Color;
using nlohmann::json;

namespace {

// The look of a theme the scene gives no colours: a plain grey board and balls around the
// colour wheel, so a new theme draws (and its types tell apart) before its art is chosen. The
// themes' own colours live in the scene file alone.
ThemeLook PlainLook() {
  ThemeLook t;
  t.backgroundTop = Color(0.16f, 0.16f, 0.18f);
  t.backgroundBottom = Color(0.08f, 0.08f, 0.1f);
  t.boardTop = Color(0.42f, 0.42f, 0.45f);
  t.boardBottom = Color(0.32f, 0.32f, 0.35f);
  t.wall = Color(0.75f, 0.75f, 0.78f);
  t.line = Color(1.0f, 1.0f, 1.0f, 0.1f);
  t.text = Color::White();
  for (size_t i = 0; i < t.balls.size(); ++i) {
    // Hue by type, the last (rainbow) white; accents a darker shade of the same hue.
    const float h = float(i) / 15.0f * 6.0f;
    const float x = 1.0f - std::fabs(std::fmod(h, 2.0f) - 1.0f);
    const int sector = int(h) % 6;
    const float rgb[6][3] = {{1, x, 0}, {x, 1, 0}, {0, 1, x}, {0, x, 1}, {x, 0, 1}, {1, 0, x}};
    const Color c = i + 1 == t.balls.size() ? Color::White()
                                            : Color(rgb[sector][0], rgb[sector][1], rgb[sector][2]);
    t.balls[i] = c;
    t.accents[i] = Color(c.r * 0.45f, c.g * 0.45f, c.b * 0.45f);
  }
  return t;
}

}  // namespace

Looks Looks::Defaults() {
  Looks l;
  l.themes.fill(PlainLook());
  return l;
}

Looks Looks::FromScene(const json& scene) {
  Looks l = Defaults();
  if (!scene.is_object()) return l;
  // The ball section's own faults are the scene builder's to report.
  if (auto ball = scene.find("ball"); ball != scene.end() && ball->is_object())
    l.ballRadius = SceneSection::Of(*ball, "ball").Float("radius", l.ballRadius);
  if (!scene.contains("looks")) return l;
  const SceneSection looks(scene, "looks");
  if (!looks.present()) return l;
  l.worldTextHeight = looks.Float("worldTextHeight", l.worldTextHeight);
  l.shadowOffset = looks.Pair("shadowOffset", l.shadowOffset);
  l.shadowAlpha = looks.Float("shadowAlpha", l.shadowAlpha);
  l.aimDots = looks.Colour("aimDots", l.aimDots);
  l.aimDotSpacing = looks.Float("aimDotSpacing", l.aimDotSpacing);
  l.aimDotRadius = looks.Float("aimDotRadius", l.aimDotRadius);
  l.ghost = looks.Colour("ghost", l.ghost);
  const json* themes = looks.Find("themes");
  if (themes && !themes->is_object()) {
    engine::Log::Warning("Scene: looks.themes is not an object; the themes draw in the plain look");
    themes = nullptr;
  }
  for (int i = 0; i < kThemeCount; ++i) {
    const std::string name(ThemeName(ThemeType(i)));
    ThemeLook& look = l.themes[size_t(i)];
    const auto t = themes ? themes->find(name) : json::const_iterator();
    if (!themes || t == themes->end()) {
      // Like its balls and board, a theme the scene leaves out takes the first theme's.
      if (i > 0) look = l.themes[0];
      if (themes) engine::Log::Warning("Scene: looks.themes has no " + name + (i > 0 ? "; it draws as the first theme" : "; it draws in the plain look"));
      continue;
    }
    const SceneSection theme = SceneSection::Of(*t, "looks.themes." + name);
    look.backgroundTop = theme.Colour("backgroundTop", look.backgroundTop);
    look.backgroundBottom = theme.Colour("backgroundBottom", look.backgroundBottom);
    look.boardTop = theme.Colour("boardTop", look.boardTop);
    look.boardBottom = theme.Colour("boardBottom", look.boardBottom);
    look.wall = theme.Colour("wall", look.wall);
    look.line = theme.Colour("line", look.line);
    look.text = theme.Colour("text", look.text);
    theme.Colours("balls", look.balls);
    theme.Colours("accents", look.accents);
  }
  return l;
}

const ThemeLook& Looks::Theme(ThemeType theme) const {
  const int i = int(theme);
  return themes[size_t(i >= 0 && i < kThemeCount ? i : 0)];
}
