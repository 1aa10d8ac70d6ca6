#pragma once
#include <nlohmann/json.hpp>

#include <array>

#include "engine/base/Color.h"
#include "engine/base/Math.h"
#include "core/GameTypes.h"

// The data-driven part of the game's look: the "looks" object of the scene file (theme
// colours, boards, sizes). The themes' colours are the scene's alone; every other value has
// its default here, and a theme the scene does not colour draws in a plain look, so a scene
// without "looks" still draws. A value of the wrong kind is logged and its default kept.
struct ThemeLook {
  engine::Color backgroundTop, backgroundBottom;  // around the board
  engine::Color boardTop, boardBottom;            // inside the walls
  engine::Color wall;                             // rails, cushions, boards
  engine::Color line;                             // markings on the board
  engine::Color text;                             // texts drawn over the board
  std::array<engine::Color, 16> balls;            // types 0-14 and the rainbow ball
  std::array<engine::Color, 16> accents;          // second colour of each type
};

struct Looks {
  std::array<ThemeLook, kThemeCount> themes;
  // Texts on the board: world units of glyph height per point of font size.
  float worldTextHeight = 0.05f;
  engine::Vec2 shadowOffset{0.1f, -0.14f};
  float shadowAlpha = 0.35f;
  engine::Color aimDots{1.0f, 1.0f, 1.0f, 0.85f};
  float aimDotSpacing = 0.45f;
  float aimDotRadius = 0.08f;
  engine::Color ghost{1.0f, 1.0f, 1.0f, 0.45f};
  float ballRadius = 0.5f;

  // Reads scene["looks"] (and ball.radius) over the defaults.
  static Looks FromScene(const nlohmann::json& scene);
  // Every theme in the plain look.
  static Looks Defaults();
  const ThemeLook& Theme(ThemeType theme) const;
};
