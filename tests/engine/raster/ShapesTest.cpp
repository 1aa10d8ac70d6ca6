// Shapes blended into plain pixel buffers: what they cover, how they blend, where they stop,
// and that drawing in bands of rows (a frame's threads) changes no pixel.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "engine/raster/FrameQueue.h"
#include "engine/raster/Shapes.h"

namespace {

using engine::Color;
using engine::PixelBuffer;
using engine::Rgba8;
using engine::Vec2;

// A frame with guard pixels around it: a write past an edge shows there.
struct Frame {
  static constexpr int kGuard = 4;
  static constexpr uint32_t kGuardValue = 0x5A5A5A5Au;
  int w, h;
  std::vector<uint32_t> store;

  Frame(int width, int height, uint32_t fill = 0xFF000000u)
      : w(width), h(height), store(size_t(width + 2 * kGuard) * size_t(height + 2 * kGuard), kGuardValue) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) At(x, y) = fill ^ uint32_t((x * 37 + y * 11) & 0x3F);
  }
  int pitch() const { return w + 2 * kGuard; }
  uint32_t& At(int x, int y) { return store[size_t(y + kGuard) * size_t(pitch()) + size_t(x + kGuard)]; }
  uint32_t At(int x, int y) const { return store[size_t(y + kGuard) * size_t(pitch()) + size_t(x + kGuard)]; }
  PixelBuffer buffer() { return {&At(0, 0), w, h, pitch()}; }
  bool GuardsIntact() {
    for (int y = -kGuard; y < h + kGuard; ++y)
      for (int x = -kGuard; x < w + kGuard; ++x)
        if ((x < 0 || y < 0 || x >= w || y >= h) && At(x, y) != kGuardValue) return false;
    return true;
  }
};

using Draw = std::function<void(const PixelBuffer&, int rowFrom, int rowTo)>;

struct Shape {
  const char* what;
  Draw draw;
};

engine::DiscMasks masks;

// Every shape across the frame's edges and beyond, translucent and opaque.
std::vector<Shape> Shapes() {
  return {
      {"rect over the left and top", [](const PixelBuffer& f, int a, int b) { engine::BlendRect(f, {-5.5f, -3.2f, 20.7f, 11.0f}, {200, 40, 90, 140}, a, b); }},
      {"opaque rect over the right and bottom", [](const PixelBuffer& f, int a, int b) { engine::BlendRect(f, {30.0f, 40.0f, 50.0f, 30.0f}, {10, 250, 30, 255}, a, b); }},
      {"rect wholly outside", [](const PixelBuffer& f, int a, int b) { engine::BlendRect(f, {-40.0f, 5.0f, 30.0f, 5.0f}, {1, 2, 3, 200}, a, b); }},
      {"triangle off three edges", [](const PixelBuffer& f, int a, int b) { engine::BlendTriangle(f, {-10.3f, 20.0f}, {25.7f, -12.0f}, {60.2f, 70.9f}, {90, 80, 250, 100}, a, b); }},
      {"opaque sliver", [](const PixelBuffer& f, int a, int b) { engine::BlendTriangle(f, {3.0f, 2.0f}, {40.0f, 3.0f}, {5.0f, 50.0f}, {255, 255, 0, 255}, a, b); }},
      {"disc over the bottom left", [](const PixelBuffer& f, int a, int b) { engine::BlendDisc(f, masks.Get(13, false), -9, 30, 13, Color(0.9f, 0.2f, 0.4f, 0.6f), nullptr, 0.0f, a, b); }},
      {"soft disc with a hole", [](const PixelBuffer& f, int a, int b) {
         const Vec2 hole(22.0f, 17.0f);
         engine::BlendDisc(f, masks.Get(17, true), 6, 1, 17, Color(0, 0, 0, 0.4f), &hole, 9.0f, a, b);
       }},
      {"ring over the right", [](const PixelBuffer& f, int a, int b) { engine::BlendRing(f, {42.3f, 20.6f}, 14.0f, 10.5f, Color(0.2f, 1.0f, 0.8f, 0.9f), a, b); }},
  };
}

constexpr int kW = 47, kH = 53;

TEST(Shapes, StayInsideTheFrameAndDrawTheSameInBandsAsInOnePiece) {
  for (const Shape& s : Shapes()) {
    SCOPED_TRACE(s.what);
    Frame whole(kW, kH), banded(kW, kH), untouched(kW, kH);
    s.draw(whole.buffer(), 0, kH);
    for (int from = 0; from < kH; from += 7) s.draw(banded.buffer(), from, std::min(kH, from + 7));
    EXPECT_TRUE(whole.GuardsIntact());
    EXPECT_TRUE(banded.GuardsIntact());
    EXPECT_EQ(whole.store, banded.store);
    // Bands outside the frame draw nothing.
    s.draw(untouched.buffer(), -20, 0);
    s.draw(untouched.buffer(), kH, kH + 20);
    EXPECT_EQ(untouched.store, Frame(kW, kH).store);
  }
}

