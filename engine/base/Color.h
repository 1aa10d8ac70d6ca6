/*
 * Holds colours as four floats for arithmetic and as four bytes for storage. Float channels are
 * not clamped on construction, so values outside 0..1 survive until ToRgba8 limits them. The float
 * type's functions are constexpr, so colours can be built, blended and parsed from hex at compile
 * time.
 */
#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

namespace engine {

// A linear RGBA colour, each channel nominally 0..1.
struct Color {
  float r = 1.0f;
  float g = 1.0f;
  float b = 1.0f;
  float a = 1.0f;

  constexpr Color() = default;
  constexpr Color(float red, float green, float blue, float alpha = 1.0f) : r(red), g(green), b(blue), a(alpha) {}

  constexpr Color WithAlpha(float alpha) const { return {r, g, b, alpha}; }
  constexpr bool operator==(const Color&) const = default;

  static constexpr Color White() { return {1.0f, 1.0f, 1.0f, 1.0f}; }
  static constexpr Color Black() { return {0.0f, 0.0f, 0.0f, 1.0f}; }
  static constexpr Color Clear() { return {0.0f, 0.0f, 0.0f, 0.0f}; }
  static constexpr Color Gray() { return {0.5f, 0.5f, 0.5f, 1.0f}; }
  static constexpr Color Red() { return {1.0f, 0.0f, 0.0f, 1.0f}; }
  static constexpr Color Green() { return {0.0f, 1.0f, 0.0f, 1.0f}; }
  static constexpr Color Blue() { return {0.0f, 0.0f, 1.0f, 1.0f}; }
  static constexpr Color Yellow() { return {1.0f, 0.92f, 0.016f, 1.0f}; }

  static constexpr Color Lerp(const Color& from, const Color& to, float t) {
    // Clamping t keeps the blend between the two colours: t = 1.5 gives the same as t = 1.
    t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    return {from.r + (to.r - from.r) * t, from.g + (to.g - from.g) * t, from.b + (to.b - from.b) * t,
            from.a + (to.a - from.a) * t};
  }

  // "#RRGGBB" or "#RRGGBBAA" (the '#' optional), as scene files write colours; nullopt otherwise.
  static constexpr std::optional<Color> FromHex(std::string_view hex) {
    if (!hex.empty() && hex.front() == '#') hex.remove_prefix(1);
    if (hex.size() != 6 && hex.size() != 8) return std::nullopt;
    // Alpha starts at 1, so six digits give an opaque colour.
    float channels[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    // Each pair of digits fills one channel: "80" is 8 * 16 + 0 = 128, stored as 128 / 255, about
    // 0.502. The even length checked above keeps i + 1 in range.
    for (size_t i = 0; i < hex.size(); i += 2) {
      const int hi = HexDigit(hex[i]);
      const int lo = HexDigit(hex[i + 1]);
      if (hi < 0 || lo < 0) return std::nullopt;
      channels[i / 2] = float(hi * 16 + lo) / 255.0f;
    }
    return Color{channels[0], channels[1], channels[2], channels[3]};
  }

private:
  static constexpr int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    // Negative marks a non-hex character, which makes FromHex return nullopt.
    return -1;
  }
};

// A colour as four bytes, as vertices and pixels carry it.
struct Rgba8 {
  uint8_t r = 255;
  uint8_t g = 255;
  uint8_t b = 255;
  uint8_t a = 255;
};

// The colour rounded to bytes.
Rgba8 ToRgba8(Color c);

}  // namespace engine
