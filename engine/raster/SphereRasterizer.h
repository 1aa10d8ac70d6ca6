#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "engine/base/Math.h"
#include "engine/raster/PixelBuffer.h"

namespace engine {

class FrameQueue;

// A picture on the surface of a unit sphere, stored as the six faces of a cube (ARGB,
// straight alpha). Painted once from a function of the direction; sampled per pixel. A face
// is stored in tiles of 4 x 4 texels, one cache line each: a turned ball walks its faces in
// every direction, and row by row storage would cost a cache miss for nearly every pixel.
struct CubeMap {
  int size = 0;  // a multiple of 4
  std::array<std::vector<uint32_t>, 6> faces;

  // Where texel (x, y) of a face is stored.
  static int Index(int size, int x, int y) {
    return (((y >> 2) * (size >> 2) + (x >> 2)) << 4) + ((y & 3) << 2) + (x & 3);
  }

  // The direction (not normalised) through texel coordinates s, t in -1..1 of a face.
  static Vec3 Direction(int face, float s, float t);
  // Paints every texel with paint(unit direction).
  static CubeMap Paint(int size, const std::function<uint32_t(const Vec3&)>& paint);
  uint32_t Sample(const Vec3& direction) const;
};

// Draws a shaded sphere whose surface picture turns with a rotation, as seen by an
// orthographic camera looking along +z (the viewer sees the sphere's -z side) with screen
// x right and y up. The per-pixel normals and lighting are cached per size. The rotated
// normal is found exactly every few pixels of a row and the texel position interpolated in
// between (within one cube face), so a pixel costs a lookup and its shading.
class SphereRasterizer {
public:
  struct Light {
    Vec3 direction = glm::normalize(Vec3(-0.45f, 0.55f, -0.7f));  // towards the light
    float ambient = 0.38f;
    float diffuse = 0.72f;
    float specular = 0.55f;
    float shininess = 40.0f;
    // Darkening towards the outline, so the ball reads as round even when flat-coloured.
    float rim = 0.25f;
  };

  SphereRasterizer() = default;
  explicit SphereRasterizer(Light light) : _light(light) {}

  // Fills `out` (size x size ARGB, straight alpha) with the sphere; `rotation` takes the
  // sphere's local frame to the world. Pixels outside the disc are transparent.
  void Draw(const CubeMap& map, const Quat& rotation, int size, std::vector<uint32_t>& out);

  // Draws the sphere over what the target holds, its box's top-left at (left, top), clipped
  // to the target: every pixel of the ball is touched once, blended only on its outline.
  void DrawInto(const CubeMap& map, const Quat& rotation, int size, const PixelBuffer& target, int left, int top);
  // The same, queued with the rest of a frame's drawing (split in bands of rows). The
  // rasterizer and the map must outlast the queue's next run.
  void DrawInto(const CubeMap& map, const Quat& rotation, int size, FrameQueue& queue, int left, int top);
  // The same, only the target's rows [rowFrom, rowTo), with `albedo` (at least `size` texels)
  // as the scratch: threads may draw bands of one frame at once, each with its own scratch.
  // Every pixel comes out as DrawInto makes it. It only reads: DrawInto, before it queues a
  // sphere, builds what a ball of its size needs (nothing is drawn for a size not built).
  void DrawRows(const CubeMap& map, const Quat& rotation, int size, const PixelBuffer& target, int left,
                int top, int rowFrom, int rowTo, uint32_t* albedo) const;

private:
  struct Texel {
    Vec3 normal;
    uint32_t coverage;  // 0..255
  };
  // The disc's texels row by row: row y covers x from spanStart[y] to spanEnd[y] (exclusive),
  // stored one after another from rowOffset[y]; everything outside is transparent.
  struct Table {
    std::vector<Texel> texels;
    // How each texel's colour becomes the pixel's, per channel in the pixel's byte order
    // (B, G, R, A), four 16-bit lanes packed in one word, indexed like texels: multiplied by
    // lit / 128, plus highlight, saturated; alpha keeps its 255. Apart from the texels, so
    // the shading loads two pixels' worth in one go.
    std::vector<uint64_t> lit, highlight;
    std::vector<int> spanStart, spanEnd, rowOffset;
    // The run of each row that the ball covers fully (written, not blended).
    std::vector<int> solidStart, solidEnd;
  };
  const Table& TableFor(int size);
  // One row's span [x0, x1) of the ball into `out` (ARGB); `blend` composites over what is
  // there, else the pixels are written as they are.
  static void Row(const Table& table, int y, int x0, int x1, const uint32_t* const* faces, int mapSize,
                  const glm::mat3& m, uint32_t* out, bool blend, uint32_t* albedo);

  Light _light;
  std::map<int, Table> _tables;
  // One row's texel colours, gathered before they are lit.
  std::vector<uint32_t> _albedo;
};

}  // namespace engine
