#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "engine/base/Color.h"
#include "engine/base/Math.h"
#include "engine/raster/PixelBuffer.h"

namespace engine {

// Filled shapes blended straight into a pixel buffer (ARGB8888, straight alpha), each drawing
// only the rows [rowFrom, rowTo) so threads may draw bands of one frame at once: a shape drawn
// in bands comes out as drawn in one piece. The rounding of each matches the picture the
// desktop backend's renderer makes of the same shape, so either path gives the same pixels.

// A rectangle as floats (y down).
struct RectF {
  float x = 0.0f;
  float y = 0.0f;
  float w = 0.0f;
  float h = 0.0f;
  bool operator==(const RectF&) const = default;
};

// A rect's corner and size cut to whole pixels (at least one), each channel
// dst * (255 - a) / 255 + c * a / 255, or written when opaque.
void BlendRect(const PixelBuffer& frame, const RectF& rect, Rgba8 color, int rowFrom, int rowTo);

// A triangle in one colour: its corners cut to whole pixels, the pixels whose centres it holds
// (edges on the top or the left kept, the others left to the neighbour), each channel
// c * a / 256 + dst * (255 - a) / 256 (alpha too, its source full), or written when opaque.
void BlendTriangle(const PixelBuffer& frame, Vec2 a, Vec2 b, Vec2 c, Rgba8 color, int rowFrom, int rowTo);

// Coverage 0..1 of a disc of `radius` pixels at distance r (in radii) from its centre: a
// pixel-wide anti-aliased edge, or a smooth fall-off from the centre when soft.
float DiscCoverage(float r, float radius, bool soft);

// Coverage (0..255) of a disc of one radius, 2r x 2r, and each row's run of covered columns.
struct DiscMask {
  std::vector<uint8_t> alpha;
  std::vector<int16_t> start, end;
};

// The masks of every radius up to kMaxRadius, each made when first asked for. A mask stays
// where it is once made, so queued drawing may point at it.
class DiscMasks {
public:
  static constexpr int kMaxRadius = 96;
  // radius in 1..kMaxRadius.
  const DiscMask& Get(int radius, bool soft);

private:
  std::array<std::vector<DiscMask>, 2> _masks;
};

// A disc's mask in one colour, its box's corner at (left, top); with a hole, the columns of
// each row inside the hole's disc are left alone (something opaque covers them right after).
void BlendDisc(const PixelBuffer& frame, const DiscMask& mask, int left, int top, int radius, Color color,
               const Vec2* holeCentre, float holeRadius, int rowFrom, int rowTo);

// A full ring: the anti-aliased band between two circles.
void BlendRing(const PixelBuffer& frame, Vec2 centre, float outer, float inner, Color color, int rowFrom, int rowTo);

}  // namespace engine
