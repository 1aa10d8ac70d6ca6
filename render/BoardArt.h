#pragma once
#include <array>
#include <memory>
#include <vector>

#include "engine/base/Math.h"
#include "core/GameTypes.h"
#include "render/Looks.h"

namespace engine {
class Graphics;
class Texture;
}

// The themes' boards, painted by each theme's board painter (kThemeArt) once into a
// screen-sized texture per theme and redrawn when the view changes.
class BoardArt {
public:
  // Where the board is on the screen: logical pixels per world unit and the pixel of the
  // world origin (y down), and the board's inside and launcher places in world units.
  struct View {
    float pixelsPerUnit = 1.0f;
    engine::Vec2 origin{0.0f};
    engine::Vec2 boardMin{-5.35f, -7.3f};
    engine::Vec2 boardMax{5.35f, 6.1f};
    engine::Vec2 launcher{0.0f, -6.6f};
    std::vector<engine::Vec2> slots;
    bool operator==(const View&) const = default;
    engine::Vec2 ToScreen(engine::Vec2 world) const {
      return {origin.x + world.x * pixelsPerUnit, origin.y - world.y * pixelsPerUnit};
    }
  };

  BoardArt(engine::Graphics& graphics, const Looks& looks);
  ~BoardArt();
  BoardArt(const BoardArt&) = delete;
  BoardArt& operator=(const BoardArt&) = delete;

  // The painted board for this theme and view (null when no texture could be made).
  engine::Texture* Board(ThemeType theme, const View& view);

private:
  void Paint(ThemeType theme, const View& view);

  engine::Graphics& _g;
  const Looks& _looks;
  std::array<std::unique_ptr<engine::Texture>, kThemeCount> _textures;
  std::array<View, kThemeCount> _views{};
  std::array<bool, kThemeCount> _painted{};
};
