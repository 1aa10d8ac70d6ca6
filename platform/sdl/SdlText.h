#pragma once
#include <SDL.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/Color.h"
#include "engine/platform/Graphics.h"
#include "engine/base/Math.h"
#include "engine/ui/TextLayout.h"

typedef struct _TTF_Font TTF_Font;

namespace engine {

class SdlGraphics;

// Text drawn with the DejaVu font that ships with the build. Each (string, size, style,
// outline, colour with its alpha) is rendered once into a texture, so a steady frame makes no
// new ones and the software renderer copies it without modulation (its fast path). Renders
// not drawn for a while are dropped.
class SdlText : public Fonts {
public:
  // The fonts' folder: the one set by Fonts::UseFontDir (the game's assets), else the
  // build's copy, else Debian's fonts-dejavu-core.
  static std::filesystem::path DefaultFontDir();

  explicit SdlText(SdlGraphics& graphics, std::filesystem::path fontDir = DefaultFontDir());
  ~SdlText() override;
  SdlText(const SdlText&) = delete;
  SdlText& operator=(const SdlText&) = delete;

  bool ok() const override { return _ok; }

  struct Rendered {
    Texture* texture = nullptr;
    int width = 0;
    int height = 0;
  };
  // The render of a string at a pixel size in a colour (cached); outline > 0 renders its
  // outline ring of that many pixels instead. Empty for an empty string or no font.
  Rendered Render(std::string_view text, int pixelSize, FontStyle style = FontStyle::Bold, int outline = 0,
                  Color color = Color::White());
  bool RenderCoverage(std::string_view text, int pixelSize, FontStyle style, std::vector<uint8_t>& alpha,
                      int& width, int& height) override;
  Vec2 Measure(std::string_view text, int pixelSize, FontStyle style = FontStyle::Bold) override;
  Vec2 Size(std::string_view text, int pixelSize, FontStyle style = FontStyle::Bold) override;
  float LineSkip(int pixelSize, FontStyle style = FontStyle::Bold) override;

  void DrawCentered(std::string_view text, Vec2 centre, int pixelSize, Color color, FontStyle style = FontStyle::Bold,
                    int outline = 0, Color outlineColor = Color::Black()) override;
  void DrawInBox(std::string_view text, const FRect& box, float ax, float ay, int pixelSize, Color color,
                 FontStyle style = FontStyle::Regular) override;

  // Drops renders unused for a few seconds.
  void EndFrame() override;
  size_t cachedCount() const { return _entries.size(); }

private:
  struct Entry {
    std::string text;
    int size = 0;
    FontStyle style = FontStyle::Regular;
    int outline = 0;
    uint32_t rgb = 0xFFFFFFFF;  // ARGB
    Rendered rendered;
    std::unique_ptr<Texture> texture;  // rendered.texture
    uint64_t lastUsed = 0;
  };
  TTF_Font* Font(int pixelSize, FontStyle style, int outline);
  // What a render is coloured with as it is drawn: its colour where renders are white.
  Color Tint(Color color) const;

  SdlGraphics& _graphics;
  std::filesystem::path _fontDir;
  bool _ok = false;
  bool _warned = false;
  std::map<uint64_t, TTF_Font*> _fonts;
  std::vector<Entry> _entries;
  uint64_t _frame = 1;
};

// The font as the interface's text layout measures it.
using SdlTextMeasure = FontMeasure;

}  // namespace engine
