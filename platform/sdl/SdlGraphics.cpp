#include "platform/sdl/SdlGraphics.h"

#include <SDL_image.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cstddef>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>

#include "engine/base/Log.h"
#include "platform/sdl/SdlAtlas.h"

namespace engine {

// Our texture handle over SDL's: a texture of its own, or a part of the shared one.
class SdlTexture : public Texture {
public:
  SdlTexture(SDL_Texture* texture, int width, int height)
      : Texture(width, height), handle(texture), part{0, 0, width, height} {}
  SdlTexture(std::shared_ptr<SdlAtlas> shared, const SDL_Rect& rect)
      : Texture(rect.w, rect.h), handle(shared->texture()), part(rect), atlas(std::move(shared)) {}
  ~SdlTexture() override {
    if (atlas) {
      atlas->Release(part);
      return;
    }
    if (owner) owner->ForgetPixels(handle);
    SDL_DestroyTexture(handle);
  }
  SDL_Texture* handle;
  // The target that made it, which may keep a copy of its pixels.
  SdlGraphics* owner = nullptr;
  SDL_Rect part;  // where its pixels are in `handle`
  std::shared_ptr<SdlAtlas> atlas;  // set while `handle` is the shared texture
};

SdlTexture& Of(Texture& texture) { return static_cast<SdlTexture&>(texture); }
// The source rect to copy a texture with: none for a texture of its own (all of it).
const SDL_Rect* PartOf(const SdlTexture& t) { return t.atlas ? &t.part : nullptr; }

namespace {

// Our vertices are laid out as SDL's, so triangles go to SDL without a copy.
static_assert(sizeof(Vertex) == sizeof(SDL_Vertex));
static_assert(offsetof(Vertex, position) == offsetof(SDL_Vertex, position));
static_assert(offsetof(Vertex, color) == offsetof(SDL_Vertex, color));
static_assert(offsetof(Vertex, uv) == offsetof(SDL_Vertex, tex_coord));

SDL_FRect ToSdl(const FRect& r) { return {r.x, r.y, r.w, r.h}; }

// Discs are cut from one texture this large (radius in texels); the window renderer filters
// it, the software renderer samples it to the nearest texel.
constexpr int kDiscRadius = 64;
// Larger discs (flashes, glows) are rare and scaled from the one big texture instead.
constexpr int kMaxExactRadius = 96;
// How many rows ahead a blended disc asks for the frame's pixels.
constexpr int kPrefetchRows = 4;
// Frames an unused exact disc is kept.
constexpr uint64_t kKeepDiscFrames = 120;
// On a window, discs up to this radius have exact sprites in the shared texture; larger ones
// are the big disc filtered to size.
constexpr int kMaxSpriteDiscRadius = 32;

float DiscAlpha(float r, float radius, bool soft) {
  if (soft) {
    const float t = std::clamp(1.0f - r, 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
  }
  return std::clamp((1.0f - r) * radius + 0.5f, 0.0f, 1.0f);
}

SDL_Color ToSdl(Color c) {
  auto channel = [](float v) { return Uint8(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
  return {channel(c.r), channel(c.g), channel(c.b), channel(c.a)};
}

void Tint(SDL_Texture* texture, Color c) {
  const SDL_Color s = ToSdl(c);
  SDL_SetTextureColorMod(texture, s.r, s.g, s.b);
  SDL_SetTextureAlphaMod(texture, s.a);
}

// A rect blended over the surface as SDL's software renderer fills one: its corner and size
// cut to whole pixels (at least one), each channel dst * (255 - a) / 255 + c * a / 255.
void BlendRect(SDL_Surface* surface, const SDL_FRect& rect, SDL_Color c, int rowFrom, int rowTo) {
  if (c.a == 0) return;
  const int x = int(rect.x), y = int(rect.y);
  const int x0 = std::max(0, x), y0 = std::max({0, y, rowFrom});
  const int x1 = std::min(surface->w, x + std::max(int(rect.w), 1));
  const int y1 = std::min({surface->h, y + std::max(int(rect.h), 1), rowTo});
  if (x0 >= x1 || y0 >= y1) return;
  const uint32_t ia = 255u - c.a;
  // The source's share of each channel, as SDL takes it: c * a / 255, alpha a.
  const uint32_t add = (uint32_t(c.a) << 24) | ((uint32_t(c.r) * c.a / 255u) << 16) |
                       ((uint32_t(c.g) * c.a / 255u) << 8) | (uint32_t(c.b) * c.a / 255u);
  auto* base = static_cast<uint8_t*>(surface->pixels);
  for (int row = y0; row < y1; ++row) {
    auto* px = reinterpret_cast<uint32_t*>(base + size_t(row) * size_t(surface->pitch));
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

// SDL's software renderer takes two triangles in a row that share two corners and make an
// upright rectangle as a blended fill of that rectangle, found as it finds it: the top-left and
// the bottom-right corner as the second triangle names them, the rectangle's other corners
// checked against them. The fan (p0 p1 p2) (p0 p2 p3) of four points; false: two triangles.
bool SdlFillsAsRect(std::span<const Vec2> p, SDL_FRect& rect) {
  if (p.size() != 4) return false;
  const int k0 = 0, k1 = 2, k2 = 3;  // the second triangle
  const auto x = [&](int k) { return p[size_t(k)].x; };
  const auto y = [&](int k) { return p[size_t(k)].y; };
  int a, b;
  if (x(k0) <= x(k1) && y(k0) <= y(k1)) a = (x(k0) <= x(k2) && y(k0) <= y(k2)) ? k0 : k2;
  else a = (x(k1) <= x(k2) && y(k1) <= y(k2)) ? k1 : k2;
  if (x(k0) >= x(k1) && y(k0) >= y(k1)) b = (x(k0) >= x(k2) && y(k0) >= y(k2)) ? k0 : k2;
  else b = (x(k1) >= x(k2) && y(k1) >= y(k2)) ? k1 : k2;
  const int c = (k0 != a && k0 != b) ? k0 : (k1 != a && k1 != b) ? k1 : k2;
  const int c2 = (0 != a && 0 != b) ? 0 : (1 != a && 1 != b) ? 1 : 2;  // of the first triangle
  const auto corner = [&](int k) { return (x(a) == x(k) && y(b) == y(k)) || (y(a) == y(k) && x(b) == x(k)); };
  if (!corner(c) || !corner(c2)) return false;
  rect = {x(a), y(a), x(b) - x(a), y(b) - y(a)};
  return true;
}

int64_t FloorDiv(int64_t a, int64_t b) {
  const int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// A triangle blended over the surface as SDL's software renderer draws one in a single
// colour: its corners cut to whole pixels, the pixels whose centres it holds (edges on the
// top or the left kept, the others left to the neighbour), each channel blended as
// c * a / 256 + dst * (255 - a) / 256 (alpha too, its source full), or written when opaque.
// The edge tests are exact integers; each row's run comes from them directly.
void BlendTriangle(SDL_Surface* surface, Vec2 a, Vec2 b, Vec2 c, SDL_Color colour, int rowFrom, int rowTo) {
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
  const int64_t x1 = std::min<int64_t>(left + ((maxX - minX) >> 1), surface->w);
  const int64_t y1 = std::min<int64_t>({top + ((maxY - minY) >> 1), surface->h, rowTo});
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
  auto* base = static_cast<uint8_t*>(surface->pixels);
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
    auto* px = reinterpret_cast<uint32_t*>(base + size_t(y) * size_t(surface->pitch));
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

}  // namespace

// A texture's pixels kept on the CPU, so a plain copy of it can be blitted band by band. A blit
// keeps its state (the map to its destination) in the source surface, so each thread blits
// from a surface of its own over the same pixels.
struct SdlGraphics::PixelCopy {
  SDL_Surface* pixels = nullptr;
  std::array<SDL_Surface*, BandWorkers::kMaxThreads> views{};
  SDL_BlendMode mode = SDL_BLENDMODE_BLEND;
  // False for a target texture drawn into since (its pixels are read back when it is copied).
  bool current = false;
  // The run of the queue that last took a copy of it: while that run is to come, the pixels
  // must stay as they are.
  uint64_t queuedFor = 0;
  // Changes with the pixels or the blending (unique over all copies), so a queued copy of
  // other pixels never compares equal to one of these.
  uint64_t version = NextVersion();
  static uint64_t NextVersion() {
    static uint64_t last = 0;
    return ++last;
  }

  explicit PixelCopy(SDL_Surface* surface) : pixels(surface) {
    views[0] = pixels;
    SDL_SetSurfaceBlendMode(pixels, mode);
  }
  ~PixelCopy() {
    for (size_t i = 1; i < views.size(); ++i)
      if (views[i]) SDL_FreeSurface(views[i]);
    SDL_FreeSurface(pixels);
  }
  PixelCopy(const PixelCopy&) = delete;
  PixelCopy& operator=(const PixelCopy&) = delete;

  bool MakeViews(int threads) {
    for (int i = 1; i < threads; ++i) {
      if (views[size_t(i)]) continue;
      views[size_t(i)] = SDL_CreateRGBSurfaceWithFormatFrom(pixels->pixels, pixels->w, pixels->h, 32, pixels->pitch,
                                                            SDL_PIXELFORMAT_ARGB8888);
      if (!views[size_t(i)]) return false;
      SDL_SetSurfaceBlendMode(views[size_t(i)], mode);
    }
    return true;
  }
  void SetMode(SDL_BlendMode m) {
    mode = m;
    version = NextVersion();
    for (SDL_Surface* v : views)
      if (v) SDL_SetSurfaceBlendMode(v, m);
  }
};

// One queued drawing, with the rows it can touch.
struct SdlGraphics::DrawOp {
  enum class Kind : uint8_t { Rect, Triangle, Disc, Ring, Sphere, Blit };
  Kind kind = Kind::Rect;
  bool hole = false;
  SDL_Color sdl{};
  int top = 0, bottom = 0;
  // Disc: its box's corner and radius; sphere: corner and size; blit: the corner.
  int x = 0, y = 0, size = 0;
  Color color;
  SDL_FRect rect{};
  // Triangle: its corners; ring: p[0] the centre; disc: p[0] the hole's centre.
  Vec2 p[3]{};
  // Ring: outer and inner radius; disc: the hole's radius.
  float r0 = 0.0f, r1 = 0.0f;
  const Mask* mask = nullptr;
  SphereRasterizer* sphere = nullptr;
  const CubeMap* map = nullptr;
  Quat rotation{};
  PixelCopy* source = nullptr;
  uint64_t sourceVersion = 0;

  // The same drawing on the same pixels: every field that reaches the frame.
  bool operator==(const DrawOp& o) const {
    return kind == o.kind && hole == o.hole && sdl.r == o.sdl.r && sdl.g == o.sdl.g && sdl.b == o.sdl.b &&
           sdl.a == o.sdl.a && top == o.top && bottom == o.bottom && x == o.x && y == o.y && size == o.size &&
           color.r == o.color.r && color.g == o.color.g && color.b == o.color.b && color.a == o.color.a &&
           rect.x == o.rect.x && rect.y == o.rect.y && rect.w == o.rect.w && rect.h == o.rect.h && p[0] == o.p[0] &&
           p[1] == o.p[1] && p[2] == o.p[2] && r0 == o.r0 && r1 == o.r1 && mask == o.mask && sphere == o.sphere &&
           map == o.map && rotation == o.rotation && source == o.source && sourceVersion == o.sourceVersion;
  }
};

struct SdlGraphics::Bands final : SphereRasterizer::Deferred {
  Bands(SdlGraphics& graphics, int threads, int bandCount) : g(graphics), workers(threads) {
    SDL_Surface* frame = g._surface;
    bands = std::clamp(bandCount, 1, std::min(frame->h, BandWorkers::kMaxParts));
    // Each thread blits into a surface of its own over the frame, clipped to its band.
    for (int i = 0; i < workers.threads(); ++i) {
      frames[size_t(i)] = SDL_CreateRGBSurfaceWithFormatFrom(frame->pixels, frame->w, frame->h, 32, frame->pitch,
                                                             SDL_PIXELFORMAT_ARGB8888);
      if (!frames[size_t(i)]) Log::Error(std::string("Graphics: cannot view the frame for a band: ") + SDL_GetError());
    }
    ops.reserve(4096);
  }
  ~Bands() {
    for (SDL_Surface* f : frames)
      if (f) SDL_FreeSurface(f);
  }
  Bands(const Bands&) = delete;
  Bands& operator=(const Bands&) = delete;

  void Add(const DrawOp& op) {
    if (op.bottom <= op.top) return;
    // SDL's own queue reaches the frame before anything of this one.
    if (ops.empty()) SDL_RenderFlush(g._renderer);
    ops.push_back(op);
  }

  void DeferSphere(SphereRasterizer& sphere, const CubeMap& map, const Quat& rotation, int size, int left,
                   int top) override {
    if (size_t(size) > albedoSize) {
      albedoSize = size_t(size);
      for (auto& a : albedo) a.resize(albedoSize);
    }
    DrawOp op;
    op.kind = DrawOp::Kind::Sphere;
    op.sphere = &sphere;
    op.map = &map;
    op.rotation = rotation;
    op.size = size;
    op.x = left;
    op.y = top;
    op.top = std::max(0, top);
    op.bottom = std::min(g._surface->h, top + size);
    Add(op);
  }

  // Whether a queued copy still reads the pixels.
  bool Reads(const PixelCopy& copy) const { return !ops.empty() && copy.queuedFor == runs; }

  void Run() {
    if (ops.empty()) return;
    workers.Run(&Job, this, bands);
    ++runs;
    ops.clear();
  }

  static void Job(void* self, int band, int thread) { static_cast<Bands*>(self)->Band(band, thread); }

  // Every queued drawing, in order, within one band's rows.
  void Band(int band, int thread) {
    SDL_Surface* surface = g._surface;
    const int h = surface->h;
    const int from = int(int64_t(h) * band / bands), to = int(int64_t(h) * (band + 1) / bands);
    const SphereRasterizer::Target target{static_cast<uint32_t*>(surface->pixels), surface->pitch / 4, surface->w,
                                          surface->h};
    SDL_Surface* frame = frames[size_t(thread)];
    if (frame) {
      const SDL_Rect clip{0, from, surface->w, to - from};
      SDL_SetClipRect(frame, &clip);
    }
    for (const DrawOp& op : ops) {
      if (op.bottom <= from || op.top >= to) continue;
      switch (op.kind) {
        case DrawOp::Kind::Rect: BlendRect(surface, op.rect, op.sdl, from, to); break;
        case DrawOp::Kind::Triangle: BlendTriangle(surface, op.p[0], op.p[1], op.p[2], op.sdl, from, to); break;
        case DrawOp::Kind::Disc:
          g.BlendDisc(*op.mask, op.x, op.y, op.size, op.color, op.hole ? &op.p[0] : nullptr, op.r0, from, to);
          break;
        case DrawOp::Kind::Ring: g.BlendRing(op.p[0], op.r0, op.r1, op.color, from, to); break;
        case DrawOp::Kind::Sphere:
          op.sphere->DrawRows(*op.map, op.rotation, op.size, target, op.x, op.y, from, to, albedo[size_t(thread)].data());
          break;
        case DrawOp::Kind::Blit: {
          SDL_Rect dst{op.x, op.y, op.source->pixels->w, op.source->pixels->h};
          if (frame) SDL_BlitSurface(op.source->views[size_t(thread)], nullptr, frame, &dst);
          break;
        }
      }
    }
  }

  SdlGraphics& g;
  BandWorkers workers;
  int bands = 1;
  std::vector<DrawOp> ops;
  // The queue of the frame on screen, when the queue drew all of it.
  std::vector<DrawOp> shown;
  bool shownWhole = false;
  uint64_t runs = 1;
  std::array<SDL_Surface*, BandWorkers::kMaxThreads> frames{};
  // Each thread's scratch row for spheres.
  std::array<std::vector<uint32_t>, BandWorkers::kMaxThreads> albedo;
  size_t albedoSize = 0;
};

namespace {
// Bands of about this many rows: a band's part of the frame stays in the core's cache while
// every queued drawing goes over it.
constexpr int kBandRows = 64;
}  // namespace

void SdlGraphics::Sync() const {
  if (_bands) _bands->Run();
}

SDL_Renderer* SdlGraphics::renderer() const {
  Sync();
  return _renderer;
}

void SdlGraphics::SetBands(int threads, int bandCount) {
  if (!_surface) return;
  Sync();
  _bands.reset();
  _bands = std::make_unique<Bands>(*this, threads, bandCount);
}

int SdlGraphics::bandThreads() const { return _bands ? _bands->workers.threads() : 1; }
int SdlGraphics::bands() const { return _bands ? _bands->bands : 1; }

SdlGraphics::PixelCopy* SdlGraphics::CopyOf(SDL_Texture* texture, bool make) {
  if (!texture || !_surface) return nullptr;
  if (auto* copy = static_cast<PixelCopy*>(SDL_GetTextureUserData(texture))) return copy;
  if (!make) return nullptr;
  int w = 0, h = 0;
  if (SDL_QueryTexture(texture, nullptr, nullptr, &w, &h) != 0) return nullptr;
  SDL_Surface* pixels = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
  if (!pixels) return nullptr;
  auto* copy = new PixelCopy(pixels);
  SDL_SetTextureUserData(texture, copy);
  return copy;
}

void SdlGraphics::ForgetPixels(SDL_Texture* texture) {
  if (!texture) return;
  auto* copy = static_cast<PixelCopy*>(SDL_GetTextureUserData(texture));
  if (!copy) return;
  // A queued copy may still read them.
  if (_bands && _bands->Reads(*copy)) Sync();
  SDL_SetTextureUserData(texture, nullptr);
  delete copy;
}

bool SdlGraphics::ReadBack(SDL_Texture* texture, PixelCopy& copy) {
  Sync();
  SDL_Texture* previous = SDL_GetRenderTarget(_renderer);
  if (SDL_SetRenderTarget(_renderer, texture) != 0) return false;
  const bool ok = SDL_RenderReadPixels(_renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, copy.pixels->pixels,
                                       copy.pixels->pitch) == 0;
  SDL_SetRenderTarget(_renderer, previous);
  copy.current = ok;
  copy.version = PixelCopy::NextVersion();
  return ok;
}

bool SdlGraphics::DeferCopy(SDL_Texture* texture, const SDL_FRect& dst) {
  if (!_bands || !DrawsDirect()) return false;
  // A target texture's pixels are read back when first copied; others are known once filled.
  int access = 0;
  SDL_QueryTexture(texture, nullptr, &access, nullptr, nullptr);
  PixelCopy* copy = CopyOf(texture, access == SDL_TEXTUREACCESS_TARGET);
  if (!copy) return false;
  Uint8 r = 0, g = 0, b = 0, a = 0;
  SDL_BlendMode mode = SDL_BLENDMODE_INVALID;
  SDL_GetTextureColorMod(texture, &r, &g, &b);
  SDL_GetTextureAlphaMod(texture, &a);
  SDL_GetTextureBlendMode(texture, &mode);
  if ((r & g & b & a) != 255 || (mode != SDL_BLENDMODE_BLEND && mode != SDL_BLENDMODE_NONE)) return false;
  if (!(std::fabs(dst.x) < 1e6f && std::fabs(dst.y) < 1e6f && dst.w < 1e6f && dst.h < 1e6f)) return false;
  // Where SDL's software renderer puts a copy: the rect cut to whole pixels; only an unscaled
  // one is a plain blit.
  const int x = int(dst.x), y = int(dst.y);
  if (int(dst.w) != copy->pixels->w || int(dst.h) != copy->pixels->h) return false;
  if (!copy->current && !ReadBack(texture, *copy)) return false;
  if (!copy->MakeViews(_bands->workers.threads())) return false;
  if (copy->mode != mode) {
    Sync();
    copy->SetMode(mode);
  }
  DrawOp op;
  op.kind = DrawOp::Kind::Blit;
  op.source = copy;
  op.sourceVersion = copy->version;
  op.x = x;
  op.y = y;
  op.top = std::max(0, y);
  op.bottom = std::min(_surface->h, y + copy->pixels->h);
  if (x >= _surface->w || x + copy->pixels->w <= 0) return true;
  _bands->Add(op);
  copy->queuedFor = _bands->runs;
  return true;
}

uint32_t SdlGraphics::Pack(Color c) { return PackArgb(c); }

uint32_t SdlGraphics::PackStepped(Color c) { return PackArgbStepped(c); }

Color SdlGraphics::Unpack(uint32_t argb) { return UnpackArgb(argb); }

SDL_Texture* SdlGraphics::Handle(Texture* texture) {
  return texture ? static_cast<SdlTexture*>(texture)->handle : nullptr;
}

SdlGraphics::~SdlGraphics() {
  _bands.reset();
  _discSprites.clear();
  if (_atlas) _atlas->Detach();
  if (_disc) SDL_DestroyTexture(_disc);
  if (_softDisc) SDL_DestroyTexture(_softDisc);
  if (_scaleScratch) SDL_DestroyTexture(_scaleScratch);
  for (auto& [key, cached] : _discs) SDL_DestroyTexture(cached.texture);
  if (_renderer) SDL_DestroyRenderer(_renderer);
  if (_surface) SDL_FreeSurface(_surface);
  if (_frameTexture) SDL_DestroyTexture(_frameTexture);
  if (_present) SDL_DestroyRenderer(_present);
}

std::unique_ptr<SdlGraphics> SdlGraphics::CreateOffscreen(int width, int height) {
  if (width <= 0 || height <= 0) {
    Log::Error("Graphics: offscreen target of " + std::to_string(width) + "x" + std::to_string(height) +
               " pixels is impossible");
    return nullptr;
  }
  std::unique_ptr<SdlGraphics> g(new SdlGraphics());
  g->_surface = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
  if (!g->_surface) {
    Log::Error(std::string("Graphics: cannot make an offscreen surface: ") + SDL_GetError());
    return nullptr;
  }
  SDL_Renderer* r = SDL_CreateSoftwareRenderer(g->_surface);
  if (!r) {
    Log::Error(std::string("Graphics: cannot make the software renderer: ") + SDL_GetError());
    return nullptr;
  }
  if (!g->Init(r, width, height)) return nullptr;
  return g;
}

std::unique_ptr<SdlGraphics> SdlGraphics::CreateForWindow(SDL_Window* window, int logicalWidth, int logicalHeight) {
  std::unique_ptr<SdlGraphics> g(new SdlGraphics());
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
  SDL_Renderer* r = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
  if (!r) {
    Log::Warning(std::string("Graphics: no accelerated renderer (") + SDL_GetError() + "); drawing in software");
    r = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
  }
  if (!r) {
    Log::Error(std::string("Graphics: cannot make a renderer for the window: ") + SDL_GetError());
    return nullptr;
  }
  // Letterboxing: the logical screen keeps its aspect inside any window, and SDL maps mouse
  // and touch positions back into it.
  SDL_RenderSetLogicalSize(r, logicalWidth, logicalHeight);
  if (DrawsOnCpu(r)) {
    // Drawing through the window's renderer would rasterize every texture and triangle on
    // the CPU anyway, through more layers: draw offscreen and show the finished frame. SDL's
    // software renderer shows it with one copy into the window's own framebuffer, where a
    // CPU-rasterized OpenGL would upload it, draw it and copy it out again.
    if (!SoftwareInfo(r)) {
      SDL_DestroyRenderer(r);
      // The window's own framebuffer, not one that SDL would show through OpenGL again.
      SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
      r = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
      if (!r) {
        Log::Error(std::string("Graphics: cannot make a renderer for the window: ") + SDL_GetError());
        return nullptr;
      }
      SDL_RenderSetLogicalSize(r, logicalWidth, logicalHeight);
    }
    std::unique_ptr<SdlGraphics> offscreen = CreateOffscreen(logicalWidth, logicalHeight);
    SDL_Texture* frame = offscreen ? SDL_CreateTexture(r, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                                       logicalWidth, logicalHeight)
                                   : nullptr;
    if (frame) {
      SDL_SetTextureBlendMode(frame, SDL_BLENDMODE_NONE);
      offscreen->_present = r;
      offscreen->_frameTexture = frame;
      return offscreen;
    }
    Log::Warning(std::string("Graphics: cannot draw the window offscreen (") + SDL_GetError() +
                 "); drawing through its renderer");
  }
  if (!g->Init(r, logicalWidth, logicalHeight)) return nullptr;
  return g;
}

std::unique_ptr<SdlGraphics> SdlGraphics::CreateShown(SDL_Window* window, int width, int height, ShowFrame show) {
  // A software renderer on the window's own framebuffer, which it never presents: SDL maps
  // mouse and touch positions through its logical size into the letterboxed screen.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  SDL_Renderer* r = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
  if (!r) {
    Log::Error(std::string("Graphics: cannot make a renderer for the window: ") + SDL_GetError());
    return nullptr;
  }
  SDL_RenderSetLogicalSize(r, width, height);
  std::unique_ptr<SdlGraphics> g = CreateOffscreen(width, height);
  if (!g) {
    SDL_DestroyRenderer(r);
    return nullptr;
  }
  g->_present = r;
  g->_show = std::move(show);
  return g;
}

bool SdlGraphics::SoftwareInfo(SDL_Renderer* renderer) {
  SDL_RendererInfo info;
  return SDL_GetRendererInfo(renderer, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE) != 0;
}

bool SdlGraphics::DrawsOnCpu(SDL_Renderer* renderer) {
  SDL_RendererInfo info;
  if (SDL_GetRendererInfo(renderer, &info) != 0) return false;
  if (info.flags & SDL_RENDERER_SOFTWARE) return true;
  if (std::string_view(info.name).rfind("opengl", 0) != 0) return false;
  // OpenGL's renderer string names Mesa's CPU rasterizers; the context is current once SDL
  // has made the renderer.
  using GetString = const unsigned char* (*)(unsigned);
  auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  constexpr unsigned kGlRenderer = 0x1F01;
  const auto* name = getString ? reinterpret_cast<const char*>(getString(kGlRenderer)) : nullptr;
  if (!name) return false;
  const std::string_view n(name);
  return n.find("llvmpipe") != n.npos || n.find("softpipe") != n.npos || n.find("Software Rasterizer") != n.npos ||
         n.find("SWR") != n.npos;
}

std::unique_ptr<SdlGraphics> SdlGraphics::CreateForRenderer(SDL_Renderer* renderer, int width, int height) {
  if (!renderer) return nullptr;
  std::unique_ptr<SdlGraphics> g(new SdlGraphics());
  if (!g->Init(renderer, width, height)) return nullptr;
  return g;
}

bool SdlGraphics::Init(SDL_Renderer* renderer, int width, int height) {
  _renderer = renderer;
  _width = width;
  _height = height;
  SDL_SetRenderDrawBlendMode(_renderer, SDL_BLENDMODE_BLEND);
  if (!_surface) {
    _atlas = std::make_shared<SdlAtlas>(renderer);
    if (!_atlas->ok()) _atlas.reset();
  }
  _scratch.reserve(512);
  if (_surface) _bands = std::make_unique<Bands>(*this, BandWorkers::DefaultThreads(), std::max(1, height / kBandRows));
  return true;
}

const char* SdlGraphics::rendererName() const {
  if (_show) return "software, shown as one picture";
  if (_present) return "software, composited";
  SDL_RendererInfo info;
  if (SDL_GetRendererInfo(_renderer, &info) != 0) return "unknown";
  return info.name;
}

float SdlGraphics::pixelScale() const {
  if (_surface) return 1.0f;
  float sx = 1.0f, sy = 1.0f;
  SDL_RenderGetScale(_renderer, &sx, &sy);
  const float scale = std::min(sx, sy);
  return scale > 0.0f ? std::min(scale, 1.0f) : 1.0f;
}

void SdlGraphics::Clear(Color color) {
  SyncToDraw();
  const SDL_Color c = ToSdl(color);
  SDL_SetRenderDrawColor(_renderer, c.r, c.g, c.b, c.a);
  SDL_RenderClear(_renderer);
}

void SdlGraphics::FillRect(const FRect& box, Color color) {
  const SDL_FRect rect = ToSdl(box);
  const SDL_Color c = ToSdl(color);
  if (DrawsDirect() && std::fabs(rect.x) < 1e6f && std::fabs(rect.y) < 1e6f && std::fabs(rect.w) < 1e6f &&
      std::fabs(rect.h) < 1e6f) {
    // Straight into the surface (a flash over the whole frame, dimmed panels, icons' bars),
    // with the pixels and the rounding SDL's own blended fill gives; a wild rect is SDL's.
    if (c.a == 0) return;
    DrawOp op;
    op.kind = DrawOp::Kind::Rect;
    op.rect = rect;
    op.sdl = c;
    op.top = std::max(0, int(rect.y));
    op.bottom = std::min(_surface->h, int(rect.y) + std::max(int(rect.h), 1));
    _bands->Add(op);
    return;
  }
  SyncToDraw();
  if (_atlas) {
    const float x0 = rect.x, y0 = rect.y, x1 = rect.x + rect.w, y1 = rect.y + rect.h;
    SDL_Vertex v[4] = {{{x0, y0}, c, {0, 0}}, {{x1, y0}, c, {0, 0}}, {{x1, y1}, c, {0, 0}}, {{x0, y1}, c, {0, 0}}};
    static constexpr int kQuad[6] = {0, 1, 2, 0, 2, 3};
    SDL_RenderGeometry(_renderer, Solid(v), v, 4, kQuad, 6);
    return;
  }
  SDL_SetRenderDrawColor(_renderer, c.r, c.g, c.b, c.a);
  SDL_RenderFillRectF(_renderer, &rect);
}

SDL_Texture* SdlGraphics::Solid(std::span<SDL_Vertex> vertices) const {
  if (!_atlas) return nullptr;
  const SDL_FPoint white = _atlas->white();
  for (SDL_Vertex& v : vertices) v.tex_coord = white;
  return _atlas->texture();
}

void SdlGraphics::FillVerticalGradient(const FRect& rect, Color top, Color bottom) {
  SyncToDraw();
  const SDL_Color t = ToSdl(top);
  const SDL_Color b = ToSdl(bottom);
  SDL_Vertex v[4] = {{{rect.x, rect.y}, t, {0, 0}},
                     {{rect.x + rect.w, rect.y}, t, {0, 0}},
                     {{rect.x + rect.w, rect.y + rect.h}, b, {0, 0}},
                     {{rect.x, rect.y + rect.h}, b, {0, 0}}};
  static constexpr int kQuad[6] = {0, 1, 2, 0, 2, 3};
  SDL_RenderGeometry(_renderer, Solid(v), v, 4, kQuad, 6);
}

SDL_Texture* SdlGraphics::DiscTexture(bool soft) {
  SDL_Texture*& slot = soft ? _softDisc : _disc;
  if (slot) return slot;
  const int size = kDiscRadius * 2;
  std::vector<uint32_t> pixels(size_t(size * size));
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const float dx = (float(x) + 0.5f - float(kDiscRadius)) / float(kDiscRadius);
      const float dy = (float(y) + 0.5f - float(kDiscRadius)) / float(kDiscRadius);
      const float a = DiscAlpha(std::sqrt(dx * dx + dy * dy), float(kDiscRadius), soft);
      pixels[size_t(y * size + x)] = (uint32_t(a * 255.0f + 0.5f) << 24) | 0xFFFFFFu;
    }
  }
  slot = MakeTexture(size, size, pixels);
  return slot;
}

SDL_Texture* SdlGraphics::ExactDisc(int radius, bool soft, Color color) {
  const uint32_t argb = PackStepped(color);
  const uint64_t key = (uint64_t(radius) << 33) | (uint64_t(soft) << 32) | argb;
  if (auto it = _discs.find(key); it != _discs.end()) {
    it->second.lastUsed = _frame;
    return it->second.texture;
  }
  const int size = radius * 2;
  std::vector<uint32_t> pixels(size_t(size) * size_t(size));
  const float a = float(argb >> 24);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      const float dx = (float(x) + 0.5f - float(radius)) / float(radius);
      const float dy = (float(y) + 0.5f - float(radius)) / float(radius);
      const float cover = DiscAlpha(std::sqrt(dx * dx + dy * dy), float(radius), soft);
      pixels[size_t(y * size + x)] = (uint32_t(cover * a + 0.5f) << 24) | (argb & 0x00FFFFFFu);
    }
  SDL_Texture* t = MakeTexture(size, size, pixels);
  if (t) _discs[key] = {t, _frame};
  return t;
}

const SdlGraphics::Mask& SdlGraphics::DiscMask(int radius, bool soft) {
  auto& masks = _masks[soft ? 1 : 0];
  if (masks.size() <= size_t(radius)) masks.resize(size_t(kMaxExactRadius) + 1);
  Mask& mask = masks[size_t(radius)];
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
      const auto a = uint8_t(DiscAlpha(std::sqrt(dx * dx + dy * dy), float(radius), soft) * 255.0f + 0.5f);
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

namespace {

// x * a + y * (255 - a), divided by 255, for two 8-bit channels at once (bits 0-7 and 16-23).
inline uint32_t LerpPair(uint32_t x, uint32_t y, uint32_t a) {
  uint32_t t = x * a + y * (255u - a) + 0x00800080u;
  t += (t >> 8) & 0x00FF00FFu;
  return (t >> 8) & 0x00FF00FFu;
}

}  // namespace

void SdlGraphics::BlendDisc(const Mask& mask, int left, int top, int radius, Color color, const Vec2* holeCentre,
                            float holeRadius, int rowFrom, int rowTo) const {
  const SDL_Color c = ToSdl(color);
  const int size = radius * 2;
  const int y0 = std::max({0, -top, rowFrom - top}), y1 = std::min({size, _surface->h - top, rowTo - top});
  const int xa = std::max(0, -left), xb = std::min(size, _surface->w - left);
  if (xa >= xb) return;
  // The colour as two channel pairs, as the surface holds them (ARGB): red and blue, alpha
  // (always full: "over" adds the source's alpha) and green.
  const uint32_t srcRB = (uint32_t(c.r) << 16) | c.b;
  const uint32_t srcAG = (0xFFu << 16) | c.g;
  auto* base = static_cast<uint8_t*>(_surface->pixels);
#if defined(__SSE2__)
  const uint32_t opaque = 0xFF000000u | (uint32_t(c.r) << 16) | (uint32_t(c.g) << 8) | c.b;
  const __m128i zero = _mm_setzero_si128(), solid = _mm_set1_epi32(int(opaque));
  const __m128i src = _mm_unpacklo_epi8(solid, zero);
  const __m128i full = _mm_set1_epi16(255), half = _mm_set1_epi16(128), alpha = _mm_set1_epi16(short(c.a));
#endif
  for (int y = y0; y < y1; ++y) {
    const int x0 = std::max(xa, int(mask.start[size_t(y)])), x1 = std::min(xb, int(mask.end[size_t(y)]));
    if (x0 >= x1) continue;
    auto* row = reinterpret_cast<uint32_t*>(base + size_t(top + y) * size_t(_surface->pitch)) + left;
    const uint8_t* m = mask.alpha.data() + size_t(y) * size_t(size);
    // The frame is far larger than the caches, and its rows are short here: ask for rows a
    // few ahead while blending this one, so they are in by the time they are blended.
    for (int ahead = y == y0 ? 1 : kPrefetchRows; ahead <= kPrefetchRows && y + ahead < y1; ++ahead) {
      const int a0 = std::max(xa, int(mask.start[size_t(y + ahead)])), a1 = std::min(xb, int(mask.end[size_t(y + ahead)]));
      const uint32_t* next = row + ptrdiff_t(ahead) * (_surface->pitch / 4);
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

void SdlGraphics::BlendRing(Vec2 centre, float outer, float inner, Color color, int rowFrom, int rowTo) const {
  const SDL_Color c = ToSdl(color);
  if (c.a == 0) return;
  const int y0 = std::max({0, int(std::floor(centre.y - outer)), rowFrom});
  const int y1 = std::min({_surface->h, int(std::ceil(centre.y + outer)), rowTo});
  auto* base = static_cast<uint8_t*>(_surface->pixels);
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
    to = std::min(to, _surface->w);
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
    auto* row = reinterpret_cast<uint32_t*>(base + size_t(y) * size_t(_surface->pitch));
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

void SdlGraphics::DrawDisc(Vec2 centre, float radius, Color color, bool soft, const Vec2* holeCentre,
                           float holeRadius) {
  if (radius <= 0.0f || color.a <= 0.0f) return;
  const int r = int(radius + 0.5f);
  if (r >= 1 && r <= kMaxExactRadius) {
    const int left = int(std::lround(centre.x)) - r, top = int(std::lround(centre.y)) - r;
    // Offscreen, discs go straight into the surface: no texture per colour, no blit setup.
    if (_bands && DrawsDirect()) {
      DrawOp op;
      op.kind = DrawOp::Kind::Disc;
      op.mask = &DiscMask(r, soft);
      op.x = left;
      op.y = top;
      op.size = r;
      op.color = color;
      if (holeCentre) {
        op.hole = true;
        op.p[0] = *holeCentre;
        op.r0 = holeRadius;
      }
      op.top = std::max(0, top);
      op.bottom = std::min(_surface->h, top + 2 * r);
      _bands->Add(op);
      return;
    }
    SyncToDraw();
    if (_atlas && r <= kMaxSpriteDiscRadius) {
      if (const SdlTexture* t = DiscSprite(r, soft)) {
        CopyPart(t->handle, PartOf(*t), {float(left), float(top), float(r * 2), float(r * 2)}, color);
        return;
      }
    }
    if (SDL_Texture* t = _atlas ? nullptr : ExactDisc(r, soft, color)) {
      const SDL_Rect dst{left, top, r * 2, r * 2};
      SDL_RenderCopy(_renderer, t, nullptr, &dst);
      return;
    }
  }
  const SDL_FRect dst{centre.x - radius, centre.y - radius, radius * 2.0f, radius * 2.0f};
  if (const SdlTexture* t = _atlas ? DiscSprite(kDiscRadius, soft) : nullptr) {
    CopyPart(t->handle, PartOf(*t), dst, color);
    return;
  }
  CopyPart(DiscTexture(soft), nullptr, dst, color);
}

const SdlTexture* SdlGraphics::DiscSprite(int radius, bool soft) {
  const int key = radius * 2 + (soft ? 1 : 0);
  if (auto it = _discSprites.find(key); it != _discSprites.end()) {
    it->second.lastUsed = _frame;
    return static_cast<const SdlTexture*>(it->second.texture.get());
  }
  // White coverage: the disc's colour comes with the copy, so every colour shares the sprite.
  const int size = radius * 2;
  std::vector<uint32_t> pixels(size_t(size) * size_t(size));
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      const float dx = (float(x) + 0.5f - float(radius)) / float(radius);
      const float dy = (float(y) + 0.5f - float(radius)) / float(radius);
      const float cover = DiscAlpha(std::sqrt(dx * dx + dy * dy), float(radius), soft);
      pixels[size_t(y * size + x)] = (uint32_t(cover * 255.0f + 0.5f) << 24) | 0x00FFFFFFu;
    }
  std::unique_ptr<Texture> t = CreateTexture(size, size, pixels);
  if (!t) return nullptr;
  const auto* result = static_cast<const SdlTexture*>(t.get());
  _discSprites[key] = {std::move(t), _frame};
  return result;
}

void SdlGraphics::FillCircle(Vec2 centre, float radius, Color color) { DrawDisc(centre, radius, color, false); }

void SdlGraphics::FillSoftCircle(Vec2 centre, float radius, Color color) { DrawDisc(centre, radius, color, true); }

void SdlGraphics::FillSoftCircleAround(Vec2 centre, float radius, Color color, Vec2 holeCentre, float holeRadius) {
  DrawDisc(centre, radius, color, true, &holeCentre, holeRadius);
}

bool SdlGraphics::DrawsDirect() const {
  // Not while drawing into a texture (boards, art) or clipped: SDL alone knows those.
  return _surface && !SDL_GetRenderTarget(_renderer) && !SDL_RenderIsClipEnabled(_renderer);
}

bool SdlGraphics::DirectPixels(SphereRasterizer::Target& out) {
  if (!_bands || !DrawsDirect()) return false;
  out.pixels = static_cast<uint32_t*>(_surface->pixels);
  out.pitch = _surface->pitch / 4;
  out.width = _surface->w;
  out.height = _surface->h;
  out.deferred = _bands.get();
  return true;
}

void SdlGraphics::FillRing(Vec2 centre, float outerRadius, float thickness, Color color, float fraction,
                           float startDegrees) {
  fraction = std::clamp(fraction, 0.0f, 1.0f);
  if (fraction <= 0.0f || outerRadius <= 0.0f) return;
  const float inner = std::max(0.0f, outerRadius - thickness);
  if (fraction >= 1.0f && _bands && DrawsDirect()) {
    DrawOp op;
    op.kind = DrawOp::Kind::Ring;
    op.p[0] = centre;
    op.r0 = outerRadius;
    op.r1 = inner;
    op.color = color;
    op.top = std::max(0, int(std::floor(centre.y - outerRadius)));
    op.bottom = std::min(_surface->h, int(std::ceil(centre.y + outerRadius)));
    _bands->Add(op);
    return;
  }
  const int segments = std::max(8, int(std::ceil(outerRadius * 0.6f * fraction)));
  const SDL_Color c = ToSdl(color);
  _scratch.clear();
  for (int i = 0; i < segments; ++i) {
    const float a0 = (startDegrees + 360.0f * fraction * float(i) / float(segments)) * kDeg2Rad;
    const float a1 = (startDegrees + 360.0f * fraction * float(i + 1) / float(segments)) * kDeg2Rad;
    const Vec2 d0(std::sin(a0), -std::cos(a0));
    const Vec2 d1(std::sin(a1), -std::cos(a1));
    const Vec2 o0 = centre + d0 * outerRadius, o1 = centre + d1 * outerRadius;
    const Vec2 i0 = centre + d0 * inner, i1 = centre + d1 * inner;
    _scratch.push_back({{o0.x, o0.y}, c, {0, 0}});
    _scratch.push_back({{o1.x, o1.y}, c, {0, 0}});
    _scratch.push_back({{i1.x, i1.y}, c, {0, 0}});
    _scratch.push_back({{o0.x, o0.y}, c, {0, 0}});
    _scratch.push_back({{i1.x, i1.y}, c, {0, 0}});
    _scratch.push_back({{i0.x, i0.y}, c, {0, 0}});
  }
  if (_bands && DrawsDirect()) {
    // Each triangle as SDL's software renderer blends it, with the rest of the frame.
    const auto at = [this](size_t i) { return Vec2(_scratch[i].position.x, _scratch[i].position.y); };
    for (size_t i = 0; i + 2 < _scratch.size(); i += 3) QueueTriangle(at(i), at(i + 1), at(i + 2), c);
    return;
  }
  SyncToDraw();
  SDL_RenderGeometry(_renderer, Solid(_scratch), _scratch.data(), int(_scratch.size()), nullptr, 0);
}

void SdlGraphics::QueueTriangle(Vec2 a, Vec2 b, Vec2 c, SDL_Color color) {
  DrawOp op;
  op.kind = DrawOp::Kind::Triangle;
  op.p[0] = a;
  op.p[1] = b;
  op.p[2] = c;
  op.sdl = color;
  // The rows its corners span, cut to whole pixels as the triangle is.
  const float lo = std::min({a.y, b.y, c.y}), hi = std::max({a.y, b.y, c.y});
  op.top = std::max(0, int(std::floor(lo)) - 1);
  op.bottom = std::min(_surface->h, int(std::ceil(hi)) + 1);
  _bands->Add(op);
}

void SdlGraphics::DrawLine(Vec2 from, Vec2 to, float thickness, Color color) {
  const Vec2 d = to - from;
  const float len = glm::length(d);
  if (len <= 1e-4f) return;
  const Vec2 n = Vec2(-d.y, d.x) / len * (thickness * 0.5f);
  const Vec2 quad[4] = {from + n, to + n, to - n, from - n};
  FillPolygon(quad, color);
}

void SdlGraphics::FillPolygon(std::span<const Vec2> points, Color color) {
  if (points.size() < 3) return;
  const SDL_Color c = ToSdl(color);
  // Offscreen, the fan's triangles go straight into the surface (SDL's software renderer
  // makes, fills and blends a surface of its own for every blended triangle), or the rectangle
  // SDL would fill in their place. Not a wild point, nor a rectangle turned inside out.
  SDL_FRect asRect{};
  const bool rect = SdlFillsAsRect(points, asRect);
  if (_bands && DrawsDirect() && (!rect || (asRect.w > 0.0f && asRect.h > 0.0f)) &&
      std::all_of(points.begin(), points.end(), [](Vec2 p) { return std::fabs(p.x) < 1e6f && std::fabs(p.y) < 1e6f; })) {
    if (c.a == 0) return;
    if (rect) {
      FillRect({asRect.x, asRect.y, asRect.w, asRect.h}, color);
      return;
    }
    for (size_t i = 1; i + 1 < points.size(); ++i) QueueTriangle(points[0], points[i], points[i + 1], c);
    return;
  }
  SyncToDraw();
  _scratch.clear();
  for (size_t i = 1; i + 1 < points.size(); ++i) {
    _scratch.push_back({{points[0].x, points[0].y}, c, {0, 0}});
    _scratch.push_back({{points[i].x, points[i].y}, c, {0, 0}});
    _scratch.push_back({{points[i + 1].x, points[i + 1].y}, c, {0, 0}});
  }
  SDL_RenderGeometry(_renderer, Solid(_scratch), _scratch.data(), int(_scratch.size()), nullptr, 0);
}

void SdlGraphics::FillTriangles(std::span<const Vertex> vertices, Texture* texture) {
  if (vertices.size() < 3) return;
  SyncToDraw();
  const int count = int(vertices.size() / 3 * 3);
  const auto* v = reinterpret_cast<const SDL_Vertex*>(vertices.data());
  const SdlTexture* t = texture ? &Of(*texture) : nullptr;
  if ((!t && _atlas) || (t && t->atlas)) {
    // Texture coordinates of a part of the shared texture, clamped to the part as they would
    // be to a texture of its own; untextured, the white block.
    _scratch.assign(v, v + count);
    if (t) {
      const float w = float(SdlAtlas::kSize);
      for (SDL_Vertex& s : _scratch)
        s.tex_coord = {(float(t->part.x) + std::clamp(s.tex_coord.x, 0.0f, 1.0f) * float(t->part.w)) / w,
                       (float(t->part.y) + std::clamp(s.tex_coord.y, 0.0f, 1.0f) * float(t->part.h)) / w};
      SDL_RenderGeometry(_renderer, t->handle, _scratch.data(), count, nullptr, 0);
    } else {
      SDL_RenderGeometry(_renderer, Solid(_scratch), _scratch.data(), count, nullptr, 0);
    }
    return;
  }
  SDL_RenderGeometry(_renderer, t ? t->handle : nullptr, v, count, nullptr, 0);
}

void SdlGraphics::DrawTexture(Texture& texture, const FRect& dst, Color tint, float degrees) {
  const SdlTexture& t = Of(texture);
  CopyPart(t.handle, PartOf(t), ToSdl(dst), tint, degrees);
}

void SdlGraphics::DrawTextureFull(Texture& texture) {
  const SdlTexture& t = Of(texture);
  if (!t.atlas && texture.width() == _width && texture.height() == _height &&
      DeferCopy(t.handle, {0.0f, 0.0f, float(_width), float(_height)}))
    return;
  SyncToDraw();
  SDL_RenderCopy(_renderer, t.handle, PartOf(t), nullptr);
}

void SdlGraphics::CopyPart(SDL_Texture* texture, const SDL_Rect* src, const SDL_FRect& dst, Color tint, float degrees) {
  if (!texture || dst.w <= 0.0f || dst.h <= 0.0f) return;
  if (degrees == 0.0f) {
    Tint(texture, tint);
    if (!src && DeferCopy(texture, dst)) return;
    SyncToDraw();
    if (CopyScaledAcrossEdge(texture, src, dst)) return;
    SDL_RenderCopyF(_renderer, texture, src, &dst);
    return;
  }
  SyncToDraw();
  // Turned quads go through the triangle path: the software renderer's rotated copy would
  // make a new surface on every call.
  const SDL_Color c = ToSdl(tint);
  const Vec2 centre(dst.x + dst.w * 0.5f, dst.y + dst.h * 0.5f);
  const float a = degrees * kDeg2Rad;
  const float cs = std::cos(a), sn = std::sin(a);
  auto corner = [&](float x, float y) {
    const Vec2 p(x * cs - y * sn, x * sn + y * cs);
    return SDL_FPoint{centre.x + p.x, centre.y + p.y};
  };
  const float hw = dst.w * 0.5f, hh = dst.h * 0.5f;
  float u0 = 0.0f, v0 = 0.0f, u1 = 1.0f, v1 = 1.0f;
  if (src) {
    int w = 1, h = 1;
    SDL_QueryTexture(texture, nullptr, nullptr, &w, &h);
    u0 = float(src->x) / float(w);
    v0 = float(src->y) / float(h);
    u1 = float(src->x + src->w) / float(w);
    v1 = float(src->y + src->h) / float(h);
  }
  const SDL_Vertex v[4] = {{corner(-hw, -hh), c, {u0, v0}},
                           {corner(hw, -hh), c, {u1, v0}},
                           {corner(hw, hh), c, {u1, v1}},
                           {corner(-hw, hh), c, {u0, v1}}};
  static constexpr int kQuad[6] = {0, 1, 2, 0, 2, 3};
  SDL_SetTextureColorMod(texture, 255, 255, 255);
  SDL_SetTextureAlphaMod(texture, 255);
  SDL_RenderGeometry(_renderer, texture, v, 4, kQuad, 6);
}

// SDL's software renderer scales a copy that crosses the target's edge, or a smooth scale of a
// blended or tinted one, into a surface it makes and frees each time, then blits that: the same
// two steps here, through a kept texture, give the same pixels.
bool SdlGraphics::CopyScaledAcrossEdge(SDL_Texture* texture, const SDL_Rect* src, const SDL_FRect& dst) {
  if (!_surface || _target) return false;
  // The rect as that renderer cuts it (at scale 1 and a viewport at the origin only).
  float scaleX = 1.0f, scaleY = 1.0f;
  SDL_RenderGetScale(_renderer, &scaleX, &scaleY);
  SDL_Rect viewport{};
  SDL_RenderGetViewport(_renderer, &viewport);
  if (scaleX != 1.0f || scaleY != 1.0f || viewport.x != 0 || viewport.y != 0) return false;
  if (!(std::fabs(dst.x) < 1e6f && std::fabs(dst.y) < 1e6f && dst.w < 1e6f && dst.h < 1e6f)) return false;
  const SDL_Rect to{int(dst.x), int(dst.y), int(dst.w), int(dst.h)};
  if (to.w <= 0 || to.h <= 0) return false;
  int width = 0, height = 0;
  if (src) {
    width = src->w;
    height = src->h;
  } else {
    SDL_QueryTexture(texture, nullptr, nullptr, &width, &height);
  }
  if (width == to.w && height == to.h) return false;
  Uint8 r = 255, g = 255, b = 255, a = 255;
  SDL_BlendMode mode = SDL_BLENDMODE_BLEND;
  SDL_ScaleMode scaling = SDL_ScaleModeNearest;
  SDL_GetTextureColorMod(texture, &r, &g, &b);
  SDL_GetTextureAlphaMod(texture, &a);
  SDL_GetTextureBlendMode(texture, &mode);
  SDL_GetTextureScaleMode(texture, &scaling);
  // A smooth scale of a blended or tinted copy goes through a surface of its own in SDL too.
  const bool inside = to.x >= 0 && to.y >= 0 && to.x + to.w <= _surface->w && to.y + to.h <= _surface->h;
  const bool plain = mode == SDL_BLENDMODE_NONE && (r & g & b & a) == 255;
  if (inside && (scaling == SDL_ScaleModeNearest || plain)) return false;
  if (to.w > _scaleScratchWidth || to.h > _scaleScratchHeight) {
    const int w = std::max(to.w, _scaleScratchWidth), h = std::max(to.h, _scaleScratchHeight);
    SDL_Texture* bigger = MakeTexture(w, h, SDL_TEXTUREACCESS_TARGET);
    if (!bigger) return false;
    if (_scaleScratch) SDL_DestroyTexture(_scaleScratch);
    _scaleScratch = bigger;
    _scaleScratchWidth = w;
    _scaleScratchHeight = h;
  }
  // Scaled as it is, then blitted with the copy's tint and blending.
  const SDL_Rect part{0, 0, to.w, to.h};
  SDL_SetRenderTarget(_renderer, _scaleScratch);
  SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_NONE);
  SDL_SetTextureColorMod(texture, 255, 255, 255);
  SDL_SetTextureAlphaMod(texture, 255);
  SDL_RenderCopy(_renderer, texture, src, &part);
  SDL_SetTextureBlendMode(texture, mode);
  SDL_SetTextureColorMod(texture, r, g, b);
  SDL_SetTextureAlphaMod(texture, a);
  SDL_SetRenderTarget(_renderer, nullptr);
  SDL_SetTextureBlendMode(_scaleScratch, mode);
  SDL_SetTextureColorMod(_scaleScratch, r, g, b);
  SDL_SetTextureAlphaMod(_scaleScratch, a);
  SDL_RenderCopy(_renderer, _scaleScratch, &part, &to);
  return true;
}

void SdlGraphics::DrawTexturePart(Texture& texture, const IRect& src, const FRect& dst, Color tint) {
  if (dst.w <= 0.0f || dst.h <= 0.0f) return;
  SyncToDraw();
  const SdlTexture& t = Of(texture);
  Tint(t.handle, tint);
  const SDL_Rect from{src.x + (t.atlas ? t.part.x : 0), src.y + (t.atlas ? t.part.y : 0), src.w, src.h};
  const SDL_FRect to = ToSdl(dst);
  SDL_RenderCopyF(_renderer, t.handle, &from, &to);
}

void SdlGraphics::SetBlending(Texture& texture, bool blend) {
  SdlTexture& t = Of(texture);
  if (t.atlas) {
    if (blend) return;
    // The shared texture blends for every sprite in it: this one moves to a texture of its
    // own, its pixels copied across as they are.
    SDL_Texture* own = MakeTexture(t.part.w, t.part.h, SDL_TEXTUREACCESS_TARGET);
    if (!own) return;
    SDL_Texture* previous = SDL_GetRenderTarget(_renderer);
    SDL_SetRenderTarget(_renderer, own);
    SDL_SetTextureBlendMode(t.handle, SDL_BLENDMODE_NONE);
    SDL_SetTextureColorMod(t.handle, 255, 255, 255);
    SDL_SetTextureAlphaMod(t.handle, 255);
    SDL_RenderCopy(_renderer, t.handle, &t.part, nullptr);
    SDL_SetTextureBlendMode(t.handle, SDL_BLENDMODE_BLEND);
    SDL_SetRenderTarget(_renderer, previous);
    t.atlas->Release(t.part);
    t.atlas.reset();
    t.handle = own;
    t.part = {0, 0, t.width(), t.height()};
  }
  SDL_SetTextureBlendMode(t.handle, blend ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE);
}

void SdlGraphics::SetClip(const IRect& rect) {
  Sync();
  const SDL_Rect clip{rect.x, rect.y, rect.w, rect.h};
  SDL_RenderSetClipRect(_renderer, &clip);
}

void SdlGraphics::ClearClip() {
  Sync();
  SDL_RenderSetClipRect(_renderer, nullptr);
}

Texture* SdlGraphics::SetTarget(Texture* target) {
  Sync();
  // Drawn into: the copy of its pixels is read back when it is next copied.
  if (PixelCopy* copy = CopyOf(Handle(target), false)) copy->current = false;
  Texture* previous = _target;
  if (SDL_SetRenderTarget(_renderer, Handle(target)) != 0) {
    Log::Error(std::string("Graphics: cannot draw into a texture: ") + SDL_GetError());
    return previous;
  }
  _target = target;
  return previous;
}

std::unique_ptr<Texture> SdlGraphics::CreateTexture(int width, int height, TextureUse use) {
  const int access = use == TextureUse::Streaming ? SDL_TEXTUREACCESS_STREAMING
                     : use == TextureUse::Target  ? SDL_TEXTUREACCESS_TARGET
                                                  : SDL_TEXTUREACCESS_STATIC;
  if (_atlas && use != TextureUse::Target)
    if (const std::optional<SDL_Rect> part = _atlas->Allocate(width, height))
      return std::make_unique<SdlTexture>(_atlas, *part);
  SDL_Texture* t = MakeTexture(width, height, access);
  if (!t) return nullptr;
  auto texture = std::make_unique<SdlTexture>(t, width, height);
  texture->owner = this;
  return texture;
}

std::unique_ptr<Texture> SdlGraphics::CreateTexture(int width, int height, std::span<const uint32_t> pixels) {
  if (_atlas) {
    std::unique_ptr<Texture> shared = CreateTexture(width, height, TextureUse::Static);
    if (shared && Fill(*shared, pixels.data(), width * 4)) return shared;
    return nullptr;
  }
  SDL_Texture* t = MakeTexture(width, height, pixels);
  if (!t) return nullptr;
  auto texture = std::make_unique<SdlTexture>(t, width, height);
  texture->owner = this;
  KeepCopy(t, pixels.data(), width * 4);
  return texture;
}

std::unique_ptr<Texture> SdlGraphics::CreateTexture(SDL_Surface* surface) {
  if (!surface) return nullptr;
  SDL_Surface* argb = surface->format->format == SDL_PIXELFORMAT_ARGB8888
                          ? surface
                          : SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_ARGB8888, 0);
  if (!argb) {
    Log::Error(std::string("Graphics: cannot convert a picture: ") + SDL_GetError());
    return nullptr;
  }
  std::unique_ptr<Texture> t = CreateTexture(argb->w, argb->h, TextureUse::Static);
  SDL_LockSurface(argb);
  if (t && !Fill(*t, argb->pixels, argb->pitch)) t.reset();
  SDL_UnlockSurface(argb);
  if (argb != surface) SDL_FreeSurface(argb);
  return t;
}

bool SdlGraphics::Fill(Texture& texture, const void* pixels, int pitch) {
  const SdlTexture& t = Of(texture);
  if (t.atlas) return t.atlas->Fill(t.part, pixels, pitch);
  // A queued copy may still read the old pixels.
  if (PixelCopy* copy = CopyOf(t.handle, false); copy && _bands && _bands->Reads(*copy)) Sync();
  if (SDL_UpdateTexture(t.handle, nullptr, pixels, pitch) != 0) {
    Log::Error(std::string("Graphics: cannot fill a texture: ") + SDL_GetError());
    return false;
  }
  KeepCopy(t.handle, pixels, pitch);
  return true;
}

void SdlGraphics::KeepCopy(SDL_Texture* texture, const void* pixels, int pitch) {
  PixelCopy* copy = CopyOf(texture, true);
  if (!copy) return;
  const int w = copy->pixels->w, h = copy->pixels->h;
  for (int y = 0; y < h; ++y)
    std::memcpy(static_cast<uint8_t*>(copy->pixels->pixels) + size_t(y) * size_t(copy->pixels->pitch),
                static_cast<const uint8_t*>(pixels) + size_t(y) * size_t(pitch), size_t(w) * 4);
  copy->current = true;
  copy->version = PixelCopy::NextVersion();
}

int64_t SdlGraphics::sharedTexels() const { return _atlas ? _atlas->usedTexels() : 0; }

bool SdlGraphics::UpdateTexture(Texture& texture, std::span<const uint32_t> pixels) {
  return Fill(texture, pixels.data(), texture.width() * 4);
}

SDL_Texture* SdlGraphics::MakeTexture(int width, int height, int access) {
  SDL_Texture* t = SDL_CreateTexture(_renderer, SDL_PIXELFORMAT_ARGB8888, access, width, height);
  if (!t) {
    Log::Error("Graphics: cannot make a " + std::to_string(width) + "x" + std::to_string(height) +
               " texture: " + SDL_GetError());
    return nullptr;
  }
  SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
  return t;
}

SDL_Texture* SdlGraphics::MakeTexture(int width, int height, std::span<const uint32_t> pixels) {
  SDL_Texture* t = MakeTexture(width, height, SDL_TEXTUREACCESS_STATIC);
  if (!t) return nullptr;
  if (SDL_UpdateTexture(t, nullptr, pixels.data(), width * 4) != 0) {
    Log::Error(std::string("Graphics: cannot fill a texture: ") + SDL_GetError());
    SDL_DestroyTexture(t);
    return nullptr;
  }
  return t;
}

bool SdlGraphics::ReadPixels(std::vector<uint32_t>& out, int& width, int& height) const {
  if (_surface) {
    Sync();
    SDL_RenderFlush(_renderer);
    width = _surface->w;
    height = _surface->h;
    out.resize(size_t(width) * size_t(height));
    SDL_LockSurface(_surface);
    for (int y = 0; y < height; ++y)
      std::copy_n(reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(_surface->pixels) + y * _surface->pitch),
                  width, out.begin() + ptrdiff_t(y) * width);
    SDL_UnlockSurface(_surface);
    return true;
  }
  if (SDL_GetRendererOutputSize(_renderer, &width, &height) != 0) return false;
  out.resize(size_t(width) * size_t(height));
  const bool ok = SDL_RenderReadPixels(_renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, out.data(), width * 4) == 0;
  if (!ok) Log::Error(std::string("Graphics: cannot read the window's pixels: ") + SDL_GetError());
  return ok;
}

uint32_t SdlGraphics::PixelAt(int x, int y) const {
  if (!_surface || x < 0 || y < 0 || x >= _surface->w || y >= _surface->h) return 0;
  Sync();
  SDL_RenderFlush(_renderer);
  const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(_surface->pixels) + y * _surface->pitch);
  return row[x];
}

bool SdlGraphics::SavePng(const std::filesystem::path& file) const {
  Sync();
  SDL_RenderFlush(_renderer);
  SDL_Surface* shot = _surface;
  std::vector<uint32_t> pixels;
  bool own = false;
  if (!shot) {
    int w = 0, h = 0;
    if (!ReadPixels(pixels, w, h)) return false;
    shot = SDL_CreateRGBSurfaceWithFormatFrom(pixels.data(), w, h, 32, w * 4, SDL_PIXELFORMAT_ARGB8888);
    own = true;
  }
  if (!shot) {
    Log::Error(std::string("Screenshot: cannot wrap the pixels: ") + SDL_GetError());
    return false;
  }
  std::error_code ec;
  if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ec);
  const bool ok = IMG_SavePNG(shot, file.string().c_str()) == 0;
  if (!ok) Log::Error("Screenshot: cannot write " + file.string() + ": " + IMG_GetError());
  if (own) SDL_FreeSurface(shot);
  return ok;
}

void SdlGraphics::PaintLetterbox(SDL_Renderer* r) const {
  int lw = 0, lh = 0, ow = 0, oh = 0;
  SDL_RenderGetLogicalSize(r, &lw, &lh);
  if (lw <= 0 || lh <= 0 || SDL_GetRendererOutputSize(r, &ow, &oh) != 0 || ow <= 0 || oh <= 0) return;
  const float scale = std::min(float(ow) / float(lw), float(oh) / float(lh));
  const float bw = float(lw) * scale, bh = float(lh) * scale;
  const float bx = (float(ow) - bw) * 0.5f, by = (float(oh) - bh) * 0.5f;
  if (bx < 1.0f && by < 1.0f) return;
  // The bands beside or above and below the box, in the window's own pixels; each takes its
  // part of one gradient over the whole window height.
  const bool above = by >= 1.0f;
  const SDL_FRect bands[2] = {
      above ? SDL_FRect{0.0f, 0.0f, float(ow), by} : SDL_FRect{0.0f, 0.0f, bx, float(oh)},
      above ? SDL_FRect{0.0f, by + bh, float(ow), float(oh) - by - bh}
            : SDL_FRect{bx + bw, 0.0f, float(ow) - bx - bw, float(oh)}};
  const Color top = letterboxTop(), bottom = letterboxBottom();
  auto at = [&](float y) { return ToSdl(Color::Lerp(top, bottom, std::clamp(y / float(oh), 0.0f, 1.0f))); };
  SDL_RenderSetLogicalSize(r, 0, 0);
  for (const SDL_FRect& b : bands) {
    const SDL_Color c0 = at(b.y), c1 = at(b.y + b.h);
    const SDL_Vertex v[4] = {{{b.x, b.y}, c0, {0, 0}},
                             {{b.x + b.w, b.y}, c0, {0, 0}},
                             {{b.x + b.w, b.y + b.h}, c1, {0, 0}},
                             {{b.x, b.y + b.h}, c1, {0, 0}}};
    const int order[6] = {0, 1, 2, 0, 2, 3};
    SDL_RenderGeometry(r, nullptr, v, 4, order, 6);
  }
  // Back to the logical screen: SDL maps presses through it.
  SDL_RenderSetLogicalSize(r, lw, lh);
}

void SdlGraphics::Present() {
  // At most this many frames pass unshown, so whatever else may have covered the window is
  // painted over soon.
  constexpr uint64_t kShowAtLeastEvery = 60;
  _pictureChanged = true;
  if (_present && _bands) {
    Bands& b = *_bands;
    const bool whole = !_drawnBySdl;
    _drawnBySdl = false;
    if (whole && b.shownWhole && b.ops == b.shown && _frame - _shownFrame < kShowAtLeastEvery) {
      b.ops.clear();
      b.workers.Rest();
      _pictureChanged = false;
      ++_frame;
      return;
    }
    b.shown.assign(b.ops.begin(), b.ops.end());
    b.shownWhole = whole;
    _shownFrame = _frame;
  }
  Sync();
  if (_bands) _bands->workers.Rest();
  if (_show) {
    SDL_RenderFlush(_renderer);
    _show(static_cast<const uint32_t*>(_surface->pixels), _surface->w, _surface->h);
  } else if (_present) {
    SDL_RenderFlush(_renderer);
    SDL_UpdateTexture(_frameTexture, nullptr, _surface->pixels, _surface->pitch);
    SDL_SetRenderDrawColor(_present, 0, 0, 0, 255);
    SDL_RenderClear(_present);
    PaintLetterbox(_present);
    SDL_RenderCopy(_present, _frameTexture, nullptr, nullptr);
    SDL_RenderPresent(_present);
  } else if (_surface) {
    SDL_RenderFlush(_renderer);
  } else {
    PaintLetterbox(_renderer);
    SDL_RenderPresent(_renderer);
  }
  ++_frame;
  if (_frame % 60 == 0) {
    std::erase_if(_discs, [this](auto& entry) {
      if (_frame - entry.second.lastUsed <= kKeepDiscFrames) return false;
      SDL_DestroyTexture(entry.second.texture);
      return true;
    });
    std::erase_if(_discSprites, [this](auto& entry) { return _frame - entry.second.lastUsed > kKeepDiscFrames; });
  }
}

}  // namespace engine
