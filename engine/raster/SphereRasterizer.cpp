#include "engine/raster/SphereRasterizer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/raster/FrameQueue.h"

namespace engine {

// Faces: 0 +x, 1 -x, 2 +y, 3 -y, 4 +z, 5 -z. Direction and Sample are each other's inverse.
Vec3 CubeMap::Direction(int face, float s, float t) {
  switch (face) {
    case 0: return {1.0f, t, -s};
    case 1: return {-1.0f, t, s};
    case 2: return {s, 1.0f, -t};
    case 3: return {s, -1.0f, t};
    case 4: return {s, t, 1.0f};
    default: return {-s, t, -1.0f};
  }
}

CubeMap CubeMap::Paint(int size, const std::function<uint32_t(const Vec3&)>& paint) {
  CubeMap map;
  map.size = std::max(4, (size + 3) / 4 * 4);
  for (int f = 0; f < 6; ++f) {
    auto& face = map.faces[size_t(f)];
    face.resize(size_t(map.size) * size_t(map.size));
    for (int y = 0; y < map.size; ++y)
      for (int x = 0; x < map.size; ++x) {
        const float s = (float(x) + 0.5f) / float(map.size) * 2.0f - 1.0f;
        const float t = (float(y) + 0.5f) / float(map.size) * 2.0f - 1.0f;
        face[size_t(Index(map.size, x, y))] = paint(glm::normalize(Direction(f, s, t)));
      }
  }
  return map;
}

uint32_t CubeMap::Sample(const Vec3& d) const {
  if (size <= 0) return 0;
  const float ax = std::fabs(d.x), ay = std::fabs(d.y), az = std::fabs(d.z);
  int face;
  float s, t;
  if (ax >= ay && ax >= az) {
    const float inv = 1.0f / ax;
    face = d.x > 0.0f ? 0 : 1;
    s = d.x > 0.0f ? -d.z * inv : d.z * inv;
    t = d.y * inv;
  } else if (ay >= az) {
    const float inv = 1.0f / ay;
    face = d.y > 0.0f ? 2 : 3;
    s = d.x * inv;
    t = d.y > 0.0f ? -d.z * inv : d.z * inv;
  } else {
    const float inv = 1.0f / az;
    face = d.z > 0.0f ? 4 : 5;
    s = d.z > 0.0f ? d.x * inv : -d.x * inv;
    t = d.y * inv;
  }
  const int x = std::clamp(int((s + 1.0f) * 0.5f * float(size)), 0, size - 1);
  const int y = std::clamp(int((t + 1.0f) * 0.5f * float(size)), 0, size - 1);
  return faces[size_t(face)][size_t(Index(size, x, y))];
}

const SphereRasterizer::Table& SphereRasterizer::TableFor(int size) {
  if (auto it = _tables.find(size); it != _tables.end()) return it->second;
  Table table;
  table.spanStart.assign(size_t(size), 0);
  table.spanEnd.assign(size_t(size), 0);
  table.rowOffset.assign(size_t(size), 0);
  table.solidStart.assign(size_t(size), 0);
  table.solidEnd.assign(size_t(size), 0);
  if (_albedo.size() < size_t(size)) _albedo.resize(size_t(size));
  const float half = float(size) * 0.5f;
  const Vec3 view(0.0f, 0.0f, -1.0f);
  const Vec3 halfway = glm::normalize(_light.direction + view);
  for (int y = 0; y < size; ++y) {
    table.rowOffset[size_t(y)] = int(table.texels.size());
    int first = -1, last = -1;
    for (int x = 0; x < size; ++x) {
      const float u = (float(x) + 0.5f - half) / half, v = -(float(y) + 0.5f - half) / half;
      if ((1.0f - std::sqrt(u * u + v * v)) * half + 0.5f > 0.0f) {
        if (first < 0) first = x;
        last = x;
      }
    }
    if (first < 0) continue;
    table.spanStart[size_t(y)] = first;
    table.spanEnd[size_t(y)] = last + 1;
    for (int x = first; x <= last; ++x) {
      const float u = (float(x) + 0.5f - half) / half;
      const float v = -(float(y) + 0.5f - half) / half;
      const float r = std::sqrt(u * u + v * v);
      Texel t;
      const float coverage = std::clamp((1.0f - r) * half + 0.5f, 0.0f, 1.0f);
      const float cr = std::min(r, 1.0f);
      const Vec3 n(u / std::max(r, 1.0f), v / std::max(r, 1.0f), -std::sqrt(std::max(0.0f, 1.0f - cr * cr)));
      t.normal = n;
      const float lambert = std::max(0.0f, glm::dot(n, _light.direction));
      const float rim = 1.0f - _light.rim * std::pow(cr, 4.0f);
      const float shade = (_light.ambient + _light.diffuse * lambert) * rim;
      const float highlight =
          _light.specular * std::pow(std::max(0.0f, glm::dot(n, halfway)), _light.shininess) * 255.0f;
      // 7 bits of fraction keep 255 x lit within 16 bits for the lighter-than-albedo side.
      const auto lit = uint16_t(std::clamp(shade * 128.0f + 0.5f, 0.0f, 255.0f));
      const auto hl = uint16_t(std::clamp(highlight + 0.5f, 0.0f, 255.0f));
      t.coverage = uint32_t(coverage * 255.0f + 0.5f);
      table.texels.push_back(t);
      table.lit.push_back(uint64_t(lit) | uint64_t(lit) << 16 | uint64_t(lit) << 32 | uint64_t(128) << 48);
      table.highlight.push_back(uint64_t(hl) | uint64_t(hl) << 16 | uint64_t(hl) << 32);
    }
    int solid0 = last + 1, solid1 = last + 1;
    for (int x = first; x <= last; ++x)
      if (table.texels[size_t(table.rowOffset[size_t(y)] + x - first)].coverage == 255u) {
        if (solid0 > last) solid0 = x;
        solid1 = x + 1;
      }
    table.solidStart[size_t(y)] = solid0;
    table.solidEnd[size_t(y)] = solid1;
  }
  return _tables.emplace(size, std::move(table)).first->second;
}

namespace {

// Where a direction falls on the cube: the face and the texel position on it (texel units,
// 0..size), CubeMap::Sample's mapping.
struct FacePoint {
  int face;
  float s, t;
};

inline FacePoint Locate(const Vec3& d, float h) {
  const float ax = std::fabs(d.x), ay = std::fabs(d.y), az = std::fabs(d.z);
  if (ax >= ay && ax >= az) {
    const float k = h / ax;
    return {d.x > 0.0f ? 0 : 1, (d.x > 0.0f ? -d.z : d.z) * k + h, d.y * k + h};
  }
  if (ay >= az) {
    const float k = h / ay;
    return {d.y > 0.0f ? 2 : 3, d.x * k + h, (d.y > 0.0f ? -d.z : d.z) * k + h};
  }
  const float k = h / az;
  return {d.z > 0.0f ? 4 : 5, (d.z > 0.0f ? d.x : -d.x) * k + h, d.y * k + h};
}

// Rows are walked in runs of this many pixels, exact at both ends.
constexpr int kRun = 8;

}  // namespace

namespace {

// One pixel: the texel lit, written or blended "over" what is there (straight alpha, as SDL
// blends a texture onto the frame). The factors are the same in B, G and R.
inline uint32_t Lit(uint32_t albedo, uint64_t lit, uint64_t highlight) {
  const uint32_t l = uint32_t(lit & 0xFFFFu), hl = uint32_t(highlight & 0xFFFFu);
  const uint32_t b = std::min<uint32_t>(255u, (((albedo & 0xFFu) * l) >> 7) + hl);
  const uint32_t g = std::min<uint32_t>(255u, ((((albedo >> 8) & 0xFFu) * l) >> 7) + hl);
  const uint32_t r = std::min<uint32_t>(255u, ((((albedo >> 16) & 0xFFu) * l) >> 7) + hl);
  return (albedo & 0xFF000000u) | (r << 16) | (g << 8) | b;
}

inline uint32_t Over(uint32_t src, uint32_t dst, uint32_t coverage) {
  const uint32_t a = ((src >> 24) * coverage * 257u + 0x8080u) >> 16;
  if (a >= 255u) return src | 0xFF000000u;
  if (a == 0u) return dst;
  const uint32_t ia = 255u - a;
  const uint32_t r = (((src >> 16) & 0xFFu) * a + ((dst >> 16) & 0xFFu) * ia + 127u) / 255u;
  const uint32_t g = (((src >> 8) & 0xFFu) * a + ((dst >> 8) & 0xFFu) * ia + 127u) / 255u;
  const uint32_t b = ((src & 0xFFu) * a + (dst & 0xFFu) * ia + 127u) / 255u;
  const uint32_t da = a + ((dst >> 24) * ia + 127u) / 255u;
  return (da << 24) | (r << 16) | (g << 8) | b;
}

// The texels under pixels [0, n) of a run within one face, whose texel position starts at
// (s, t) and steps by (ds, dt) per pixel (16.16 fixed point), into albedo[0, n).
inline void FetchRun(uint32_t* albedo, int n, const uint32_t* face, int mapSize, int s, int t, int ds, int dt) {
  const int last = mapSize - 1;
  int i = 0;
#if defined(__SSE2__)
  // Eight pixels at a time: their texel indices in 16-bit lanes (the faces are small enough),
  // then eight plain loads.
  if (mapSize <= 256 && n >= 8) {
    const __m128i zero = _mm_setzero_si128(), lastV = _mm_set1_epi16(short(last));
    const __m128i tiles = _mm_set1_epi16(short(mapSize >> 2)), three = _mm_set1_epi16(3);
    auto steps = [](int v, int dv) { return _mm_set_epi32(v + 3 * dv, v + 2 * dv, v + dv, v); };
    __m128i s0 = steps(s, ds), t0 = steps(t, dt);
    __m128i s1 = _mm_add_epi32(s0, _mm_set1_epi32(4 * ds)), t1 = _mm_add_epi32(t0, _mm_set1_epi32(4 * dt));
    const __m128i s8 = _mm_set1_epi32(8 * ds), t8 = _mm_set1_epi32(8 * dt);
    alignas(16) uint16_t index[8];
    for (; i + 8 <= n; i += 8) {
      const __m128i ix = _mm_min_epi16(
          _mm_max_epi16(_mm_packs_epi32(_mm_srai_epi32(s0, 16), _mm_srai_epi32(s1, 16)), zero), lastV);
      const __m128i iy = _mm_min_epi16(
          _mm_max_epi16(_mm_packs_epi32(_mm_srai_epi32(t0, 16), _mm_srai_epi32(t1, 16)), zero), lastV);
      // CubeMap::Index in 16-bit lanes.
      const __m128i tile = _mm_add_epi16(_mm_mullo_epi16(_mm_srli_epi16(iy, 2), tiles), _mm_srli_epi16(ix, 2));
      const __m128i within = _mm_add_epi16(_mm_slli_epi16(_mm_and_si128(iy, three), 2), _mm_and_si128(ix, three));
      _mm_store_si128(reinterpret_cast<__m128i*>(index), _mm_add_epi16(_mm_slli_epi16(tile, 4), within));
      for (int k = 0; k < 8; ++k) albedo[i + k] = face[index[k]];
      s0 = _mm_add_epi32(s0, s8);
      s1 = _mm_add_epi32(s1, s8);
      t0 = _mm_add_epi32(t0, t8);
      t1 = _mm_add_epi32(t1, t8);
    }
    s += ds * i;
    t += dt * i;
  }
#endif
  for (; i < n; ++i, s += ds, t += dt) {
    const int ix = std::clamp(s >> 16, 0, last), iy = std::clamp(t >> 16, 0, last);
    albedo[i] = face[CubeMap::Index(mapSize, ix, iy)];
  }
}

}  // namespace

void SphereRasterizer::Row(const Table& table, int y, int x0, int x1, const uint32_t* const* faces, int mapSize,
                           const glm::mat3& m, uint32_t* out, bool blend, uint32_t* albedoScratch) {
  // Texels of the row, indexed by the pixel's column.
  const int offset = table.rowOffset[size_t(y)];
  const Texel* texels = table.texels.data() + offset;
  const uint64_t* lit = table.lit.data() + offset;
  const uint64_t* highlight = table.highlight.data() + offset;
  const int first = table.spanStart[size_t(y)];
  const float h = float(mapSize) * 0.5f;
  uint32_t* const albedo = albedoScratch;  // indexed like texels, by column - first
  // First the texel under every pixel, stepping in fixed point within a face ...
  auto fixed = [](float v) { return int(v * 65536.0f); };
  // Runs start at the span's start whatever part is visible, so a ball half off the frame
  // samples its visible half as it would the whole.
  const int spanEnd = table.spanEnd[size_t(y)];
  int x = first;
  FacePoint p0 = Locate(m * texels[0].normal, h);
  while (x < spanEnd && x < x1) {
    const int xe = std::min(x + kRun, spanEnd - 1);
    if (xe == x) {
      if (x >= x0) FetchRun(albedo + (x - first), 1, faces[p0.face], mapSize, fixed(p0.s), fixed(p0.t), 0, 0);
      break;
    }
    const int end = xe == spanEnd - 1 ? spanEnd : xe;  // the span's last pixel goes with its run
    const int from = std::max(x, x0), to = std::min(end, x1);
    const FacePoint p1 = Locate(m * texels[xe - first].normal, h);
    if (from < to) {
      if (p1.face == p0.face) {
        const float inv = 1.0f / float(xe - x);
        const int ds = fixed((p1.s - p0.s) * inv), dt = fixed((p1.t - p0.t) * inv);
        FetchRun(albedo + (from - first), to - from, faces[p0.face], mapSize, fixed(p0.s) + ds * (from - x),
                 fixed(p0.t) + dt * (from - x), ds, dt);
      } else {
        // A face edge crosses the run: exact per pixel.
        for (int i = from; i < to; ++i) {
          const FacePoint q = Locate(m * texels[i - first].normal, h);
          FetchRun(albedo + (i - first), 1, faces[q.face], mapSize, fixed(q.s), fixed(q.t), 0, 0);
        }
      }
    }
    x = end;
    p0 = p1;
  }
  // ... then lit: the fully covered middle is written opaque, the outline blended (or given
  // its coverage as alpha).
  const int solid0 = std::clamp(table.solidStart[size_t(y)], x0, x1);
  const int solid1 = std::clamp(table.solidEnd[size_t(y)], solid0, x1);
  auto edge = [&](int from, int to) {
    for (int i = from; i < to; ++i) {
      const int k = i - first;
      const uint32_t c = Lit(albedo[k], lit[k], highlight[k]);
      const uint32_t coverage = texels[k].coverage;
      out[i] = blend ? Over(c, out[i], coverage)
                     : (c & 0x00FFFFFFu) | ((((c >> 24) * coverage * 257u + 0x8080u) >> 16) << 24);
    }
  };
  edge(x0, solid0);
  int i = solid0;
#if defined(__SSE2__)
  // Four pixels at a time in 16-bit lanes; packing saturates, as the scalar min does.
  const __m128i zero = _mm_setzero_si128(), opaque = _mm_set1_epi32(int(0xFF000000u));
  for (; i + 4 <= solid1; i += 4) {
    const int k = i - first;
    const __m128i colours = _mm_loadu_si128(reinterpret_cast<const __m128i*>(albedo + k));
    const __m128i litLo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lit + k));
    const __m128i litHi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lit + k + 2));
    const __m128i hlLo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(highlight + k));
    const __m128i hlHi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(highlight + k + 2));
    const __m128i lo = _mm_add_epi16(_mm_srli_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(colours, zero), litLo), 7), hlLo);
    const __m128i hi = _mm_add_epi16(_mm_srli_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(colours, zero), litHi), 7), hlHi);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_or_si128(_mm_packus_epi16(lo, hi), opaque));
  }
