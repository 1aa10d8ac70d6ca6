#pragma once
#include <SDL.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <unordered_map>
#include <vector>

#include "engine/base/Color.h"
#include "engine/base/Math.h"
#include "engine/platform/Graphics.h"
#include "engine/raster/FrameQueue.h"
#include "engine/raster/Shapes.h"

namespace engine {

class SdlAtlas;
class SdlTexture;

// The SDL backend of the drawing interface: one draw target and its textures.
//
// Two kinds: an offscreen target (SDL's software renderer on a surface; needs no display, so
// tests, CI and screenshots use it) and a window target. A window with a real GPU draws on
// it; one without (no accelerated renderer, or OpenGL rasterized on the CPU) draws offscreen,
// where the art goes straight into the frame, and shows each frame as one texture. Textures
// belong to the target that made them.
//
// Offscreen, what goes straight into the frame (discs, rings, rects, triangles, spheres, plain
// copies of textures and text) goes into the engine's FrameQueue, drawn in bands of rows by a
// few threads at once; the queue is drawn before SDL's renderer draws anything itself, and
// before the pixels are read. Every pixel comes out as SDL's own drawing of it would.
class SdlGraphics : public Graphics {
public:
  ~SdlGraphics() override;
  SdlGraphics(const SdlGraphics&) = delete;
  SdlGraphics& operator=(const SdlGraphics&) = delete;

  // Null (logged) when SDL cannot make the surface or the renderer.
  static std::unique_ptr<SdlGraphics> CreateOffscreen(int width, int height);
  static std::unique_ptr<SdlGraphics> CreateForWindow(SDL_Window* window, int logicalWidth, int logicalHeight);
  // A window drawn offscreen whose finished frames go to `show` (see PlatformOptions::showFrame);
  // the window keeps a renderer only to map presses into the letterboxed screen.
  using ShowFrame = std::function<void(const uint32_t* argb, int width, int height)>;
  static std::unique_ptr<SdlGraphics> CreateShown(SDL_Window* window, int width, int height, ShowFrame show);
  // A target that draws only through `renderer` (which it takes over), as a window with a GPU
  // does: its small textures share one texture. For tests of that path on SDL's software
  // renderer.
  static std::unique_ptr<SdlGraphics> CreateForRenderer(SDL_Renderer* renderer, int width, int height);

  // SDL's renderer, to use directly: the queued drawing is done first.
  SDL_Renderer* renderer() const;
  int width() const override { return _width; }
  int height() const override { return _height; }
  bool offscreen() const { return _surface != nullptr && !_present; }
  // A window drawn offscreen and shown as one texture per frame.
  bool composited() const { return _present != nullptr; }
  const char* rendererName() const override;
  // A window's output over its logical size (a letterboxed window shows it smaller).
  float pixelScale() const override;

  void Clear(Color color) override;
  void FillRect(const FRect& rect, Color color) override;
  void FillVerticalGradient(const FRect& rect, Color top, Color bottom) override;
  // Drawn from a cached texture, or blended straight into an offscreen frame.
  void FillCircle(Vec2 centre, float radius, Color color) override;
  void FillSoftCircle(Vec2 centre, float radius, Color color) override;
  // Only the offscreen target skips the hole; a window draws the whole disc.
  void FillSoftCircleAround(Vec2 centre, float radius, Color color, Vec2 holeCentre, float holeRadius) override;
  void FillRing(Vec2 centre, float outerRadius, float thickness, Color color, float fraction = 1.0f,
                float startDegrees = 0.0f) override;
  void DrawLine(Vec2 from, Vec2 to, float thickness, Color color) override;
  void FillPolygon(std::span<const Vec2> convexPoints, Color color) override;
  void FillTriangles(std::span<const Vertex> vertices, Texture* texture = nullptr) override;

  std::unique_ptr<Texture> CreateTexture(int width, int height, TextureUse use = TextureUse::Static) override;
  std::unique_ptr<Texture> CreateTexture(int width, int height, std::span<const uint32_t> pixels) override;
  bool UpdateTexture(Texture& texture, std::span<const uint32_t> pixels) override;
  // A texture of an SDL surface's pixels (converted to ARGB when they are not); null (logged)
  // on failure.
  std::unique_ptr<Texture> CreateTexture(SDL_Surface* surface);
  // Pixels (ARGB, rows `pitch` bytes apart) into the whole texture.
  bool Fill(Texture& texture, const void* pixels, int pitch);
  // Small textures share one texture (a window drawn through its renderer): pictures made
  // white and coloured per copy then share their place too.
  bool sharesTextures() const { return _atlas != nullptr; }
  // Texels of the shared texture in use (0 where there is none).
  int64_t sharedTexels() const;
  void SetBlending(Texture& texture, bool blend) override;
  void DrawTexture(Texture& texture, const FRect& dst, Color tint = Color::White(), float degrees = 0.0f) override;
  void DrawTextureFull(Texture& texture) override;
  void DrawTexturePart(Texture& texture, const IRect& src, const FRect& dst, Color tint = Color::White()) override;

  void SetClip(const IRect& rect) override;
  void ClearClip() override;
  Texture* SetTarget(Texture* target) override;

  // The offscreen target's queue (other drawing may still be pending there: add to it, never
  // write the pixels); null for a window target, whose pixels SDL keeps to itself.
  FrameQueue* DirectFrame() override;

  // The offscreen frame is drawn by this many threads (1: on the caller's alone) in this many
  // bands of rows; by default BandWorkers::DefaultThreads() in bands of about 64 rows.
  void SetBands(int threads, int bands);
  int bandThreads() const;
  int bands() const;
  // Offscreen, a texture's pixels are kept on this side too, so a plain copy of it is drawn
  // with the frame's bands; this forgets them before the texture is destroyed.
  void ForgetPixels(SDL_Texture* texture);