uint32_t Channel(uint32_t p, int shift) { return (p >> shift) & 0xFFu; }

// Every width from one pixel up, over a varied ground: the four- and eight-pixel paths and the
// pixel-by-pixel one must agree with the blend each shape promises.
TEST(Shapes, BlendEachChannelAsPromisedWhateverTheRunLength) {
  const Rgba8 c{200, 17, 99, 77};
  for (int width = 1; width <= 11; ++width) {
    SCOPED_TRACE(width);
    Frame rect(16, 2, 0x80C0E0F0u), tri(16, 2, 0x80C0E0F0u);
    const Frame ground(16, 2, 0x80C0E0F0u);
    engine::BlendRect(rect.buffer(), {2.0f, 0.0f, float(width), 1.0f}, c, 0, 2);
    // A tall right triangle whose first row runs `width` pixels from x = 2.
    engine::BlendTriangle(tri.buffer(), {2.0f, 0.0f}, {float(2 + width), 0.0f}, {2.0f, 1000.0f}, c, 0, 2);
    for (int x = 0; x < 16; ++x) {
      const uint32_t d = ground.At(x, 0);
      uint32_t rectWant = d, triWant = d;
      if (x >= 2 && x < 2 + width) {
        rectWant = triWant = 0;
        const uint32_t src[4] = {c.b, c.g, c.r, 255};
        for (int k = 0; k < 4; ++k) {
          const uint32_t dc = Channel(d, k * 8);
          const uint32_t sc = k == 3 ? c.a : src[k] * c.a / 255u;
          rectWant |= (sc + dc * (255u - c.a) / 255u) << (k * 8);
          triWant |= ((src[k] * c.a >> 8) + (dc * (255u - c.a) >> 8)) << (k * 8);
        }
      }
      EXPECT_EQ(rect.At(x, 0), rectWant) << "rect at " << x;
      EXPECT_EQ(tri.At(x, 0), triWant) << "triangle at " << x;
    }
  }
}

// Two triangles sharing an edge, as a quad is drawn, cover each pixel once: a translucent
// square comes out even, with no seam blended twice nor left out.
TEST(Shapes, TrianglesSharingAnEdgeCoverEachPixelOnce) {
  const Rgba8 c{255, 255, 255, 128};
  struct Quad {
    const char* what;
    Vec2 a, b, d, e;  // (a b d) and (a d e), d opposite a
  };
  const Quad quads[] = {{"clockwise", {4, 4}, {20, 4}, {20, 20}, {4, 20}},
                        {"counter-clockwise", {4, 4}, {4, 20}, {20, 20}, {20, 4}},
                        {"diagonal the other way", {20, 4}, {20, 20}, {4, 20}, {4, 4}}};
  for (const Quad& q : quads) {
    SCOPED_TRACE(q.what);
    Frame f(24, 24);
    const Frame ground(24, 24);
    engine::BlendTriangle(f.buffer(), q.a, q.b, q.d, c, 0, 24);
    engine::BlendTriangle(f.buffer(), q.a, q.d, q.e, c, 0, 24);
    for (int y = 0; y < 24; ++y)
      for (int x = 0; x < 24; ++x) {
        const uint32_t d = ground.At(x, y);
        uint32_t want = d;
        if (x >= 4 && x < 20 && y >= 4 && y < 20) {
          want = 0;
          for (int k = 0; k < 32; k += 8) want |= ((255u * 128u >> 8) + (Channel(d, k) * 127u >> 8)) << k;
        }
        EXPECT_EQ(f.At(x, y), want) << x << "," << y;
      }
  }
}

// A disc covers its middle fully and nothing past its radius; a hole keeps what is under it; a
// ring leaves its inside and its outside alone.
TEST(Shapes, DiscsAndRingsCoverTheirBandAndNothingElse) {
  const Color red(1, 0, 0, 1);
  Frame disc(40, 40), holed(40, 40), ring(40, 40);
  const Frame g(40, 40);
  engine::BlendDisc(disc.buffer(), masks.Get(10, false), 10, 10, 10, red, nullptr, 0.0f, 0, 40);
  const Vec2 hole(20, 20);
  engine::BlendDisc(holed.buffer(), masks.Get(10, false), 10, 10, 10, red, &hole, 5.0f, 0, 40);
  engine::BlendRing(ring.buffer(), {20, 20}, 12.0f, 6.0f, red, 0, 40);
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x) {
      const float dx = float(x) + 0.5f - 20.0f, dy = float(y) + 0.5f - 20.0f;
      const float d = std::sqrt(dx * dx + dy * dy);
      SCOPED_TRACE(testing::Message() << x << "," << y);
      if (d < 9.0f) { EXPECT_EQ(disc.At(x, y), 0xFFFF0000u); }
      if (d > 11.0f) { EXPECT_EQ(disc.At(x, y), g.At(x, y)); }
      if (d < 4.0f) { EXPECT_EQ(holed.At(x, y), g.At(x, y)); }
      if (d > 6.0f && d < 9.0f) { EXPECT_EQ(holed.At(x, y), 0xFFFF0000u); }
      if (d < 5.0f || d > 13.0f) { EXPECT_EQ(ring.At(x, y), g.At(x, y)); }
      if (d > 7.0f && d < 11.0f) { EXPECT_EQ(ring.At(x, y), 0xFFFF0000u); }
    }
}