#endif
  for (; i < solid1; ++i) {
    const int k = i - first;
    out[i] = Lit(albedo[k], lit[k], highlight[k]) | 0xFF000000u;
  }
  edge(solid1, x1);
}

void SphereRasterizer::Draw(const CubeMap& map, const Quat& rotation, int size, std::vector<uint32_t>& out) {
  if (size <= 0 || map.size <= 0) return;
  const Table& table = TableFor(size);
  out.assign(size_t(size) * size_t(size), 0u);
  // World normals go back into the sphere's own frame to find the picture under them.
  const glm::mat3 m = glm::mat3_cast(glm::conjugate(rotation));
  const uint32_t* faces[6];
  for (int f = 0; f < 6; ++f) faces[f] = map.faces[size_t(f)].data();
  for (int y = 0; y < size; ++y) {
    const int x0 = table.spanStart[size_t(y)], x1 = table.spanEnd[size_t(y)];
    if (x1 > x0) Row(table, y, x0, x1, faces, map.size, m, out.data() + size_t(y) * size_t(size), false, _albedo.data());
  }
}

void SphereRasterizer::DrawInto(const CubeMap& map, const Quat& rotation, int size, const PixelBuffer& target,
                                int left, int top) {
  if (size <= 0 || map.size <= 0 || !target.pixels) return;
  TableFor(size);
  DrawRows(map, rotation, size, target, left, top, 0, target.height, _albedo.data());
}

