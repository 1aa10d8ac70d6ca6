#pragma once
#include <SDL.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Color.h"
#include "engine/Math.h"
#include "engine/TextLayout.h"

typedef struct _TTF_Font TTF_Font;

namespace engine {

class SdlGraphics;

enum class FontStyle { Regular, Bold };

// Text drawn with the DejaVu font that ships with the build. Each (string, size, style,
// outline, colour with its alpha) is rendered once into a texture, so a steady frame makes no
// new ones and the software renderer copies it without modulation (its fast path). Renders
// not drawn for a while are dropped.
class SdlText {
public:
  // The fonts' folder: the one set by UseFontDir (the game's assets), else the build's copy,
  // else Debian's fonts-dejavu-core.
  static std::filesystem::path DefaultFontDir();
  static void UseFontDir(std::filesystem::path dir);

  explicit SdlText(SdlGraphics& graphics, std::filesystem::path fontDir = DefaultFontDir());
  ~SdlText();
  SdlText(const SdlText&) = delete;
  SdlText& operator=(const SdlText&) = delete;

  // False (logged once) when no font could be opened: text is then not drawn.
  bool ok() const { return _ok; }

  struct Rendered {
    SDL_Texture* texture = nullptr;
    int width = 0;
    int height = 0;
  };
  // The render of a string at a pixel size in a colour (cached); outline > 0 renders its
  // outline ring of that many pixels instead. Empty for an empty string or no font.
  Rendered Render(std::string_view text, int pixelSize, FontStyle style = FontStyle::Bold, int outline = 0,
                  Color color = Color::White());
  // Alpha coverage of a string as a width x height grey image (for painting into art).
  bool RenderCoverage(std::string_view text, int pixelSize, FontStyle style, std::vector<uint8_t>& alpha,
                      int& width, int& height);
  Vec2 Measure(std::string_view text, int pixelSize, FontStyle style = FontStyle::Bold);
  // The size a string takes, asked of the font without rendering it; (0, 0) with no font.
  Vec2 Size(std::string_view text, int pixelSize, FontStyle style = FontStyle::Bold);
  // The distance between two lines' tops at that size.
  float LineSkip(int pixelSize, FontStyle style = FontStyle::Bold);

  // Draws the string with its box's centre at `centre`; `outline` pixels of outlineColor
  // behind it when given.
  void DrawCentered(std::string_view text, Vec2 centre, int pixelSize, Color color, FontStyle style = FontStyle::Bold,
                    int outline = 0, Color outlineColor = Color::Black());
  // Draws inside a box, anchored by (ax, ay): 0 = left/top, 0.5 = centre, 1 = right/bottom.
  void DrawInBox(std::string_view text, const SDL_FRect& box, float ax, float ay, int pixelSize, Color color,
                 FontStyle style = FontStyle::Regular);

  // Call once per frame: drops renders unused for a few seconds.
  void EndFrame();
  size_t cachedCount() const { return _entries.size(); }

private:
  struct Entry {
    std::string text;
    int size = 0;
    FontStyle style = FontStyle::Regular;
    int outline = 0;
    uint32_t rgb = 0xFFFFFFFF;  // ARGB
    Rendered rendered;
    uint64_t lastUsed = 0;
  };
  TTF_Font* Font(int pixelSize, FontStyle style, int outline);

  SdlGraphics& _graphics;
  std::filesystem::path _fontDir;
  bool _ok = false;
  bool _warned = false;
  std::map<uint64_t, TTF_Font*> _fonts;
  std::vector<Entry> _entries;
  uint64_t _frame = 1;
};

// The font as the interface's text layout measures it (bold, as the interface draws it).
class SdlTextMeasure : public TextMeasure {
public:
  explicit SdlTextMeasure(SdlText& text, FontStyle style = FontStyle::Bold) : _text(text), _style(style) {}
  float Width(std::string_view text, int pixelSize) const override { return _text.Size(text, pixelSize, _style).x; }
  float LineHeight(int pixelSize) const override { return _text.LineSkip(pixelSize, _style); }

private:
  SdlText& _text;
  FontStyle _style;
};

}  // namespace engine
