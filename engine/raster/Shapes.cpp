#include "engine/raster/Shapes.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

namespace engine {

namespace {

// How many rows ahead a blended disc asks for the frame's pixels.
constexpr int kPrefetchRows = 4;

int64_t FloorDiv(int64_t a, int64_t b) {
  const int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// x * a + y * (255 - a), divided by 255, for two 8-bit channels at once (bits 0-7 and 16-23).
inline uint32_t LerpPair(uint32_t x, uint32_t y, uint32_t a) {
  uint32_t t = x * a + y * (255u - a) + 0x00800080u;
  t += (t >> 8) & 0x00FF00FFu;
  return (t >> 8) & 0x00FF00FFu;
}

}  // namespace

float DiscCoverage(float r, float radius, bool soft) {
  if (soft) {
    const float t = std::clamp(1.0f - r, 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
  }
  return std::clamp((1.0f - r) * radius + 0.5f, 0.0f, 1.0f);
}

void BlendRect(const PixelBuffer& frame, const RectF& rect, Rgba8 c, int rowFrom, int rowTo) {
  if (c.a == 0) return;
  const int x = int(rect.x), y = int(rect.y);
  const int x0 = std::max(0, x), y0 = std::max({0, y, rowFrom});
  const int x1 = std::min(frame.width, x + std::max(int(rect.w), 1));
  const int y1 = std::min({frame.height, y + std::max(int(rect.h), 1), rowTo});
  if (x0 >= x1 || y0 >= y1) return;
  const uint32_t ia = 255u - c.a;
  // The source's share of each channel: c * a / 255, alpha a.
  const uint32_t add = (uint32_t(c.a) << 24) | ((uint32_t(c.r) * c.a / 255u) << 16) |
                       ((uint32_t(c.g) * c.a / 255u) << 8) | (uint32_t(c.b) * c.a / 255u);
  for (int row = y0; row < y1; ++row) {
    uint32_t* px = frame.Row(row);
    if (ia == 0) {
      std::fill(px + x0, px + x1, add);
      continue;
    }
    int i = x0;
#if defined(__SSE2__)
    // Four pixels at a time in 16-bit lanes; the division by 255 is a multiply (exact for
    // every product of two bytes).
    const __m128i zero = _mm_setzero_si128(), inverse = _mm_set1_epi16(short(ia)), magic = _mm_set1_epi16(short(0x8081));
    const __m128i source = _mm_set1_epi32(int(add));
    for (; i + 4 <= x1; i += 4) {
      const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(px + i));
      const __m128i lo = _mm_srli_epi16(_mm_mulhi_epu16(_mm_mullo_epi16(_mm_unpacklo_epi8(d, zero), inverse), magic), 7);
      const __m128i hi = _mm_srli_epi16(_mm_mulhi_epu16(_mm_mullo_epi16(_mm_unpackhi_epi8(d, zero), inverse), magic), 7);
      // No channel passes 255: dst * (255 - a) / 255 + c * a / 255 <= 255.
      _mm_storeu_si128(reinterpret_cast<__m128i*>(px + i), _mm_add_epi8(_mm_packus_epi16(lo, hi), source));
    }
#endif
    for (; i < x1; ++i) {
      const uint32_t d = px[i];
      px[i] = add + ((((d >> 24) * ia / 255u) << 24) | ((((d >> 16) & 0xFFu) * ia / 255u) << 16) |
                     ((((d >> 8) & 0xFFu) * ia / 255u) << 8) | ((d & 0xFFu) * ia / 255u));
    }
  }
}

void BlendTriangle(const PixelBuffer& frame, Vec2 a, Vec2 b, Vec2 c, Rgba8 colour, int rowFrom, int rowTo) {
  if (colour.a == 0) return;
  struct Point {
    int64_t x, y;  // in half pixels
  };
  const Point p[3] = {{int64_t(int(a.x)) * 2, int64_t(int(a.y)) * 2},
                      {int64_t(int(b.x)) * 2, int64_t(int(b.y)) * 2},
                      {int64_t(int(c.x)) * 2, int64_t(int(c.y)) * 2}};
  auto cross = [](const Point& u, const Point& v, int64_t x, int64_t y) {
    return (v.x - u.x) * (y - u.y) - (v.y - u.y) * (x - u.x);
  };
  const int64_t area = cross(p[0], p[1], p[2].x, p[2].y);
  if (area == 0) return;
  const bool clockwise = area > 0;
  const int64_t minX = std::min({p[0].x, p[1].x, p[2].x}), maxX = std::max({p[0].x, p[1].x, p[2].x});
  const int64_t minY = std::min({p[0].y, p[1].y, p[2].y}), maxY = std::max({p[0].y, p[1].y, p[2].y});
  const int64_t left = minX >> 1, top = minY >> 1;
  // The edge tests start exact at whichever row comes first, so a band draws its rows as the
  // whole would.
  const int64_t x0 = std::max<int64_t>(left, 0), y0 = std::max<int64_t>({top, 0, rowFrom});
  const int64_t x1 = std::min<int64_t>(left + ((maxX - minX) >> 1), frame.width);
  const int64_t y1 = std::min<int64_t>({top + ((maxY - minY) >> 1), frame.height, rowTo});
  if (x0 >= x1 || y0 >= y1) return;
  auto topLeft = [clockwise](const Point& u, const Point& v) {
    if (clockwise) return (u.y == v.y && u.x < v.x) || v.y < u.y;
    return (u.y == v.y && v.x < u.x) || u.y < v.y;
  };
  // Edge i is the one opposite corner i; w[i] its test at the first pixel centre of the row.
  const int edges[3][2] = {{1, 2}, {2, 0}, {0, 1}};
  int64_t w[3], stepX[3], stepY[3], bias[3];
  for (int i = 0; i < 3; ++i) {
    const Point& u = p[edges[i][0]];
    const Point& v = p[edges[i][1]];
    const int64_t sign = clockwise ? 1 : -1;
    w[i] = sign * cross(u, v, x0 * 2 + 1, y0 * 2 + 1);
    stepX[i] = sign * (u.y - v.y) * 2;
    stepY[i] = sign * (v.x - u.x) * 2;
    bias[i] = topLeft(u, v) ? 0 : -1;
  }
  const uint32_t ia = 255u - colour.a;
  const uint32_t opaque = 0xFF000000u | (uint32_t(colour.r) << 16) | (uint32_t(colour.g) << 8) | colour.b;
  const uint32_t add = (((255u * colour.a) >> 8) << 24) | ((uint32_t(colour.r) * colour.a >> 8) << 16) |
                       ((uint32_t(colour.g) * colour.a >> 8) << 8) | (uint32_t(colour.b) * colour.a >> 8);
  for (int64_t y = y0; y < y1; ++y) {
    // The run of columns k (from x0) where every edge test w + k * stepX + bias >= 0.
    int64_t k0 = 0, k1 = x1 - x0;
    for (int i = 0; i < 3 && k0 < k1; ++i) {
      const int64_t v = w[i] + bias[i];
      if (stepX[i] == 0) {
        if (v < 0) k1 = k0;
      } else if (stepX[i] > 0) {
        k0 = std::max(k0, -FloorDiv(v, stepX[i]));
      } else {
        k1 = std::min(k1, FloorDiv(v, -stepX[i]) + 1);
      }
    }
    for (int i = 0; i < 3; ++i) w[i] += stepY[i];
    if (k0 >= k1) continue;
    uint32_t* px = frame.Row(int(y));
    int i = int(x0 + k0);
    const int end = int(x0 + k1);
    if (ia == 0) {
      std::fill(px + i, px + end, opaque);
      continue;
    }
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128(), inverse = _mm_set1_epi16(short(ia)), source = _mm_set1_epi32(int(add));
    for (; i + 4 <= end; i += 4) {
      const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(px + i));
      const __m128i lo = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(d, zero), inverse), 8);
      const __m128i hi = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(d, zero), inverse), 8);
      // No channel passes 255: c * a / 256 + dst * (255 - a) / 256 < 255.
      _mm_storeu_si128(reinterpret_cast<__m128i*>(px + i), _mm_add_epi8(_mm_packus_epi16(lo, hi), source));
    }
