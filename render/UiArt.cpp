#include "render/UiArt.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "engine/platform/Graphics.h"

using engine::Color;
using engine::Vec2;

namespace {

constexpr float kTau = 6.2831853f;

Color Tinted(Color base, Color tint) { return {base.r * tint.r, base.g * tint.g, base.b * tint.b, base.a * tint.a}; }

Color Hue(float h) {
  h = (h - std::floor(h)) * 6.0f;
  const float x = 1.0f - std::fabs(std::fmod(h, 2.0f) - 1.0f);
  switch (int(h) % 6) {
    case 0: return {1, x, 0};
    case 1: return {x, 1, 0};
    case 2: return {0, 1, x};
    case 3: return {0, x, 1};
    case 4: return {x, 0, 1};
    default: return {1, 0, x};
  }
}

constexpr std::array<std::string_view, 43> kKnown{
    "badge",         "next_ball_offer", "menu_button",    "menu_button_quiet", "pause_button",  "music_on",
    "music_off",     "caption_back",    "ball_ladder",    "card",              "resume_icon",
    "ad_banner",     "ad_close",       "ad_overlay",      "ad_overlay_rewarded",
    "panel_dim",     "popup",          "help_popup",      "powerup_tutorial", "healthbar_back", "healthbar_fill",
    "rainbow_icon",  "continue_ring",  "pickup_ring",     "ring",             "circle",         "disc",
    "watch_icon",    "restart_icon",   "hand",            "target",           "close_button",   "continue_button",
    "decline_button", "watch_button",  "dynamite_button", "magnet_button",    "settings_button", "sound_on",
    "sound_off",     "theme_button",   "help_button",     "headstart_balls"};

}  // namespace

bool UiArt::Knows(std::string_view sprite) {
  return sprite == "pickup_ball" || sprite == "pickup_powerup" ||
         std::find(kKnown.begin(), kKnown.end(), sprite) != kKnown.end();
}

void UiArt::RoundedRect(const engine::FRect& b, float radius, Color color) {
  radius = std::min({radius, b.w * 0.5f, b.h * 0.5f});
  if (radius < 1.0f) {
    _g.FillRect(b, color);
    return;
  }
  // One convex outline, drawn in one go: bands side by side leave a hairline seam where their
  // edges meet on a fractional pixel.
  constexpr int kSteps = 8;
  std::array<Vec2, 4 * (kSteps + 1)> points{};
  const Vec2 centres[4] = {{b.x + b.w - radius, b.y + b.h - radius},
                           {b.x + radius, b.y + b.h - radius},
                           {b.x + radius, b.y + radius},
                           {b.x + b.w - radius, b.y + radius}};
  size_t n = 0;
  for (int corner = 0; corner < 4; ++corner)
    for (int i = 0; i <= kSteps; ++i) {
      const float a = (float(corner) + float(i) / float(kSteps)) * kTau * 0.25f;
      points[n++] = centres[corner] + Vec2(std::cos(a), std::sin(a)) * radius;
    }
  _g.FillPolygon(points, color);
}

void UiArt::Button(const engine::FRect& b, Color face, Color tint) {
  const Vec2 c(b.x + b.w * 0.5f, b.y + b.h * 0.5f);
  const float r = std::min(b.w, b.h) * 0.5f;
  _g.FillCircle(c + Vec2(0.0f, r * 0.06f), r, Color(0, 0, 0, 0.3f * tint.a));
  _g.FillCircle(c, r, Tinted(face, tint));
  _g.FillRing(c, r, std::max(2.0f, r * 0.08f), Tinted(Color(1, 1, 1, 0.6f), tint));
}

