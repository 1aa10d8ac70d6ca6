#pragma once
#include <cstddef>
#include <cstdint>

namespace engine {

// How a pixel's four bytes hold its channels. Drawing on the CPU writes ARGB8888 (one 32-bit
// word per pixel, alpha in the top byte: B, G, R, A in memory on a little-endian machine).
enum class PixelLayout : uint8_t { Argb8888 };

// Pixels owned by someone else (a backend's surface, a test's vector) that the CPU draws into:
// `height` rows of `width` pixels, each row `pitch` pixels after the previous one.
struct PixelBuffer {
  uint32_t* pixels = nullptr;
  int width = 0;
  int height = 0;
  int pitch = 0;
  PixelLayout layout = PixelLayout::Argb8888;

  uint32_t* Row(int y) const { return pixels + ptrdiff_t(y) * pitch; }
};

}  // namespace engine