// A queue that records the rows each band hands to the backend's blit.
struct RecordingQueue final : engine::FrameQueue {
  using FrameQueue::FrameQueue;
  void Started() override { ++started; }
  void DrawBlit(const void*, int, int, int rowFrom, int rowTo, int) override {
    std::lock_guard<std::mutex> lock(mutex);
    for (int y = rowFrom; y < rowTo; ++y) ++rows[size_t(y)];
  }
  std::mutex mutex;
  std::vector<int> rows = std::vector<int>(kH, 0);
  int started = 0;
};

TEST(FrameQueue, DrawsInOrderAsOnePieceWouldHoweverItIsSplit) {
  Frame direct(kW, kH);
  for (const Shape& s : Shapes()) s.draw(direct.buffer(), 0, kH);
  struct Split {
    int threads, bands;
  };
  for (const Split split : {Split{1, 1}, Split{3, 5}, Split{4, 53}, Split{2, 999}}) {
    SCOPED_TRACE(testing::Message() << split.threads << " threads, " << split.bands << " bands");
    Frame f(kW, kH);
    RecordingQueue q(f.buffer(), split.threads, split.bands);
    // The same shapes, queued (each queue call is one of the shapes above).
    q.Rect({-5.5f, -3.2f, 20.7f, 11.0f}, {200, 40, 90, 140});
    q.Rect({30.0f, 40.0f, 50.0f, 30.0f}, {10, 250, 30, 255});
    q.Rect({-40.0f, 5.0f, 30.0f, 5.0f}, {1, 2, 3, 200});
    q.Triangle({-10.3f, 20.0f}, {25.7f, -12.0f}, {60.2f, 70.9f}, {90, 80, 250, 100});
    q.Triangle({3.0f, 2.0f}, {40.0f, 3.0f}, {5.0f, 50.0f}, {255, 255, 0, 255});
    q.Disc(masks.Get(13, false), -9, 30, 13, Color(0.9f, 0.2f, 0.4f, 0.6f));
    const Vec2 hole(22.0f, 17.0f);
    q.Disc(masks.Get(17, true), 6, 1, 17, Color(0, 0, 0, 0.4f), &hole, 9.0f);
    q.Ring({42.3f, 20.6f}, 14.0f, 10.5f, Color(0.2f, 1.0f, 0.8f, 0.9f));
    int marker = 0;
    q.Blit(&marker, 1, 3, 40, 30);
    EXPECT_EQ(q.started, 1);
    q.Run();
    EXPECT_TRUE(q.empty());
    EXPECT_TRUE(f.GuardsIntact());
    EXPECT_EQ(f.store, direct.store);
    // The blit's rows, each handed over once, cut to the frame.
    for (int y = 0; y < kH; ++y) EXPECT_EQ(q.rows[size_t(y)], y >= 40 ? 1 : 0) << y;
  }
}

TEST(FrameQueue, KnowsAQueueAlreadyShown) {
  Frame f(kW, kH);
  engine::FrameQueue q(f.buffer(), 1, 4);
  auto queue = [&](uint8_t alpha, uint64_t version) {
    q.Rect({1, 1, 10, 10}, {9, 9, 9, alpha});
    q.Blit(&f, version, 0, 0, 5);
  };
  queue(100, 1);
  EXPECT_FALSE(q.SameAsShown());
  q.KeepAsShown(true);
  q.Run();
  queue(100, 1);
  EXPECT_TRUE(q.SameAsShown());
  q.Drop();
  queue(101, 1);
  EXPECT_FALSE(q.SameAsShown()) << "another colour";
  q.Drop();
  queue(100, 2);
  EXPECT_FALSE(q.SameAsShown()) << "the blit's pixels changed";
  q.Drop();
  queue(100, 1);
  q.KeepAsShown(false);
  EXPECT_FALSE(q.SameAsShown()) << "something else drew on the frame";
}

}  // namespace