void UiArt::Icon(std::string_view s, Vec2 c, float r, Color tint) {
  const Color white = Tinted(Color::White(), tint);
  const float line = std::max(2.0f, r * 0.14f);
  if (s == "dynamite_button") {
    _g.DrawLine(c + Vec2(-r * 0.35f, r * 0.35f), c + Vec2(r * 0.3f, -r * 0.3f), r * 0.38f, Tinted(Color(0.85f, 0.1f, 0.1f), tint));
    _g.DrawLine(c + Vec2(r * 0.3f, -r * 0.3f), c + Vec2(r * 0.5f, -r * 0.55f), line * 0.6f, Tinted(Color(0.3f, 0.25f, 0.2f), tint));
    _g.FillSoftCircle(c + Vec2(r * 0.55f, -r * 0.6f), r * 0.28f, Tinted(Color(1, 0.85f, 0.3f), tint));
  } else if (s == "magnet_button") {
    const Color red = Tinted(Color(0.85f, 0.12f, 0.15f), tint);
    _g.FillRing(c + Vec2(0.0f, r * 0.1f), r * 0.55f, r * 0.25f, red, 0.5f, 90.0f);
    _g.FillRect({c.x - r * 0.55f, c.y - r * 0.35f, r * 0.25f, r * 0.45f}, red);
    _g.FillRect({c.x + r * 0.3f, c.y - r * 0.35f, r * 0.25f, r * 0.45f}, red);
    _g.FillRect({c.x - r * 0.55f, c.y - r * 0.5f, r * 0.25f, r * 0.18f}, white);
    _g.FillRect({c.x + r * 0.3f, c.y - r * 0.5f, r * 0.25f, r * 0.18f}, white);
  } else if (s == "settings_button") {
    for (int i = 0; i < 8; ++i) {
      const float a = float(i) / 8.0f * kTau;
      _g.DrawLine(c, c + Vec2(std::cos(a), std::sin(a)) * r * 0.62f, r * 0.22f, white);
    }
    _g.FillCircle(c, r * 0.45f, white);
    _g.FillCircle(c, r * 0.2f, Tinted(Color(0.25f, 0.3f, 0.45f), tint));
  } else if (s == "sound_on" || s == "sound_off") {
    _g.FillRect({c.x - r * 0.5f, c.y - r * 0.18f, r * 0.25f, r * 0.36f}, white);
    const Vec2 cone[4] = {c + Vec2(-r * 0.27f, -r * 0.18f), c + Vec2(r * 0.05f, -r * 0.45f),
                          c + Vec2(r * 0.05f, r * 0.45f), c + Vec2(-r * 0.27f, r * 0.18f)};
    _g.FillPolygon(cone, white);
    if (s == "sound_on") {
      _g.FillRing(c + Vec2(r * 0.05f, 0.0f), r * 0.35f, line * 0.7f, white, 0.3f, 35.0f);
      _g.FillRing(c + Vec2(r * 0.05f, 0.0f), r * 0.58f, line * 0.7f, white, 0.3f, 35.0f);
    } else {
      _g.DrawLine(c + Vec2(r * 0.2f, -r * 0.25f), c + Vec2(r * 0.6f, r * 0.25f), line, white);
      _g.DrawLine(c + Vec2(r * 0.2f, r * 0.25f), c + Vec2(r * 0.6f, -r * 0.25f), line, white);
    }
  } else if (s == "theme_button") {
    for (int i = 0; i < 4; ++i) {
      const float a = float(i) / 4.0f * kTau + 0.8f;
      _g.FillCircle(c + Vec2(std::cos(a), std::sin(a)) * r * 0.32f, r * 0.24f, Tinted(Hue(float(i) / 4.0f), tint));
    }
  } else if (s == "pause_button") {
    _g.FillRect({c.x - r * 0.32f, c.y - r * 0.38f, r * 0.22f, r * 0.76f}, white);
    _g.FillRect({c.x + r * 0.1f, c.y - r * 0.38f, r * 0.22f, r * 0.76f}, white);
  } else if (s == "music_on" || s == "music_off") {
    // A pair of quavers joined by their beam.
    _g.FillCircle(c + Vec2(-r * 0.3f, r * 0.3f), r * 0.17f, white);
    _g.FillCircle(c + Vec2(r * 0.25f, r * 0.2f), r * 0.17f, white);
    _g.DrawLine(c + Vec2(-r * 0.15f, r * 0.3f), c + Vec2(-r * 0.15f, -r * 0.4f), line * 0.8f, white);
    _g.DrawLine(c + Vec2(r * 0.4f, r * 0.2f), c + Vec2(r * 0.4f, -r * 0.5f), line * 0.8f, white);
    _g.DrawLine(c + Vec2(-r * 0.15f, -r * 0.4f), c + Vec2(r * 0.4f, -r * 0.5f), line * 1.2f, white);
    if (s == "music_off")
      _g.DrawLine(c + Vec2(-r * 0.55f, -r * 0.55f), c + Vec2(r * 0.55f, r * 0.55f), line, Tinted(Color(1.0f, 0.45f, 0.45f), tint));
  } else if (s == "resume_icon") {
    const Vec2 play[3] = {c + Vec2(-r * 0.28f, -r * 0.4f), c + Vec2(r * 0.45f, 0.0f), c + Vec2(-r * 0.28f, r * 0.4f)};
    _g.FillPolygon(play, white);
  } else if (s == "help_button") {
    _text.DrawCentered("?", c, int(r * 1.1f), white);
  } else if (s == "close_button") {
    _g.DrawLine(c + Vec2(-r * 0.35f, -r * 0.35f), c + Vec2(r * 0.35f, r * 0.35f), line * 1.2f, white);
    _g.DrawLine(c + Vec2(-r * 0.35f, r * 0.35f), c + Vec2(r * 0.35f, -r * 0.35f), line * 1.2f, white);
  } else if (s == "watch_icon" || s == "continue_button" || s == "watch_button") {
    const Vec2 play[3] = {c + Vec2(-r * 0.28f, -r * 0.4f), c + Vec2(r * 0.45f, 0.0f), c + Vec2(-r * 0.28f, r * 0.4f)};
    _g.FillPolygon(play, white);
  } else if (s == "restart_icon") {
    _g.FillRing(c, r * 0.55f, line * 1.3f, white, 0.8f, 40.0f);
    const Vec2 tip = c + Vec2(std::sin(40.0f * engine::kDeg2Rad), -std::cos(40.0f * engine::kDeg2Rad)) * r * 0.55f;
    const Vec2 head[3] = {tip + Vec2(-r * 0.25f, -r * 0.12f), tip + Vec2(r * 0.1f, -r * 0.3f), tip + Vec2(r * 0.08f, r * 0.12f)};
    _g.FillPolygon(head, white);
  }
}

