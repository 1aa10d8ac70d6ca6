#pragma once
#include <SDL.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <unordered_map>
#include <vector>

#include "engine/Color.h"
#include "engine/Math.h"
#include "engine/SphereRasterizer.h"

namespace engine {

// One draw target and the primitives the game's art is made of. Coordinates are logical
// pixels with the origin at the top-left (SDL's convention); a window target letterboxes
// its logical size into whatever size the window has.
//
// Two kinds: an offscreen target (SDL's software renderer on a surface; needs no display, so
// tests, CI and screenshots use it) and a window target. A window with a real GPU draws on
// it; one without (no accelerated renderer, or OpenGL rasterized on the CPU) draws offscreen,
// where the art goes straight into the frame, and shows each frame as one texture. Textures
// belong to the target that made them.
class SdlGraphics {
public:
  ~SdlGraphics();
  SdlGraphics(const SdlGraphics&) = delete;
  SdlGraphics& operator=(const SdlGraphics&) = delete;

  // Null (logged) when SDL cannot make the surface or the renderer.
  static std::unique_ptr<SdlGraphics> CreateOffscreen(int width, int height);
  static std::unique_ptr<SdlGraphics> CreateForWindow(SDL_Window* window, int logicalWidth, int logicalHeight);

  SDL_Renderer* renderer() const { return _renderer; }
  int width() const { return _width; }
  int height() const { return _height; }
  bool offscreen() const { return _surface != nullptr && !_present; }
  // A window drawn offscreen and shown as one texture per frame.
  bool composited() const { return _present != nullptr; }
  // "software", "opengl", ...
  const char* rendererName() const;

  void Clear(Color color);
  void FillRect(const SDL_FRect& rect, Color color);
  // A rectangle whose colour runs from top to bottom.
  void FillVerticalGradient(const SDL_FRect& rect, Color top, Color bottom);
  // Anti-aliased disc, drawn from a cached texture.
  void FillCircle(Vec2 centre, float radius, Color color);
  // A disc whose alpha falls off smoothly from the centre (glows, shadows, particles).
  void FillSoftCircle(Vec2 centre, float radius, Color color);
  // The same, leaving out a disc that is painted over opaquely right after (a ball over its
  // own shadow or trail), where blending would be wasted work. Only the offscreen target
  // skips it; a window draws the whole disc.
  void FillSoftCircleAround(Vec2 centre, float radius, Color color, Vec2 holeCentre, float holeRadius);
  // A ring of the given thickness; fraction 0..1 of it drawn clockwise from startDegrees
  // (0 = up).
  void FillRing(Vec2 centre, float outerRadius, float thickness, Color color, float fraction = 1.0f,
                float startDegrees = 0.0f);
  void DrawLine(Vec2 from, Vec2 to, float thickness, Color color);
  void FillPolygon(std::span<const Vec2> convexPoints, Color color);
  void FillTriangles(std::span<const SDL_Vertex> vertices, SDL_Texture* texture = nullptr);

  // A texture drawn into dst, tinted (colour modulates, alpha fades). Turned by `degrees`
  // clockwise about dst's centre when non-zero.
  void DrawTexture(SDL_Texture* texture, const SDL_FRect& dst, Color tint = Color::White(), float degrees = 0.0f);
  // Source rect in texels.
  void DrawTexturePart(SDL_Texture* texture, const SDL_Rect& src, const SDL_FRect& dst,
                       Color tint = Color::White());

  // A blended ARGB texture of this size; null (logged) on failure. The caller owns it.
  SDL_Texture* CreateTexture(int width, int height, bool streaming = false);
  // A texture holding these pixels (ARGB8888, straight alpha, rows of width).
  SDL_Texture* CreateTexture(int width, int height, std::span<const uint32_t> pixels);
  bool UpdateTexture(SDL_Texture* texture, int width, std::span<const uint32_t> pixels);

  // The offscreen target's pixels, to draw straight into (SDL's queued drawing is flushed
  // first); false for a window target, whose pixels SDL keeps to itself.
  bool DirectPixels(SphereRasterizer::Target& out);

  // Reads what has been drawn (ARGB8888 rows): the whole surface of an offscreen target, the
  // renderer's current viewport of a window.
  bool ReadPixels(std::vector<uint32_t>& out, int& width, int& height) const;
  uint32_t PixelAt(int x, int y) const;
  // Writes what has been drawn to a PNG; false (logged) when it cannot.
  bool SavePng(const std::filesystem::path& file) const;

  void Present();

  static uint32_t Pack(Color c);
  // The colour with its alpha rounded to one of 32 steps (0 and 255 kept): the key of
  // ready-coloured renders, so fading ones reuse a few textures.
  static uint32_t PackStepped(Color c);
  static Color Unpack(uint32_t argb);

private:
  SdlGraphics() = default;
  bool Init(SDL_Renderer* renderer, int width, int height);
  // The renderer rasterizes on the CPU (SDL's software renderer, Mesa's llvmpipe, ...).
  static bool DrawsOnCpu(SDL_Renderer* renderer);
  static bool SoftwareInfo(SDL_Renderer* renderer);
  SDL_Texture* DiscTexture(bool soft);
  bool DrawsDirect() const;
  // Small discs come ready-coloured and at their exact size: SDL's software renderer blends
  // a plain copy several times faster than a scaled or colour-modulated one.
  SDL_Texture* ExactDisc(int radius, bool soft, Color color);
  void DrawDisc(Vec2 centre, float radius, Color color, bool soft, const Vec2* holeCentre = nullptr,
                float holeRadius = 0.0f);
  // Coverage (0..255) of a disc of this radius, 2r x 2r, made once per radius, and each
  // row's run of covered columns.
  struct Mask {
    std::vector<uint8_t> alpha;
    std::vector<int16_t> start, end;
  };
  const Mask& DiscMask(int radius, bool soft);
  // Blends a full ring (anti-aliased band between two circles) straight into the surface.
  void BlendRing(Vec2 centre, float outer, float inner, Color color);
  // Blends a disc's mask in one colour straight into the offscreen surface.
  void BlendDisc(int left, int top, int radius, bool soft, Color color, const Vec2* holeCentre, float holeRadius);
  struct Cached {
    SDL_Texture* texture = nullptr;
    uint64_t lastUsed = 0;
  };

  SDL_Surface* _surface = nullptr;
  SDL_Renderer* _renderer = nullptr;
  // A composited window: its renderer and the texture each frame is shown through.
  SDL_Renderer* _present = nullptr;
  SDL_Texture* _frameTexture = nullptr;
  int _width = 0;
  int _height = 0;
  SDL_Texture* _disc = nullptr;
  SDL_Texture* _softDisc = nullptr;
  std::unordered_map<uint64_t, Cached> _discs;
  std::array<std::vector<Mask>, 2> _masks;
  uint64_t _frame = 1;
  // Scratch for ring and polygon triangles, kept so steady frames don't allocate.
  std::vector<SDL_Vertex> _scratch;
};

}  // namespace engine
