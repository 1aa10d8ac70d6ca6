/*
 * Turns strings into textures with SDL_ttf and draws them through an SdlGraphics target. Fonts are
 * opened on first use and kept until destruction, while finished renders are kept in a list that
 * drawing and Measure search before rasterizing again. EndFrame advances the frame count that ages
 * those renders, so it belongs after a frame's drawing, as SdlPlatform::Present calls it. When no
 * font can be opened, drawing does nothing.
 */
#include "platform/sdl/SdlText.h"

#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/base/Log.h"
#include "platform/sdl/SdlGraphics.h"

namespace engine {

namespace {
// Renders not drawn for this many frames (about 5 s) are dropped.
constexpr uint64_t kKeepFrames = 300;
constexpr int kMinSize = 4;
constexpr int kMaxSize = 512;

const char* FileOf(FontStyle style) { return style == FontStyle::Bold ? "DejaVuSans-Bold.ttf" : "DejaVuSans.ttf"; }
}  // namespace

// Takes the first directory that holds the regular face: the chosen one, then the one set at build
// time. The last fallback is returned unchecked, so a missing font shows up only when Font tries
// to open it. The error_code overload keeps exists from throwing.
std::filesystem::path SdlText::DefaultFontDir() {
  std::error_code ec;
  const std::filesystem::path& chosen = Fonts::fontDir();
  if (!chosen.empty() && std::filesystem::exists(chosen / "DejaVuSans.ttf", ec)) return chosen;
#ifdef ORBVANE_FONT_DIR
  if (std::filesystem::exists(std::filesystem::path(ORBVANE_FONT_DIR) / "DejaVuSans.ttf", ec)) return ORBVANE_FONT_DIR;
#endif
  return "/usr/share/fonts/truetype/dejavu";
}

SdlText::SdlText(SdlGraphics& graphics, std::filesystem::path fontDir)
    : _graphics(graphics), _fontDir(std::move(fontDir)) {
  if (TTF_Init() != 0) {
    Log::Error(std::string("Text: cannot start the font library: ") + TTF_GetError() + "; no text is drawn");
    return;
  }
  // Set before the trial open below, because Font returns null while this is false.
  _ok = true;
  if (!Font(32, FontStyle::Regular, 0)) _ok = false;
  _entries.reserve(64);
}

// The graphics target must still be alive here, since the cached textures belong to it;
// SdlPlatform::Close resets the text first for this reason. Fonts are closed before the library
// shuts down.
SdlText::~SdlText() {
  _entries.clear();
  for (auto& [key, font] : _fonts)
    if (font) TTF_CloseFont(font);
  if (_ok || !_fonts.empty()) TTF_Quit();
}

TTF_Font* SdlText::Font(int pixelSize, FontStyle style, int outline) {
  if (!_ok) return nullptr;
  pixelSize = std::clamp(pixelSize, kMinSize, kMaxSize);
  // Style sits in the low 4 bits, outline in the next 16 and size above them: size 32 with outline
  // 2 gives 32 << 20 | 2 << 4 | style. Outline is part of the key because it is set on the font
  // object itself.
  const uint64_t key = (uint64_t(pixelSize) << 20) | (uint64_t(outline & 0xFFFF) << 4) | uint64_t(style);
  if (auto it = _fonts.find(key); it != _fonts.end()) return it->second;
  const std::filesystem::path file = _fontDir / FileOf(style);
  TTF_Font* font = TTF_OpenFont(file.string().c_str(), pixelSize);
  if (!font) {
    if (!_warned) Log::Error("Text: cannot open the font " + file.string() + ": " + TTF_GetError() + "; no text is drawn");
    _warned = true;
    // One face failing to open leaves text working if another is already open; with none open, all
    // text is off.
    _ok = _ok && !_fonts.empty();
    return nullptr;
  }
  TTF_SetFontHinting(font, TTF_HINTING_LIGHT);
  if (outline > 0) TTF_SetFontOutline(font, outline);
  _fonts[key] = font;
  return font;
}

SdlText::Rendered SdlText::Render(std::string_view text, int pixelSize, FontStyle style, int outline, Color color) {
  if (text.empty() || !_ok) return {};
  pixelSize = std::clamp(pixelSize, kMinSize, kMaxSize);
  // Alpha is baked in too (in 32 steps), so even translucent text takes the plain copy. A
  // window's renderer colours a copy for free: there the text is white, coloured as it is
  // drawn, so a fading text is one render, not one per step.
  const uint32_t rgb = _graphics.sharesTextures() ? 0xFFFFFFFFu : SdlGraphics::PackStepped(color);
  // Size is clamped before the search, so requests for 600 and 512 share one entry.
  for (Entry& e : _entries) {
    if (e.size == pixelSize && e.style == style && e.outline == outline && e.rgb == rgb && e.text == text) {
      e.lastUsed = _frame;
      return e.rendered;
    }
  }
  TTF_Font* font = Font(pixelSize, style, outline);
  if (!font) return {};
  Entry e;
  e.text.assign(text);
  e.size = pixelSize;
  e.style = style;
  e.outline = outline;
  e.rgb = rgb;
  e.lastUsed = _frame;
  const SDL_Color c{Uint8(rgb >> 16), Uint8(rgb >> 8), Uint8(rgb), Uint8(rgb >> 24)};
  SDL_Surface* surface = TTF_RenderUTF8_Blended(font, e.text.c_str(), c);
  if (!surface) {
    Log::Warning("Text: cannot render \"" + e.text + "\": " + TTF_GetError());
    return {};
  }
  // Through the target's own textures: on a window, text shares the sprites' texture.
  e.texture = _graphics.CreateTexture(surface);
  // The pointer stays good when the entry moves within the vector, as the texture itself does not
  // move. It dies when EndFrame drops the entry, so callers must not keep it across frames.
  e.rendered.texture = e.texture.get();
  e.rendered.width = surface->w;
  e.rendered.height = surface->h;
  SDL_FreeSurface(surface);
  if (!e.rendered.texture) return {};
  _entries.push_back(std::move(e));
  return _entries.back().rendered;
}

// Rendered in opaque white and not cached, so the alpha byte of each pixel is the glyph coverage.
// The outputs are tightly packed, width * height bytes, and stay untouched on failure.
bool SdlText::RenderCoverage(std::string_view text, int pixelSize, FontStyle style, std::vector<uint8_t>& alpha,
                             int& width, int& height) {
  TTF_Font* font = Font(pixelSize, style, 0);
  if (!font || text.empty()) return false;
  const std::string s(text);
  SDL_Surface* surface = TTF_RenderUTF8_Blended(font, s.c_str(), SDL_Color{255, 255, 255, 255});
  if (!surface) return false;
  SDL_Surface* argb = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_ARGB8888, 0);
  SDL_FreeSurface(surface);
  if (!argb) return false;
  width = argb->w;
  height = argb->h;
  alpha.resize(size_t(width) * size_t(height));
  SDL_LockSurface(argb);
  for (int y = 0; y < height; ++y) {
    // Rows are stepped by pitch in bytes, which may exceed width * 4.
    const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(argb->pixels) + y * argb->pitch);
    for (int x = 0; x < width; ++x) alpha[size_t(y * width + x)] = uint8_t(row[x] >> 24);
  }
  SDL_UnlockSurface(argb);
  SDL_FreeSurface(argb);
  return true;
}