void UiArt::Draw(std::string_view s, const engine::FRect& b, Color tint, float fill, bool radial, bool vertical) {
  if (tint.a <= 0.004f || b.w <= 0.0f || b.h <= 0.0f) return;
  const Vec2 c(b.x + b.w * 0.5f, b.y + b.h * 0.5f);
  const float r = std::min(b.w, b.h) * 0.5f;
  fill = std::clamp(fill, 0.0f, 1.0f);
  if (s == "panel_dim") {
    // A tint left white means "the default dim".
    const bool plain = tint.r == 1.0f && tint.g == 1.0f && tint.b == 1.0f;
    _g.FillRect(b, plain ? Color(0.02f, 0.02f, 0.08f, 0.72f * tint.a) : tint);
  } else if (s == "popup" || s == "help_popup" || s == "powerup_tutorial") {
    RoundedRect({b.x, b.y + 8.0f, b.w, b.h}, r * 0.12f, Color(0, 0, 0, 0.3f * tint.a));
    RoundedRect(b, r * 0.12f, Tinted(Color(0.98f, 0.96f, 1.0f), tint));
    // The header band holds the title; tall pop-ups keep it as tall as wide ones.
    const float band = std::min(b.h * 0.18f, b.w * 0.16f);
    RoundedRect({b.x + 10, b.y + 10, b.w - 20, band}, r * 0.08f, Tinted(Color(0.36f, 0.26f, 0.82f), tint));
  } else if (s == "healthbar_back") {
    // A light rim, so the empty track shows on dark backgrounds too.
    RoundedRect(b, b.h * 0.5f, Tinted(Color(0.78f, 0.74f, 0.95f, 0.9f), tint));
    const float rim = std::max(2.0f, b.h * 0.08f);
    RoundedRect({b.x + rim, b.y + rim, b.w - 2 * rim, b.h - 2 * rim}, b.h * 0.5f - rim,
                Tinted(Color(0.08f, 0.06f, 0.18f, 1.0f), tint));
  } else if (s == "badge") {
    _g.FillCircle(c, r, Tinted(Color(0.1f, 0.08f, 0.2f, 0.95f), tint));
    _g.FillRing(c, r, std::max(2.0f, r * 0.12f), Tinted(Color(1.0f, 0.85f, 0.3f), tint));
  } else if (s == "caption_back" || s == "card") {
    // A dark, translucent pill that keeps a caption readable over any board.
    RoundedRect(b, s == "card" ? r * 0.3f : b.h * 0.5f, Tinted(Color(0.06f, 0.04f, 0.14f, 0.82f), tint));
  } else if (s == "menu_button" || s == "menu_button_quiet") {
    const bool quiet = s == "menu_button_quiet";
    RoundedRect({b.x, b.y + 6.0f, b.w, b.h}, b.h * 0.35f, Color(0, 0, 0, 0.25f * tint.a));
    RoundedRect(b, b.h * 0.35f, Tinted(quiet ? Color(0.86f, 0.84f, 0.94f) : Color(0.36f, 0.26f, 0.82f), tint));
  } else if (s == "next_ball_offer") {
    // A bubble around the offered ball (drawn under it by the board), with a watch badge:
    // the middle stays clear so the ball shows.
    const float ring = std::max(3.0f, r * 0.07f);
    _g.FillRing(c, r * 0.98f, ring * 2.2f, Tinted(Color(0.4f, 0.9f, 1.0f, 0.25f), tint));
    _g.FillRing(c, r * 0.9f, ring, Tinted(Color(1.0f, 1.0f, 1.0f, 0.9f), tint));
    const Vec2 badge = c + Vec2(r * 0.62f, -r * 0.62f);
    _g.FillCircle(badge + Vec2(0.0f, r * 0.03f), r * 0.36f, Color(0, 0, 0, 0.3f * tint.a));
    _g.FillCircle(badge, r * 0.34f, Tinted(Color(0.15f, 0.72f, 0.38f), tint));
    _g.FillRing(badge, r * 0.34f, std::max(2.0f, r * 0.04f), Tinted(Color::White(), tint));
    Icon("watch_icon", badge, r * 0.34f, Color(1, 1, 1, tint.a));
  } else if (s == "healthbar_fill") {
    // The charge meter fills from the left with the rainbow it buys.
    const float w = b.w * fill;
    if (w < 1.0f) return;
    const int bands = 6;
    RoundedRect({b.x, b.y, std::max(w, std::min(b.h, b.w)), b.h}, b.h * 0.5f, Tinted(Color(1, 1, 1, 0.9f), tint));
    for (int i = 0; i < bands; ++i) {
      const float x0 = b.x + b.h * 0.25f + (b.w - b.h * 0.5f) * float(i) / float(bands);
      const float x1 = b.x + b.h * 0.25f + (b.w - b.h * 0.5f) * float(i + 1) / float(bands);
      if (x0 >= b.x + w - b.h * 0.25f) break;
      _g.FillRect({x0, b.y + b.h * 0.2f, std::min(x1, b.x + w - b.h * 0.25f) - x0, b.h * 0.6f},
                  Tinted(Hue(float(i) / float(bands)), tint));
    }
  } else if (s == "rainbow_icon") {
    for (int i = 0; i < 6; ++i)
      _g.FillRing(c + Vec2(0.0f, r * 0.3f), r * (0.95f - 0.12f * float(i)), r * 0.12f, Tinted(Hue(float(i) / 6.0f), tint),
                  0.5f, 270.0f);
  } else if (s == "continue_ring" || s == "pickup_ring" || s == "ring") {
    _g.FillRing(c, r, std::max(3.0f, r * 0.16f), Tinted(Color(1, 1, 1, 0.2f), tint));
    _g.FillRing(c, r, std::max(3.0f, r * 0.16f), tint, radial ? fill : 1.0f, 0.0f);
  } else if (s == "circle" || s == "disc") {
    if (radial) _g.FillRing(c, r, r, tint, fill, 0.0f);
    else _g.FillCircle(c, r, tint);
  } else if (s == "target") {
    // Light rings edged in dark, so they show on light boards and dark ones alike.
    const Color edge(0.1f, 0.06f, 0.2f, 0.75f * tint.a);
    _g.FillRing(c, r, r * 0.2f, edge);
    _g.FillRing(c, r * 0.59f, r * 0.2f, edge);
    _g.FillRing(c, r * 0.96f, r * 0.12f, tint);
    _g.FillRing(c, r * 0.55f, r * 0.12f, tint);
  } else if (s == "hand") {
    // A pointing hand: the palm, three folded fingers and the raised index.
    const Color skin = Tinted(Color(1.0f, 0.86f, 0.72f), tint);
    const Color edge = Tinted(Color(0.45f, 0.3f, 0.2f), tint);
    _g.FillCircle(c + Vec2(0.0f, r * 0.35f), r * 0.5f, edge);
    _g.FillCircle(c + Vec2(0.0f, r * 0.35f), r * 0.45f, skin);
    _g.DrawLine(c + Vec2(-r * 0.1f, r * 0.1f), c + Vec2(-r * 0.1f, -r * 0.85f), r * 0.3f, edge);
    _g.DrawLine(c + Vec2(-r * 0.1f, r * 0.1f), c + Vec2(-r * 0.1f, -r * 0.8f), r * 0.22f, skin);
    _g.FillCircle(c + Vec2(-r * 0.1f, -r * 0.82f), r * 0.11f, skin);
  } else if (s == "pickup_ball" || s == "pickup_powerup") {
    const bool ball = s == "pickup_ball";
    _g.FillSoftCircle(c, r * 1.25f, Tinted(ball ? Color(0.4f, 0.9f, 1.0f, 0.5f) : Color(1.0f, 0.8f, 0.2f, 0.5f), tint));
    _g.FillCircle(c, r * 0.8f, Tinted(ball ? Color(0.15f, 0.55f, 0.95f) : Color(0.95f, 0.55f, 0.1f), tint));
    _text.DrawCentered(ball ? "+1" : "\xE2\x98\x85", c, int(r * 0.85f), Tinted(Color::White(), tint),
                       engine::FontStyle::Bold);
  } else if (s == "dynamite_button" || s == "magnet_button" || s == "settings_button" || s == "sound_on" ||
             s == "sound_off" || s == "theme_button" || s == "help_button" || s == "close_button" ||
             s == "continue_button" || s == "watch_icon" || s == "restart_icon" || s == "pause_button" ||
             s == "music_on" || s == "music_off" || s == "resume_icon") {
    const bool big = s == "continue_button";
    Button(b, big ? Color(0.2f, 0.8f, 0.45f) : Color(0.3f, 0.32f, 0.62f), Color(1, 1, 1, tint.a));
    Icon(s, c, r, Color(1, 1, 1, tint.a));
  } else if (s == "watch_button" || s == "decline_button") {
    const bool watch = s == "watch_button";
    RoundedRect({b.x, b.y + 6.0f, b.w, b.h}, b.h * 0.4f, Color(0, 0, 0, 0.3f * tint.a));
    RoundedRect(b, b.h * 0.4f, Tinted(watch ? Color(0.08f, 0.5f, 0.26f) : Color(0.8f, 0.79f, 0.86f), tint));
    if (watch) Icon(s, Vec2(b.x + b.h * 0.55f, c.y), b.h * 0.4f, Color(1, 1, 1, tint.a));
  } else if (s == "ball_ladder" || s == "headstart_balls") {
    // The renderer draws the theme's balls here itself.
  } else if (s == "ad_banner") {
    _g.FillRect(b, Tinted(Color(0.93f, 0.93f, 0.95f), tint));
    _g.FillRect({b.x, b.y, b.w, 3.0f}, Tinted(Color(0.7f, 0.7f, 0.75f), tint));
    RoundedRect({b.x + 12.0f, b.y + b.h * 0.25f, b.h * 0.9f, b.h * 0.5f}, b.h * 0.1f, Tinted(Color(1.0f, 0.75f, 0.1f), tint));
    _text.DrawCentered("AD", Vec2(b.x + 12.0f + b.h * 0.45f, c.y), int(b.h * 0.32f), Tinted(Color(0.2f, 0.15f, 0.0f), tint));
  } else if (s == "ad_overlay" || s == "ad_overlay_rewarded") {
    // The board stays faintly visible under the ad; the ring runs down with the time left.
    const bool rewarded = s == "ad_overlay_rewarded";
    _g.FillRect(b, Color(0.02f, 0.02f, 0.06f, 0.86f * tint.a));
    const Color accent = rewarded ? Color(0.25f, 0.85f, 0.45f, tint.a) : Color(1.0f, 0.75f, 0.1f, tint.a);
    const float ring = std::min(b.w, b.h) * 0.34f;
    const float thick = std::max(4.0f, ring * 0.07f);
    _g.FillRing(c, ring, thick, Color(1, 1, 1, 0.15f * tint.a));
    if (fill > 0.0f) _g.FillRing(c, ring, thick, accent, radial ? fill : 1.0f, 0.0f);
    const float tag = std::max(12.0f, std::min(b.w, b.h) * 0.05f);
    _g.FillRect({b.x + tag * 0.6f, b.y + tag * 0.6f, tag * 1.8f, tag}, accent);
    _text.DrawCentered("AD", Vec2(b.x + tag * 1.5f, b.y + tag * 1.1f), int(tag * 0.62f),
                       Color(0.1f, 0.08f, 0.02f, tint.a), engine::FontStyle::Bold);
  } else if (s == "ad_close") {
    _g.FillCircle(c, r, Tinted(Color(0.2f, 0.2f, 0.24f, 0.85f), tint));
    Icon("close_button", c, r * 0.8f, Color(1, 1, 1, tint.a));
  } else if (s.empty()) {
    // No picture: a plain rectangle of the image's colour (backdrops, strips).
    if (vertical) _g.FillRect({b.x, b.y + b.h * (1.0f - fill), b.w, b.h * fill}, tint);
    else _g.FillRect({b.x, b.y, b.w * fill, b.h}, tint);
  } else if (vertical || fill < 1.0f) {
    const float h = vertical ? b.h * fill : b.h;
    const float w = vertical ? b.w : b.w * fill;
    _g.FillRect({b.x, b.y + b.h - h, w, h}, tint);
  } else {
    RoundedRect(b, r * 0.2f, tint);
  }
}
