#include "platform/sdl/SdlGraphics.h"

#include <SDL_image.h>

#include <algorithm>
#include <cstddef>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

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
// Frames an unused exact disc is kept.
constexpr uint64_t kKeepDiscFrames = 120;
// On a window, discs up to this radius have exact sprites in the shared texture; larger ones
// are the big disc filtered to size.
constexpr int kMaxSpriteDiscRadius = 32;


SDL_Color ToSdl(Color c) {
  auto channel = [](float v) { return Uint8(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
  return {channel(c.r), channel(c.g), channel(c.b), channel(c.a)};
}

void Tint(SDL_Texture* texture, Color c) {
  const SDL_Color s = ToSdl(c);
  SDL_SetTextureColorMod(texture, s.r, s.g, s.b);
  SDL_SetTextureAlphaMod(texture, s.a);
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



// How CopyPicture blends a picture as SDL's blit does, tried once on every alpha over a spread of
// colours: SDL's generic blit is several times slower than the frame's own loop. Plain when
// neither way makes SDL's pixels (another build of SDL): then SDL blits blended pictures.
PictureCopy BlendLikeSdl() {
  static const PictureCopy how = [] {
    constexpr int kW = 256, kH = 16;
    SDL_Surface* src = SDL_CreateRGBSurfaceWithFormat(0, kW, kH, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Surface* dst = SDL_CreateRGBSurfaceWithFormat(0, kW, kH, 32, SDL_PIXELFORMAT_ARGB8888);
    PictureCopy found = PictureCopy::Plain;
    if (src && dst) {
      std::vector<uint32_t> under(size_t(kW) * kH), ours;
      uint32_t seed = 12345u;
      for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
          seed = seed * 1664525u + 1013904223u;
          static_cast<uint32_t*>(src->pixels)[y * (src->pitch / 4) + x] = (uint32_t(x) << 24) | (seed >> 8);
          seed = seed * 1664525u + 1013904223u;
          under[size_t(y * kW + x)] = seed;
          std::memcpy(static_cast<uint8_t*>(dst->pixels) + y * dst->pitch + x * 4, &seed, 4);
        }
      SDL_SetSurfaceBlendMode(src, SDL_BLENDMODE_BLEND);
      SDL_Rect to{0, 0, kW, kH};
      if (SDL_BlitSurface(src, nullptr, dst, &to) == 0)
        for (const PictureCopy way : {PictureCopy::Over, PictureCopy::OverPaired}) {
          ours = under;
          CopyPicture(PixelBuffer{ours.data(), kW, kH, kW}, static_cast<const uint32_t*>(src->pixels), kW, kH,
                      src->pitch / 4, 0, 0, way, 0, kH);
          bool same = true;
          for (int y = 0; same && y < kH; ++y)
            same = std::memcmp(static_cast<uint8_t*>(dst->pixels) + y * dst->pitch, ours.data() + y * kW, kW * 4) == 0;
          if (same) {
            found = way;
            break;
          }
        }
    }
    if (src) SDL_FreeSurface(src);
    if (dst) SDL_FreeSurface(dst);
    return found;
  }();
  return how;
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
  // Whether each view's blit to its thread's frame is set up (SDL allocates as it sets one up).
  bool mapped = false;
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
    mapped = false;
    version = NextVersion();
    for (SDL_Surface* v : views)
      if (v) SDL_SetSurfaceBlendMode(v, m);
  }
};

// The frame's queue: SDL's own drawing reaches the frame before the queue's, and plain copies
// of textures are SDL's blits. A blit keeps its state in its surfaces, so each thread blits into
// a surface of its own over the frame.
struct SdlGraphics::Bands final : FrameQueue {
  Bands(SdlGraphics& graphics, int threads, int bandCount)
      : FrameQueue(PixelBuffer{static_cast<uint32_t*>(graphics._surface->pixels), graphics._surface->w,
                               graphics._surface->h, graphics._surface->pitch / 4},
                   threads, bandCount),
        g(graphics) {
    SDL_Surface* frame = g._surface;
    for (int i = 0; i < FrameQueue::threads(); ++i) {
      frames[size_t(i)] = SDL_CreateRGBSurfaceWithFormatFrom(frame->pixels, frame->w, frame->h, 32, frame->pitch,
                                                             SDL_PIXELFORMAT_ARGB8888);
      if (!frames[size_t(i)]) Log::Error(std::string("Graphics: cannot view the frame for a band: ") + SDL_GetError());
    }
  }
  ~Bands() override {
    for (SDL_Surface* f : frames)
      if (f) SDL_FreeSurface(f);
  }

  // Whether a queued copy still reads the pixels.
  bool Reads(const PixelCopy& copy) const { return !empty() && copy.queuedFor == runs(); }

  void Started() override { SDL_RenderFlush(g._renderer); }

  // Sets up each view's blit to its thread's frame now, so a thread's first copy of a picture
  // in a later frame allocates nothing: an empty blit maps the surfaces and copies no pixel.
  void Map(PixelCopy& copy) {
    SDL_Rect none{0, 0, 0, 0};
    for (int i = 0; i < threads(); ++i) {
      SDL_Rect to = none;
      if (frames[size_t(i)] && copy.views[size_t(i)]) SDL_LowerBlit(copy.views[size_t(i)], &none, frames[size_t(i)], &to);
    }
    copy.mapped = true;
  }

  void DrawBlit(const void* source, int x, int y, int rowFrom, int rowTo, int thread) override {
    SDL_Surface* frame = frames[size_t(thread)];
    if (!frame) return;
    const auto* copy = static_cast<const PixelCopy*>(source);
    // An opaque copy is a plain one wherever SDL is built.
    const PictureCopy how = copy->mode == SDL_BLENDMODE_BLEND ? blend : PictureCopy::Plain;
    if (how != PictureCopy::Plain || copy->mode == SDL_BLENDMODE_NONE) {
      const SDL_Surface* p = copy->pixels;
      CopyPicture(this->frame(), static_cast<const uint32_t*>(p->pixels), p->w, p->h, p->pitch / 4, x, y, how,
                  rowFrom, rowTo);
      return;
    }
    const SDL_Rect clip{0, rowFrom, frame->w, rowTo - rowFrom};
    SDL_SetClipRect(frame, &clip);
    SDL_Rect dst{x, y, copy->pixels->w, copy->pixels->h};
    SDL_BlitSurface(copy->views[size_t(thread)], nullptr, frame, &dst);
  }

  SdlGraphics& g;
  std::array<SDL_Surface*, BandWorkers::kMaxThreads> frames{};
  const PictureCopy blend = BlendLikeSdl();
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

int SdlGraphics::bandThreads() const { return _bands ? _bands->threads() : 1; }
int SdlGraphics::bands() const { return _bands ? _bands->bands() : 1; }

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
  if (!copy->MakeViews(_bands->threads())) return false;
  if (copy->mode != mode) {
    Sync();
    copy->SetMode(mode);
  }
  if (!copy->mapped) _bands->Map(*copy);
  if (x >= _surface->w || x + copy->pixels->w <= 0) return true;
  _bands->Blit(copy, copy->version, x, y, copy->pixels->h);
  copy->queuedFor = _bands->runs();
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
    _bands->Rect({rect.x, rect.y, rect.w, rect.h}, {c.r, c.g, c.b, c.a});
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
      const float a = DiscCoverage(std::sqrt(dx * dx + dy * dy), float(kDiscRadius), soft);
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
      const float cover = DiscCoverage(std::sqrt(dx * dx + dy * dy), float(radius), soft);
      pixels[size_t(y * size + x)] = (uint32_t(cover * a + 0.5f) << 24) | (argb & 0x00FFFFFFu);
    }
  SDL_Texture* t = MakeTexture(size, size, pixels);
  if (t) _discs[key] = {t, _frame};
  return t;
}




void SdlGraphics::DrawDisc(Vec2 centre, float radius, Color color, bool soft, const Vec2* holeCentre,
                           float holeRadius) {
  if (radius <= 0.0f || color.a <= 0.0f) return;
  const int r = int(radius + 0.5f);
  // Larger discs (flashes, glows) are rare and scaled from the one big texture instead.
  if (r >= 1 && r <= DiscMasks::kMaxRadius) {
    const int left = int(std::lround(centre.x)) - r, top = int(std::lround(centre.y)) - r;
    // Offscreen, discs go straight into the surface: no texture per colour, no blit setup.
    if (_bands && DrawsDirect()) {
      _bands->Disc(_masks.Get(r, soft), left, top, r, color, holeCentre, holeRadius);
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
      const float cover = DiscCoverage(std::sqrt(dx * dx + dy * dy), float(radius), soft);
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

FrameQueue* SdlGraphics::DirectFrame() {
  if (!_bands || !DrawsDirect()) return nullptr;
  return _bands.get();
}

void SdlGraphics::FillRing(Vec2 centre, float outerRadius, float thickness, Color color, float fraction,
                           float startDegrees) {
  fraction = std::clamp(fraction, 0.0f, 1.0f);
  if (fraction <= 0.0f || outerRadius <= 0.0f) return;
  const float inner = std::max(0.0f, outerRadius - thickness);
  if (fraction >= 1.0f && _bands && DrawsDirect()) {
    _bands->Ring(centre, outerRadius, inner, color);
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
  _bands->Triangle(a, b, c, {color.r, color.g, color.b, color.a});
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
  // Offscreen, the copy of a texture's pixels is made with it, not as it is first filled
  // (a ball's sprite, in a later frame).
  if (use == TextureUse::Streaming) CopyOf(t, true);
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
    if (whole && b.SameAsShown() && _frame - _shownFrame < kShowAtLeastEvery) {
      b.Drop();
      b.Rest();
      _pictureChanged = false;
      ++_frame;
      return;
    }
    b.KeepAsShown(whole);
    _shownFrame = _frame;
  }
  Sync();
  if (_bands) _bands->Rest();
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