void SphereRasterizer::DrawInto(const CubeMap& map, const Quat& rotation, int size, FrameQueue& queue, int left,
                                int top) {
  if (size <= 0 || map.size <= 0 || !queue.frame().pixels) return;
  TableFor(size);
  queue.Sphere(*this, map, rotation, size, left, top);
}

void SphereRasterizer::DrawRows(const CubeMap& map, const Quat& rotation, int size, const PixelBuffer& target,
                                int left, int top, int rowFrom, int rowTo, uint32_t* albedo) const {
  if (size <= 0 || map.size <= 0 || !target.pixels) return;
  const auto found = _tables.find(size);
  if (found == _tables.end()) return;
  const Table& table = found->second;
  const glm::mat3 m = glm::mat3_cast(glm::conjugate(rotation));
  const uint32_t* faces[6];
  for (int f = 0; f < 6; ++f) faces[f] = map.faces[size_t(f)].data();
  const int y0 = std::max({0, -top, rowFrom - top}), y1 = std::min({size, target.height - top, rowTo - top});
  for (int y = y0; y < y1; ++y) {
    const int x0 = std::max(table.spanStart[size_t(y)], -left);
    const int x1 = std::min(table.spanEnd[size_t(y)], target.width - left);
    if (x1 <= x0) continue;
    uint32_t* out = target.pixels + size_t(top + y) * size_t(target.pitch) + left;
    // The frame is far larger than the caches: ask for the pixels two rows on while this one
    // is shaded, so the writes do not wait on memory.
    for (int ahead = y == y0 ? 1 : 2; ahead <= 2 && y + ahead < y1; ++ahead) {
      const int a0 = std::max(table.spanStart[size_t(y + ahead)], -left);
      const int a1 = std::min(table.spanEnd[size_t(y + ahead)], target.width - left);
      const uint32_t* next = out + ptrdiff_t(ahead) * target.pitch;
      for (int x = a0; x < a1; x += 16) __builtin_prefetch(next + x, 1);
      if (a1 > a0) __builtin_prefetch(next + a1 - 1, 1);
    }
    Row(table, y, x0, x1, faces, map.size, m, out, true, albedo);
  }
}
}  // namespace engine
