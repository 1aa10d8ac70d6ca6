#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/base/Color.h"
#include "engine/base/Math.h"
#include "engine/ui/TextLayout.h"

namespace engine {

class FrameQueue;

// The 2-D drawing contract: everything the game's art is drawn with. A backend implements
// Graphics and Fonts (platform/sdl; the browser's platform/web draws through the SDL one); the
// game draws only through them.
//
// Coordinates are logical pixels with the origin at the top-left and y down. A window's
// target letterboxes its logical size into whatever size the window has. Colours are straight
// (not premultiplied) alpha and blend "over" what is drawn.

// A rectangle in logical pixels (y down).
struct FRect {
  float x = 0.0f;
  float y = 0.0f;
  float w = 0.0f;
  float h = 0.0f;
};

// A rectangle of whole pixels (y down): clip rects and parts of a texture in texels.
struct IRect {
  int x = 0;
  int y = 0;
  int w = 0;
  int h = 0;
};

// A triangle's corner: its place, its colour (modulating the texture, if any) and its
// texture coordinates (0..1 across the texture).
struct Vertex {
  Vec2 position{0.0f};
  Rgba8 color{};
  Vec2 uv{0.0f};
};

// The colour packed as ARGB (the pixel format of every texture).
uint32_t PackArgb(Color c);
// The colour with its alpha rounded to one of 32 steps (0 and 255 kept): the key of
// ready-coloured renders, so fading ones reuse a few textures.
uint32_t PackArgbStepped(Color c);
Color UnpackArgb(uint32_t argb);

// Pixels held by the target that made them (ARGB8888, straight alpha). Dropping the handle
// frees them; a texture is drawn only by its own target and must not outlive it.
class Texture {
public:
  virtual ~Texture() = default;
  Texture(const Texture&) = delete;
  Texture& operator=(const Texture&) = delete;
  int width() const { return _width; }
  int height() const { return _height; }

protected:
  Texture(int width, int height) : _width(width), _height(height) {}

private:
  int _width;
  int _height;
};

// What a texture is for: pixels given once, pixels replaced often (a ball's sprite), or a
// picture drawn into (a board painted once, then copied each frame).
enum class TextureUse { Static, Streaming, Target };

class Graphics {
public:
  virtual ~Graphics() = default;

  // The logical size drawn into.
  virtual int width() const = 0;
  virtual int height() const = 0;
  // "software", "opengl", ... for the log.
  virtual const char* rendererName() const = 0;
  // Pixels shown per logical pixel (at most 1): a picture made at this scale is as sharp as
  // the screen shows it, for less work than one at the logical size.
  virtual float pixelScale() const { return 1.0f; }

  // --- filled shapes
  virtual void Clear(Color color) = 0;
  virtual void FillRect(const FRect& rect, Color color) = 0;
  // A rectangle whose colour runs from top to bottom.
  virtual void FillVerticalGradient(const FRect& rect, Color top, Color bottom) = 0;
  // An anti-aliased disc.
  virtual void FillCircle(Vec2 centre, float radius, Color color) = 0;
  // A disc whose alpha falls off smoothly from the centre (glows, shadows, particles).
  virtual void FillSoftCircle(Vec2 centre, float radius, Color color) = 0;
  // The same, where the part inside the hole disc may be left out: it is painted over
  // opaquely right after (a ball over its own shadow or trail), so blending it is wasted.
  virtual void FillSoftCircleAround(Vec2 centre, float radius, Color color, Vec2 holeCentre, float holeRadius) = 0;
  // A ring of the given thickness; fraction 0..1 of it drawn clockwise from startDegrees
  // (0 = up).
  virtual void FillRing(Vec2 centre, float outerRadius, float thickness, Color color, float fraction = 1.0f,
                        float startDegrees = 0.0f) = 0;
  virtual void DrawLine(Vec2 from, Vec2 to, float thickness, Color color) = 0;
  virtual void FillPolygon(std::span<const Vec2> convexPoints, Color color) = 0;
  // Triangles, three vertices each (a trailing partial one is ignored); textured when a
  // texture is given, the vertex colours modulating it.
  virtual void FillTriangles(std::span<const Vertex> vertices, Texture* texture = nullptr) = 0;

  // --- textures and sprites
  // A blended texture of this size; null (logged) on failure.
  virtual std::unique_ptr<Texture> CreateTexture(int width, int height, TextureUse use = TextureUse::Static) = 0;
  // A static texture holding these pixels (rows of width).
  virtual std::unique_ptr<Texture> CreateTexture(int width, int height, std::span<const uint32_t> pixels) = 0;
  virtual bool UpdateTexture(Texture& texture, std::span<const uint32_t> pixels) = 0;
  // Whether the texture's alpha blends when drawn; an opaque picture copied over everything
  // (a board) draws faster without.
  virtual void SetBlending(Texture& texture, bool blend) = 0;
  // A texture drawn into dst, tinted (colour modulates, alpha fades); turned by `degrees`
  // clockwise about dst's centre when non-zero.
  virtual void DrawTexture(Texture& texture, const FRect& dst, Color tint = Color::White(), float degrees = 0.0f) = 0;
  // The same over the whole target.
  virtual void DrawTextureFull(Texture& texture) = 0;
  // A part of the texture (texels) drawn into dst.
  virtual void DrawTexturePart(Texture& texture, const IRect& src, const FRect& dst, Color tint = Color::White()) = 0;