#endif
    for (; i < end; ++i) {
      const uint32_t d = px[i];
      px[i] = add + ((((d >> 24) * ia >> 8) << 24) | ((((d >> 16) & 0xFFu) * ia >> 8) << 16) |
                     ((((d >> 8) & 0xFFu) * ia >> 8) << 8) | ((d & 0xFFu) * ia >> 8));
    }
  }
}

const DiscMask& DiscMasks::Get(int radius, bool soft) {
  auto& masks = _masks[soft ? 1 : 0];
  if (masks.size() <= size_t(radius)) masks.resize(size_t(kMaxRadius) + 1);
  DiscMask& mask = masks[size_t(radius)];
  if (!mask.alpha.empty()) return mask;
  const int size = radius * 2;
  mask.alpha.resize(size_t(size) * size_t(size));
  mask.start.assign(size_t(size), 0);
  mask.end.assign(size_t(size), 0);
  for (int y = 0; y < size; ++y) {
    int first = size, last = -1;
    for (int x = 0; x < size; ++x) {
      const float dx = (float(x) + 0.5f - float(radius)) / float(radius);
      const float dy = (float(y) + 0.5f - float(radius)) / float(radius);
      const auto a = uint8_t(DiscCoverage(std::sqrt(dx * dx + dy * dy), float(radius), soft) * 255.0f + 0.5f);
      mask.alpha[size_t(y * size + x)] = a;
      if (a) {
        first = std::min(first, x);
        last = x;
      }
    }
    mask.start[size_t(y)] = int16_t(first);
    mask.end[size_t(y)] = int16_t(last + 1);
  }
  return mask;
}