  // The whole surface of an offscreen target, the renderer's current viewport of a window.
  bool ReadPixels(std::vector<uint32_t>& out, int& width, int& height) const override;
  uint32_t PixelAt(int x, int y) const override;
  bool SavePng(const std::filesystem::path& file) const override;

  // A composited window shows a frame only when its picture differs from the one on screen:
  // the same queued drawing as the frame shown (and nothing drawn by SDL itself) is the same
  // picture, so a still game costs neither the drawing nor the upload. False after a frame
  // that was not shown.
  void Present() override;
  bool pictureChanged() const override { return _pictureChanged; }
  void Flush() override { Sync(); }

  // SDL's own texture behind one of ours (null for null).
  static SDL_Texture* Handle(Texture* texture);
  // `src` of an SDL texture (all of it when null) drawn into dst, tinted; turned by `degrees`
  // about dst's centre.
  void CopyPart(SDL_Texture* texture, const SDL_Rect* src, const SDL_FRect& dst, Color tint = Color::White(),
                float degrees = 0.0f);
  // A blended ARGB texture of SDL's; null (logged) on failure. The caller owns it.
  SDL_Texture* MakeTexture(int width, int height, int access);
  bool CopyScaledAcrossEdge(SDL_Texture* texture, const SDL_Rect* src, const SDL_FRect& dst);
  SDL_Texture* MakeTexture(int width, int height, std::span<const uint32_t> pixels);

  static uint32_t Pack(Color c);
  // The same as engine's PackArgb, PackArgbStepped and UnpackArgb.
  static uint32_t PackStepped(Color c);
  static Color Unpack(uint32_t argb);

private:
  SdlGraphics() = default;
  bool Init(SDL_Renderer* renderer, int width, int height);
  // The renderer rasterizes on the CPU (SDL's software renderer, Mesa's llvmpipe, ...).
  static bool DrawsOnCpu(SDL_Renderer* renderer);
  static bool SoftwareInfo(SDL_Renderer* renderer);
  // Paints the window outside the letterboxed logical screen with the letterbox gradient.
  void PaintLetterbox(SDL_Renderer* renderer) const;
  SDL_Texture* DiscTexture(bool soft);
  bool DrawsDirect() const;
  // Draws what is queued for the frame.
  void Sync() const;
  // One triangle in one colour into the queue, as SDL's software renderer blends it.
  void QueueTriangle(Vec2 a, Vec2 b, Vec2 c, SDL_Color color);
  // The same, before SDL's renderer draws itself.
  void SyncToDraw() {
    Sync();
    if (!_target) _drawnBySdl = true;
  }
  struct PixelCopy;
  struct Bands;
  // A plain copy of the texture at dst queued, when it is one (unscaled, untinted, its pixels
  // known); false leaves it to SDL.
  bool DeferCopy(SDL_Texture* texture, const SDL_FRect& dst);
  bool ReadBack(SDL_Texture* texture, PixelCopy& copy);
  PixelCopy* CopyOf(SDL_Texture* texture, bool make);
  // Offscreen, the texture's pixels as filled, kept for queued copies.
  void KeepCopy(SDL_Texture* texture, const void* pixels, int pitch);
  // Small discs come ready-coloured and at their exact size: SDL's software renderer blends
  // a plain copy several times faster than a scaled or colour-modulated one.
  SDL_Texture* ExactDisc(int radius, bool soft, Color color);
  // On a window: a white disc of this radius in the shared texture, coloured as it is copied,
  // so discs of every colour join one draw call.
  const SdlTexture* DiscSprite(int radius, bool soft);
  // Gives untextured vertices the shared texture's white block: the texture to draw them
  // with (null without one).
  SDL_Texture* Solid(std::span<SDL_Vertex> vertices) const;
  void DrawDisc(Vec2 centre, float radius, Color color, bool soft, const Vec2* holeCentre = nullptr,
                float holeRadius = 0.0f);
  struct Cached {
    SDL_Texture* texture = nullptr;
    uint64_t lastUsed = 0;
  };

  SDL_Surface* _surface = nullptr;
  SDL_Renderer* _renderer = nullptr;
  // A composited window: its renderer and the texture each frame is shown through.
  SDL_Renderer* _present = nullptr;
  SDL_Texture* _frameTexture = nullptr;
  // A shown window: where each finished frame goes (its _present only maps presses).
  ShowFrame _show;
  int _width = 0;
  int _height = 0;
  SDL_Texture* _disc = nullptr;
  SDL_Texture* _softDisc = nullptr;
  // Where a scaled copy that crosses the frame's edge is scaled first, kept from copy to copy
  // (SDL's software renderer would make and free a surface for each one).
  SDL_Texture* _scaleScratch = nullptr;
  int _scaleScratchWidth = 0;
  int _scaleScratchHeight = 0;
  std::unordered_map<uint64_t, Cached> _discs;
  struct Sprite {
    std::unique_ptr<Texture> texture;
    uint64_t lastUsed = 0;
  };
  std::unordered_map<int, Sprite> _discSprites;
  // A window's shared texture; textures in it keep it alive.
  std::shared_ptr<SdlAtlas> _atlas;
  DiscMasks _masks;
  uint64_t _frame = 1;
  Texture* _target = nullptr;
  // Scratch for ring and polygon triangles, kept so steady frames don't allocate.
  std::vector<SDL_Vertex> _scratch;
  // The offscreen frame's queue and its threads.
  std::unique_ptr<Bands> _bands;
  // This frame drew into the window's frame other than through the queue.
  bool _drawnBySdl = false;
  bool _pictureChanged = true;
  uint64_t _shownFrame = 0;
};

}  // namespace engine