// Measures by rendering, so the result lands in the cache; a later draw reuses it only if its
// colour key matches too. Size asks the font alone and makes no texture.
Vec2 SdlText::Measure(std::string_view text, int pixelSize, FontStyle style) {
  const Rendered r = Render(text, pixelSize, style);
  return {float(r.width), float(r.height)};
}

Vec2 SdlText::Size(std::string_view text, int pixelSize, FontStyle style) {
  if (text.empty()) return {0.0f, LineSkip(pixelSize, style)};
  TTF_Font* font = Font(pixelSize, style, 0);
  if (!font) return {0.0f, 0.0f};
  int w = 0, h = 0;
  const std::string s(text);
  if (TTF_SizeUTF8(font, s.c_str(), &w, &h) != 0) return {0.0f, 0.0f};
  return {float(w), float(h)};
}

float SdlText::LineSkip(int pixelSize, FontStyle style) {
  TTF_Font* font = Font(pixelSize, style, 0);
  return font ? float(TTF_FontHeight(font)) : float(pixelSize);
}

void SdlText::DrawCentered(std::string_view text, Vec2 centre, int pixelSize, Color color, FontStyle style, int outline,
                           Color outlineColor) {
  // Whole pixels: a copy at a fractional place would be resampled.
  auto place = [&](const Rendered& r) {
    return FRect{std::round(centre.x - float(r.width) * 0.5f), std::round(centre.y - float(r.height) * 0.5f),
                     float(r.width), float(r.height)};
  };
  // The outline goes first so the fill covers its middle. Both are centred on the same point: at
  // centre 100, a 45-wide outline starts at 78 and a 41-wide fill at 80.
  if (outline > 0) {
    const Rendered o = Render(text, pixelSize, style, outline, outlineColor);
    if (o.texture) _graphics.DrawTexture(*o.texture, place(o), Tint(outlineColor));
  }
  const Rendered r = Render(text, pixelSize, style, 0, color);
  if (r.texture) _graphics.DrawTexture(*r.texture, place(r), Tint(color));
}

void SdlText::DrawInBox(std::string_view text, const FRect& box, float ax, float ay, int pixelSize, Color color,
                        FontStyle style) {
  const Rendered r = Render(text, pixelSize, style, 0, color);
  if (!r.texture) return;
  // ax and ay share out the spare room: 0 is left or top, 1 right or bottom. With box.x 16, width
  // 200, a render 50 wide and ax 0.5, x is 91. Text larger than the box spills over, neither
  // clipped nor scaled.
  const float x = std::round(box.x + (box.w - float(r.width)) * ax);
  const float y = std::round(box.y + (box.h - float(r.height)) * ay);
  _graphics.DrawTexture(*r.texture, {x, y, float(r.width), float(r.height)}, Tint(color));
}

// Must test the same condition as Render: white renders need the colour here, while coloured ones
// would have it applied twice.
Color SdlText::Tint(Color color) const { return _graphics.sharesTextures() ? color : Color::White(); }

void SdlText::EndFrame() {
  ++_frame;
  // A render last used in frame 10 survives until the count reaches 311.
  std::erase_if(_entries, [this](const Entry& e) { return _frame - e.lastUsed > kKeepFrames; });
}

}  // namespace engine
