/*
 * Holds the shared font folder and converts colours to and from packed ARGB.
 */
#include "engine/platform/Graphics.h"


namespace engine {

std::filesystem::path Fonts::_fontDir;

void Fonts::UseFontDir(std::filesystem::path dir) { _fontDir = std::move(dir); }

const std::filesystem::path& Fonts::fontDir() { return _fontDir; }

uint32_t PackArgb(Color c) {
  const Rgba8 s = ToRgba8(c);
  return (uint32_t(s.a) << 24) | (uint32_t(s.r) << 16) | (uint32_t(s.g) << 8) | uint32_t(s.b);
}

uint32_t PackArgbStepped(Color c) {
  const uint32_t argb = PackArgb(c);
  // Rounds alpha to the nearest of steps 0 to 31: 128 gives 4095 / 255 = 16, which expands back to
  // 16 * 255 / 31 = 131.
  const uint32_t step = ((argb >> 24) * 31u + 127u) / 255u;
  return (argb & 0x00FFFFFFu) | ((step * 255u / 31u) << 24);
}

Color UnpackArgb(uint32_t argb) {
  return {float((argb >> 16) & 0xFF) / 255.0f, float((argb >> 8) & 0xFF) / 255.0f, float(argb & 0xFF) / 255.0f,
          float(argb >> 24) / 255.0f};
}

}  // namespace engine