void BlendDisc(const PixelBuffer& frame, const DiscMask& mask, int left, int top, int radius, Color color,
               const Vec2* holeCentre, float holeRadius, int rowFrom, int rowTo) {
  const Rgba8 c = ToRgba8(color);
  const int size = radius * 2;
  const int y0 = std::max({0, -top, rowFrom - top}), y1 = std::min({size, frame.height - top, rowTo - top});
  const int xa = std::max(0, -left), xb = std::min(size, frame.width - left);
  if (xa >= xb) return;
  // The colour as two channel pairs, as the surface holds them (ARGB): red and blue, alpha
  // (always full: "over" adds the source's alpha) and green.
  const uint32_t srcRB = (uint32_t(c.r) << 16) | c.b;
  const uint32_t srcAG = (0xFFu << 16) | c.g;
#if defined(__SSE2__)
  const uint32_t opaque = 0xFF000000u | (uint32_t(c.r) << 16) | (uint32_t(c.g) << 8) | c.b;
  const __m128i zero = _mm_setzero_si128(), solid = _mm_set1_epi32(int(opaque));
  const __m128i src = _mm_unpacklo_epi8(solid, zero);
  const __m128i full = _mm_set1_epi16(255), half = _mm_set1_epi16(128), alpha = _mm_set1_epi16(short(c.a));
#endif
  for (int y = y0; y < y1; ++y) {
    const int x0 = std::max(xa, int(mask.start[size_t(y)])), x1 = std::min(xb, int(mask.end[size_t(y)]));
    if (x0 >= x1) continue;
    uint32_t* row = frame.Row(top + y) + left;
    const uint8_t* m = mask.alpha.data() + size_t(y) * size_t(size);
    // The frame is far larger than the caches, and its rows are short here: ask for rows a
    // few ahead while blending this one, so they are in by the time they are blended.
    for (int ahead = y == y0 ? 1 : kPrefetchRows; ahead <= kPrefetchRows && y + ahead < y1; ++ahead) {
      const int a0 = std::max(xa, int(mask.start[size_t(y + ahead)])), a1 = std::min(xb, int(mask.end[size_t(y + ahead)]));
      const uint32_t* next = row + ptrdiff_t(ahead) * frame.pitch;
      for (int x = a0; x < a1; x += 16) __builtin_prefetch(next + x, 1);
      if (a1 > a0) __builtin_prefetch(next + a1 - 1, 1);
    }
    // This row's part of the hole, a run of columns to skip.
    int skip0 = x1, skip1 = x1;
    if (holeCentre) {
      const float dy = float(top + y) + 0.5f - holeCentre->y;
      const float w2 = holeRadius * holeRadius - dy * dy;
      if (w2 > 0.0f) {
        const float w = std::sqrt(w2);
        skip0 = std::clamp(int(std::ceil(holeCentre->x - w - 0.5f)) - left, x0, x1);
        skip1 = std::clamp(int(std::floor(holeCentre->x + w - 0.5f)) - left + 1, skip0, x1);
      }
    }
    auto blend = [&](int from, int to) {
      int x = from;
#if defined(__SSE2__)
      // Eight pixels at a time in 16-bit lanes: their alphas m * alpha / 255 together, then
      // (src * a + dst * (255 - a)) / 255 per channel; untouched and fully covered runs of
      // eight are skipped or written.
      auto lanes = [&](__m128i dst, __m128i a) {
        __m128i t = _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(src, a), _mm_mullo_epi16(dst, _mm_sub_epi16(full, a))), half);
        t = _mm_add_epi16(t, _mm_srli_epi16(t, 8));
        return _mm_srli_epi16(t, 8);
      };
      for (; x + 8 <= to; x += 8) {
        const __m128i v = _mm_add_epi16(
            _mm_mullo_epi16(_mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(m + x)), zero), alpha),
            half);
        const __m128i a8 = _mm_srli_epi16(_mm_add_epi16(v, _mm_srli_epi16(v, 8)), 8);
        const int none = _mm_movemask_epi8(_mm_cmpeq_epi16(a8, zero));
        if (none == 0xFFFF) continue;
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(a8, full)) == 0xFFFF) {
          _mm_storeu_si128(reinterpret_cast<__m128i*>(row + x), solid);
          _mm_storeu_si128(reinterpret_cast<__m128i*>(row + x + 4), solid);
          continue;
        }
        // Each pixel's alpha in its four channel lanes.
        const __m128i a03 = _mm_unpacklo_epi16(a8, a8), a47 = _mm_unpackhi_epi16(a8, a8);
        const __m128i d0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x));
        const __m128i d1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x + 4));
        const __m128i p01 = lanes(_mm_unpacklo_epi8(d0, zero), _mm_unpacklo_epi32(a03, a03));
        const __m128i p23 = lanes(_mm_unpackhi_epi8(d0, zero), _mm_unpackhi_epi32(a03, a03));
        const __m128i p45 = lanes(_mm_unpacklo_epi8(d1, zero), _mm_unpacklo_epi32(a47, a47));
        const __m128i p67 = lanes(_mm_unpackhi_epi8(d1, zero), _mm_unpackhi_epi32(a47, a47));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(row + x), _mm_packus_epi16(p01, p23));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(row + x + 4), _mm_packus_epi16(p45, p67));
      }
      // Runs here are short (a shadow's ring beside its ball): four more the same way.
      if (x + 4 <= to) {
        int32_t m4;
        std::memcpy(&m4, m + x, 4);
        const __m128i v = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(m4), zero), alpha), half);
        const __m128i a4 = _mm_srli_epi16(_mm_add_epi16(v, _mm_srli_epi16(v, 8)), 8);
        const __m128i a03 = _mm_unpacklo_epi16(a4, a4);
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x));
        const __m128i p01 = lanes(_mm_unpacklo_epi8(d, zero), _mm_unpacklo_epi32(a03, a03));
        const __m128i p23 = lanes(_mm_unpackhi_epi8(d, zero), _mm_unpackhi_epi32(a03, a03));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(row + x), _mm_packus_epi16(p01, p23));
        x += 4;
      }
