#pragma once
#include <SDL.h>

#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace engine {

// One texture that the window's small sprites share: ball pictures, discs, text and a block
// of white for untextured shapes. SDL draws consecutive geometry with the same texture and
// blend mode as one draw call, so a frame of many small pieces costs a few calls instead of
// one per piece (a CPU-rasterized WebGL spends most of a frame on the calls themselves).
//
// Cells are cut in rows ("shelves") of one height class; a released cell is kept for the
// next sprite of its size class, or a smaller one once nothing is left to cut. Each sprite
// keeps a transparent border, so filtering at its edge never picks up a neighbour.
class SdlAtlas {
public:
  static constexpr int kSize = 2048;
  // Sprites larger than this on either side get textures of their own.
  static constexpr int kMaxSprite = 256;

  explicit SdlAtlas(SDL_Renderer* renderer);
  ~SdlAtlas();
  SdlAtlas(const SdlAtlas&) = delete;
  SdlAtlas& operator=(const SdlAtlas&) = delete;

  bool ok() const { return _texture != nullptr; }
  SDL_Texture* texture() const { return _texture; }
  // Room for a width x height sprite (cleared to transparent): the rect its pixels go in.
  // Nothing when it is too large or the atlas is full.
  std::optional<SDL_Rect> Allocate(int width, int height);
  void Release(const SDL_Rect& rect);
  // A sprite's pixels (ARGB8888, rows `pitch` bytes apart) into its rect.
  bool Fill(const SDL_Rect& rect, const void* pixels, int pitch);
  // Where untextured shapes sample: the middle of the white block, in texture coordinates.
  SDL_FPoint white() const { return _white; }
  // The renderer is going away: its textures go with it, so nothing is released later.
  void Detach();
  // Texels in cells handed out and not released.
  int64_t usedTexels() const { return _used; }

private:
  struct Shelf {
    int y = 0, height = 0, x = 0;
  };
  // The size class of a sprite with its border: rounded up, so cells are reused by sprites
  // of about the same size.
  static int Class(int pixels);
  std::optional<SDL_Rect> Cut(int cellWidth, int cellHeight);
  void Clear(const SDL_Rect& cell);

  SDL_Renderer* _renderer = nullptr;
  SDL_Texture* _texture = nullptr;
  std::vector<Shelf> _shelves;
  int _nextY = 0;
  std::map<std::pair<int, int>, std::vector<SDL_Rect>> _free;  // cells by (width, height) class
  // The cell each handed-out rect sits in, by the rect's corner (a cell may be larger than
  // the rect's class).
  std::map<std::pair<int, int>, SDL_Rect> _cells;
  std::vector<uint32_t> _zeros;
  SDL_FPoint _white{0.0f, 0.0f};
  int64_t _used = 0;
  bool _warned = false;
};

}  // namespace engine