  // --- clip rects and render targets
  // Drawing is cut to the rect until ClearClip.
  virtual void SetClip(const IRect& rect) = 0;
  virtual void ClearClip() = 0;
  // Draws into a Target texture (null: back to the screen); the previous target is returned.
  virtual Texture* SetTarget(Texture* target) = 0;

  // --- the CPU's way in
  // The queue of drawing done on the CPU straight into the frame (a target drawn in
  // software), to add drawing of one's own to (spheres) in order with the rest; null when the
  // backend keeps its pixels to itself, or while a texture target or a clip is set.
  virtual FrameQueue* DirectFrame() { return nullptr; }

  // --- reading back
  // What has been drawn (ARGB8888 rows).
  virtual bool ReadPixels(std::vector<uint32_t>& out, int& width, int& height) const = 0;
  // One pixel of what has been drawn (ARGB), 0 outside or where it cannot be read.
  virtual uint32_t PixelAt(int x, int y) const = 0;
  // Writes what has been drawn to a PNG; false (logged) when it cannot.
  virtual bool SavePng(const std::filesystem::path& file) const = 0;

  // Ends the frame: shows it (a window) or finishes its drawing (offscreen).
  virtual void Present() = 0;
  // Draws whatever is still queued, so what queued drawing refers to (a caller's sphere
  // rasterizer and its maps) may go away.
  virtual void Flush() {}
  // False when the frame just presented was the picture already on screen, so it was neither
  // drawn nor shown again: a loop may then let the device rest.
  virtual bool pictureChanged() const { return true; }

  // --- what a window shows around the logical screen where its shape differs (letterbox
  // bands): a gradient from the top colour to the bottom one, the frame's own backdrop, so
  // the screen reads as one picture rather than a box in black.
  void SetLetterbox(Color top, Color bottom) {
    _letterboxTop = top;
    _letterboxBottom = bottom;
  }
  Color letterboxTop() const { return _letterboxTop; }
  Color letterboxBottom() const { return _letterboxBottom; }

private:
  Color _letterboxTop = Color(0.0f, 0.0f, 0.0f, 1.0f);
  Color _letterboxBottom = Color(0.0f, 0.0f, 0.0f, 1.0f);
};

enum class FontStyle { Regular, Bold };

// Text in the font that ships with the build, drawn on the target the fonts were made for.
class Fonts {
public:
  virtual ~Fonts() = default;

  // The fonts' folder for every Fonts made afterwards (the game's assets); empty: the
  // backend's own default.
  static void UseFontDir(std::filesystem::path dir);
  static const std::filesystem::path& fontDir();

  // False (logged once) when no font could be opened: text is then not drawn.
  virtual bool ok() const = 0;
  // The size a string takes, asked of the font without drawing it; (0, 0) with no font.
  virtual Vec2 Size(std::string_view text, int pixelSize, FontStyle style = FontStyle::Bold) = 0;
  // The size of the drawn string (its render), which may differ from Size by a pixel.
  virtual Vec2 Measure(std::string_view text, int pixelSize, FontStyle style = FontStyle::Bold) = 0;
  // The distance between two lines' tops at that size.
  virtual float LineSkip(int pixelSize, FontStyle style = FontStyle::Bold) = 0;
  // Alpha coverage of a string as a width x height grey image (for painting into art).
  virtual bool RenderCoverage(std::string_view text, int pixelSize, FontStyle style, std::vector<uint8_t>& alpha,
                              int& width, int& height) = 0;

  // Draws the string with its box's centre at `centre`; `outline` pixels of outlineColor
  // behind it when given.
  virtual void DrawCentered(std::string_view text, Vec2 centre, int pixelSize, Color color,
                            FontStyle style = FontStyle::Bold, int outline = 0,
                            Color outlineColor = Color::Black()) = 0;
  // Draws inside a box, anchored by (ax, ay): 0 = left/top, 0.5 = centre, 1 = right/bottom.
  virtual void DrawInBox(std::string_view text, const FRect& box, float ax, float ay, int pixelSize, Color color,
                         FontStyle style = FontStyle::Regular) = 0;

  // Once per frame: lets the backend drop renders unused for a while.
  virtual void EndFrame() = 0;

private:
  static std::filesystem::path _fontDir;
};

// The fonts as the interface's text layout measures them (bold, as the interface draws it).
class FontMeasure : public TextMeasure {
public:
  explicit FontMeasure(Fonts& fonts, FontStyle style = FontStyle::Bold) : _fonts(fonts), _style(style) {}
  float Width(std::string_view text, int pixelSize) const override { return _fonts.Size(text, pixelSize, _style).x; }
  float LineHeight(int pixelSize) const override { return _fonts.LineSkip(pixelSize, _style); }

private:
  Fonts& _fonts;
  FontStyle _style;
};

// A target of its own that needs no display (screenshots, icons, checks), with its fonts.
// The fonts draw on the target, so they always go first.
struct Offscreen {
  std::unique_ptr<Graphics> graphics;
  std::unique_ptr<Fonts> fonts;

  Offscreen() = default;
  Offscreen(Offscreen&&) = default;
  Offscreen& operator=(Offscreen&& other) noexcept {
    fonts.reset();
    graphics = std::move(other.graphics);
    fonts = std::move(other.fonts);
    return *this;
  }
  ~Offscreen() { fonts.reset(); }
  explicit operator bool() const { return graphics && fonts; }
};

// Made by the backend linked in; empty (logged) when it cannot be.
Offscreen CreateOffscreen(int width, int height);

}  // namespace engine