#endif
      for (; x < to; ++x) {
        const uint32_t a = (uint32_t(m[x]) * c.a * 257u + 0x8080u) >> 16;  // m * alpha / 255
        const uint32_t d = row[x];
        row[x] = (LerpPair(srcAG, (d >> 8) & 0x00FF00FFu, a) << 8) | LerpPair(srcRB, d & 0x00FF00FFu, a);
      }
    };
    blend(x0, skip0);
    blend(skip1, x1);
  }
}

void BlendRing(const PixelBuffer& frame, Vec2 centre, float outer, float inner, Color color, int rowFrom, int rowTo) {
  const Rgba8 c = ToRgba8(color);
  if (c.a == 0) return;
  const int y0 = std::max({0, int(std::floor(centre.y - outer)), rowFrom});
  const int y1 = std::min({frame.height, int(std::ceil(centre.y + outer)), rowTo});
  const float outer2 = (outer + 0.5f) * (outer + 0.5f);
  const float inner2 = inner > 0.5f ? (inner - 0.5f) * (inner - 0.5f) : -1.0f;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  const __m128i src = _mm_unpacklo_epi8(_mm_set1_epi32(int(0xFF000000u | (uint32_t(c.r) << 16) | (uint32_t(c.g) << 8) | c.b)), zero);
  const __m128i full = _mm_set1_epi16(255), roundUp = _mm_set1_epi16(127), magic = _mm_set1_epi16(short(0x8081));
  const __m128 outerV = _mm_set1_ps(outer), innerV = _mm_set1_ps(inner), cx = _mm_set1_ps(centre.x);
  const __m128 halfV = _mm_set1_ps(0.5f), oneV = _mm_set1_ps(1.0f), zeroV = _mm_setzero_ps(), alphaV = _mm_set1_ps(float(c.a));
#endif
  auto blendRun = [&](uint32_t* row, int from, int to, float dy) {
    from = std::max(from, 0);
    to = std::min(to, frame.width);
    int x = from;
#if defined(__SSE2__)
    // Four pixels at a time: the same coverage in float lanes, then (c * a + dst * (255 - a)
    // + 127) / 255 per channel in 16-bit lanes (alpha too, its source full: a + dst's share).
    const __m128 dy2 = _mm_set1_ps(dy * dy);
    for (; x + 4 <= to; x += 4) {
      const __m128 dx = _mm_sub_ps(_mm_add_ps(_mm_cvtepi32_ps(_mm_set_epi32(x + 3, x + 2, x + 1, x)), halfV), cx);
      const __m128 d = _mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(dx, dx), dy2));
      const __m128 out = _mm_min_ps(_mm_max_ps(_mm_add_ps(_mm_sub_ps(outerV, d), halfV), zeroV), oneV);
      const __m128 in = _mm_min_ps(_mm_max_ps(_mm_add_ps(_mm_sub_ps(d, innerV), halfV), zeroV), oneV);
      const __m128i a4 = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(_mm_mul_ps(out, in), alphaV), halfV));
      const __m128i a16 = _mm_packs_epi32(a4, a4);  // a0 a1 a2 a3 (twice)
      if (_mm_movemask_epi8(_mm_cmpeq_epi16(a16, zero)) == 0xFFFF) continue;
      const __m128i a0011 = _mm_unpacklo_epi16(a16, a16);
      const __m128i dst = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x));
      auto lanes = [&](__m128i dv, __m128i a) {
        const __m128i t = _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(src, a), _mm_mullo_epi16(dv, _mm_sub_epi16(full, a))), roundUp);
        return _mm_srli_epi16(_mm_mulhi_epu16(t, magic), 7);
      };
      const __m128i lo = lanes(_mm_unpacklo_epi8(dst, zero), _mm_unpacklo_epi32(a0011, a0011));
      const __m128i hi = lanes(_mm_unpackhi_epi8(dst, zero), _mm_unpackhi_epi32(a0011, a0011));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(row + x), _mm_packus_epi16(lo, hi));
    }
