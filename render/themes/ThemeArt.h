#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "audio/ThemeMusic.h"
#include "core/GameTypes.h"
#include "engine/base/Math.h"
#include "engine/platform/Graphics.h"
#include "render/BoardArt.h"
#include "render/Looks.h"

// A theme's art in code: its balls, its board, the marks over its balls and its music, one
// unit per theme in this folder. The colours come from the scene's looks of the same theme;
// the machinery around the painters (cube maps, the board's texture, sprites, the synthesizer)
// is shared and takes the entry.

// A ball type's number as alpha coverage, for painting into a flat ball's picture.
struct LabelGlyph {
  std::vector<uint8_t> alpha;
  int width = 0;
  int height = 0;
  float Coverage(float u, float v) const;  // u, v in 0..1, v down
};

// Where a board is painted: the screen-sized target, the theme's look, the view, the board's
// inside in pixels, pixels per world unit and the width of a rail around it (the painters bind
// the members by position: const auto& [g, look, v, board, u, rail] = canvas).
struct BoardCanvas {
  engine::Graphics& g;
  const ThemeLook& look;
  const BoardArt::View& view;
  engine::FRect board;
  float unit;
  float rail;
};

// Where a ball's mark is drawn: its centre (the theme's markAt on the ball) and the ball's
// radius, in pixels.
struct MarkCanvas {
  engine::Graphics& g;
  engine::Fonts& text;
  engine::Vec2 centre;
  float radius;
  int type;  // 0-14, or the rainbow ball
  float alpha;
};

struct ThemeArt {
  // Round balls: the colour (ARGB) of a type's surface at a direction of the ball's own frame,
  // painted once into its cube map. Null where the balls lie flat.
  uint32_t (*sphere)(const ThemeLook& look, int type, const engine::Vec3& direction) = nullptr;
  // Flat balls: a type seen from above, size x size ARGB, with its number's glyph to paint in.
  // Null where the balls are round.
  std::vector<uint32_t> (*puck)(const ThemeLook& look, int type, int size, const LabelGlyph& label) = nullptr;
  // The board inside its frame, over the background the shared code has filled; the launcher's
  // pad and the cradles are drawn over it after.
  void (*board)(const BoardCanvas& canvas) = nullptr;
  // The type's number drawn upright over the ball, so it stays readable however the ball has
  // rolled. Null where the ball's own picture carries it.
  void (*mark)(const MarkCanvas& canvas) = nullptr;
  // Where the mark's centre sits on the ball, in ball radii from its centre (x right, y down).
  engine::Vec2 markAt{0.0f, 0.0f};
  // The theme's loop, in the synthesizer's own terms; the window hands it to audio/, which so
  // needs no list of themes (audio sits below render and includes nothing of it).
  ThemeMusic music;
};

namespace themes {
extern const ThemeArt kAbstract;
extern const ThemeArt kFruits;
extern const ThemeArt kBilliards;
extern const ThemeArt kHockey;
}  // namespace themes

struct ThemeArtEntry {
  ThemeType type;
  const ThemeArt* art;
};

// Indexed like kThemes.
inline constexpr std::array kThemeArt{
    ThemeArtEntry{ThemeType::Abstract, &themes::kAbstract},
    ThemeArtEntry{ThemeType::Fruits, &themes::kFruits},
    ThemeArtEntry{ThemeType::Billiards, &themes::kBilliards},
    ThemeArtEntry{ThemeType::Hockey, &themes::kHockey},
};

constexpr bool ThemeArtInOrder() {
  if (kThemeArt.size() != size_t(kThemeCount)) return false;
  for (size_t i = 0; i < kThemeArt.size(); ++i)
    if (kThemeArt[i].type != kThemes[i].type) return false;
  return true;
}
static_assert(ThemeArtInOrder(), "kThemeArt has one entry per theme of kThemes, in ThemeType order");

// A theme's art; the first theme's for None or a value outside the table.
inline const ThemeArt& ArtOf(ThemeType theme) {
  return *kThemeArt[size_t(IsTheme(int(theme)) ? int(theme) : 0)].art;
}
