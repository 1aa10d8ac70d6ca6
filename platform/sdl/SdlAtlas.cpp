#include "platform/sdl/SdlAtlas.h"

#include <algorithm>
#include <string>

#include "engine/base/Log.h"

namespace engine {

namespace {
// Transparent texels around each sprite: one covers bilinear filtering at any scale.
constexpr int kBorder = 1;
constexpr int kWhiteBlock = 8;
}  // namespace

SdlAtlas::SdlAtlas(SDL_Renderer* renderer) : _renderer(renderer) {
  _texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, kSize, kSize);
  if (!_texture) {
    Log::Warning(std::string("Graphics: no shared sprite texture (") + SDL_GetError() +
                 "); sprites get textures of their own");
    return;
  }
  SDL_SetTextureBlendMode(_texture, SDL_BLENDMODE_BLEND);
  _zeros.assign(size_t(kMaxSprite + 2 * kBorder) * size_t(kMaxSprite + 2 * kBorder), 0u);
  // The white block sits in the first cell; its middle is sampled, so filtering stays white.
  const std::optional<SDL_Rect> white = Allocate(kWhiteBlock, kWhiteBlock);
  if (!white) return;
  const std::vector<uint32_t> pixels(size_t(kWhiteBlock * kWhiteBlock), 0xFFFFFFFFu);
  Fill(*white, pixels.data(), kWhiteBlock * 4);
  _white = {(float(white->x) + float(kWhiteBlock) * 0.5f) / float(kSize),
            (float(white->y) + float(kWhiteBlock) * 0.5f) / float(kSize)};
}

SdlAtlas::~SdlAtlas() {
  if (_texture) SDL_DestroyTexture(_texture);
}

void SdlAtlas::Detach() {
  if (_texture) SDL_DestroyTexture(_texture);
  _texture = nullptr;
  _renderer = nullptr;
  _free.clear();
  _cells.clear();
  _shelves.clear();
}

int SdlAtlas::Class(int pixels) {
  const int step = pixels <= 64 ? 8 : 16;
  return (pixels + step - 1) / step * step;
}

std::optional<SDL_Rect> SdlAtlas::Allocate(int width, int height) {
  if (!_texture || width <= 0 || height <= 0 || width > kMaxSprite || height > kMaxSprite) return std::nullopt;
  const int cw = Class(width + 2 * kBorder), ch = Class(height + 2 * kBorder);
  std::optional<SDL_Rect> cell;
  if (auto it = _free.find({cw, ch}); it != _free.end() && !it->second.empty()) {
    cell = it->second.back();
    it->second.pop_back();
  } else {
    cell = Cut(cw, ch);
  }
  if (!cell) {
    // Nothing left to cut: the smallest released cell that holds it.
    auto best = _free.end();
    for (auto it = _free.begin(); it != _free.end(); ++it)
      if (!it->second.empty() && it->first.first >= cw && it->first.second >= ch &&
          (best == _free.end() || it->first.first * it->first.second < best->first.first * best->first.second))
        best = it;
    if (best != _free.end()) {
      cell = best->second.back();
      best->second.pop_back();
    }
  }
  if (!cell) {
    if (!_warned)
      Log::Warning("Graphics: the shared sprite texture is full; further sprites get textures of their own");
    _warned = true;
    return std::nullopt;
  }
  Clear(*cell);
  _used += int64_t(cell->w) * cell->h;
  _cells[{cell->x + kBorder, cell->y + kBorder}] = *cell;
  return SDL_Rect{cell->x + kBorder, cell->y + kBorder, width, height};
}

std::optional<SDL_Rect> SdlAtlas::Cut(int cellWidth, int cellHeight) {
  // A shelf a little taller than the cell takes it too: a shelf per height class would use
  // the texture's height up quickly.
  for (Shelf& s : _shelves)
    if (s.height >= cellHeight && s.height <= cellHeight + cellHeight / 4 && s.x + cellWidth <= kSize) {
      const SDL_Rect cell{s.x, s.y, cellWidth, cellHeight};
      s.x += cellWidth;
      return cell;
    }
  if (_nextY + cellHeight > kSize) return std::nullopt;
  _shelves.push_back({_nextY, cellHeight, cellWidth});
  const SDL_Rect cell{0, _nextY, cellWidth, cellHeight};
  _nextY += cellHeight;
  return cell;
}

void SdlAtlas::Clear(const SDL_Rect& cell) {
  // A reused cell still holds its last sprite; a new one holds whatever the texture began with.
  SDL_UpdateTexture(_texture, &cell, _zeros.data(), cell.w * 4);
}

void SdlAtlas::Release(const SDL_Rect& rect) {
  if (!_texture) return;
  const auto it = _cells.find({rect.x, rect.y});
  if (it == _cells.end()) return;
  const SDL_Rect cell = it->second;
  _cells.erase(it);
  _free[{cell.w, cell.h}].push_back(cell);
  _used -= int64_t(cell.w) * cell.h;
}

bool SdlAtlas::Fill(const SDL_Rect& rect, const void* pixels, int pitch) {
  if (!_texture) return false;
  if (SDL_UpdateTexture(_texture, &rect, pixels, pitch) != 0) {
    Log::Error(std::string("Graphics: cannot fill a sprite: ") + SDL_GetError());
    return false;
  }
  return true;
}

}  // namespace engine