#endif
    for (; x < to; ++x) {
      const float dx = float(x) + 0.5f - centre.x;
      const float d = std::sqrt(dx * dx + dy * dy);
      // Coverage of the pixel by the band between the two circles, a pixel wide at each edge.
      const float cover = std::clamp(outer - d + 0.5f, 0.0f, 1.0f) * std::clamp(d - inner + 0.5f, 0.0f, 1.0f);
      const uint32_t a = uint32_t(cover * float(c.a) + 0.5f);
      if (a == 0) continue;
      const uint32_t dst = row[x], ia = 255u - a;
      const uint32_t r = (c.r * a + ((dst >> 16) & 0xFFu) * ia + 127u) / 255u;
      const uint32_t g = (c.g * a + ((dst >> 8) & 0xFFu) * ia + 127u) / 255u;
      const uint32_t b = (c.b * a + (dst & 0xFFu) * ia + 127u) / 255u;
      const uint32_t da = a + ((dst >> 24) * ia + 127u) / 255u;
      row[x] = (da << 24) | (r << 16) | (g << 8) | b;
    }
  };
  for (int y = y0; y < y1; ++y) {
    const float dy = float(y) + 0.5f - centre.y;
    const float o2 = outer2 - dy * dy;
    if (o2 <= 0.0f) continue;
    uint32_t* row = frame.Row(y);
    const float wo = std::sqrt(o2);
    const int left = int(std::floor(centre.x - wo)), right = int(std::ceil(centre.x + wo));
    const float i2 = inner2 - dy * dy;
    if (i2 <= 0.0f) {
      blendRun(row, left, right, dy);
      continue;
    }
    // Only the band's two runs: the inside of the ring is left alone.
    const float wi = std::sqrt(i2);
    const int holeLeft = int(std::ceil(centre.x - wi)), holeRight = int(std::floor(centre.x + wi));
    blendRun(row, left, std::min(holeLeft, right), dy);
    blendRun(row, std::max(holeRight, left), right, dy);
  }
}

}  // namespace engine
