/*
 * Checks drawing at the level of single pixels, without a window. It covers the painted cube map,
 * the sphere rasterizer that turns it into a lit ball, SdlGraphics on an offscreen target, and the
 * frame rate counter. Much of it compares two routes to the same picture: a sprite against a ball
 * drawn into a frame, a disc with a hole against one without, and direct blending against SDL's
 * renderer. Colours are 32-bit ARGB values throughout.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <vector>

#include "engine/scene/FrameRateCounter.h"
#include "platform/sdl/SdlGraphics.h"
#include "engine/raster/SphereRasterizer.h"
#include "tests/support/TempDir.h"

namespace {

using engine::CubeMap;
using engine::Vec3;

constexpr uint32_t kRed = 0xFFFF0000u, kBlue = 0xFF0000FFu, kGreen = 0xFF00FF00u;

// Shift 24 is alpha, 16 red, 8 green and 0 blue: Channel(0xFF102030, 8) is 0x20.
uint32_t Channel(uint32_t argb, int shift) { return (argb >> shift) & 0xFF; }

TEST(CubeMap, SamplingFindsWhatWasPaintedInEveryDirection) {
  // Each texel remembers its own direction's dominant axis and sign.
  auto code = [](const Vec3& d) {
    // Ties go to x, then to y, so a direction on the border between faces still has one definite
    // code.
    const Vec3 a = glm::abs(d);
    const int axis = a.x >= a.y && a.x >= a.z ? 0 : (a.y >= a.z ? 1 : 2);
    // Two codes per axis, the even one for the positive side: (0.1, -1, -0.6) is led by y and
    // negative, so it gets 1 * 2 + 1 = 3.
    return 0xFF000000u | uint32_t(axis * 2 + (d[axis] > 0 ? 0 : 1));
  };
  // Faces are stored in tiles of 4 x 4 texels: a size that is no multiple of 4 rounds up.
  for (int size : {16, 18}) {
    // A size of 18 is stored as 20; 16 stays as it is.
    const CubeMap map = CubeMap::Paint(size, code);
    EXPECT_EQ(map.size % 4, 0);
    // The last direction lies close to a cube corner, where x leads by only 0.01, so a slip in
    // choosing the face would show. Normalising for Sample does not alter which axis leads, so the
    // code of the raw vector still applies.
    for (const Vec3 d : {Vec3(1, 0.2f, -0.3f), Vec3(-1, 0.5f, 0.1f), Vec3(0.3f, 1, 0.2f), Vec3(0.1f, -1, -0.6f),
                         Vec3(0.2f, 0.3f, 1), Vec3(-0.4f, 0.1f, -1), Vec3(0.99f, -0.98f, 0.97f)})
      EXPECT_EQ(map.Sample(glm::normalize(d)), code(d)) << size << ": " << d.x << "," << d.y << "," << d.z;
  }
}

class SphereRasterizerTest : public ::testing::Test {
protected:
  // The front half (-z, towards the viewer) blue, the back red, a green cap on +x.
  CubeMap map = CubeMap::Paint(32, [](const Vec3& d) { return d.x > 0.8f ? kGreen : (d.z < 0 ? kBlue : kRed); });
  engine::SphereRasterizer sphere;
  std::vector<uint32_t> out;
  static constexpr int kSize = 40;
  // Rows are stored one after another, so At(20, 20) reads index 820. It may be used only after a
  // Draw, since out starts empty.
  uint32_t At(int x, int y) const { return out[size_t(y * kSize + x)]; }
};

TEST_F(SphereRasterizerTest, DrawsALitOpaqueDiscWithTransparentCorners) {
  sphere.Draw(map, engine::Quat(1, 0, 0, 0), kSize, out);
  // Draw sizes the buffer itself, to 40 * 40 = 1600 pixels.
  ASSERT_EQ(out.size(), size_t(kSize * kSize));
  EXPECT_EQ(At(0, 0) >> 24, 0u);
  EXPECT_EQ(At(kSize / 2, kSize / 2) >> 24, 255u);
  EXPECT_GT(Channel(At(kSize / 2, kSize / 2), 0), 100u);
  // Red and green are compared with each other rather than with zero, which leaves room for
  // lighting that adds equal amounts of both.
  EXPECT_EQ(Channel(At(kSize / 2, kSize / 2), 16), Channel(At(kSize / 2, kSize / 2), 8)) << "no red in blue";
  // Lit from the upper left: that side is brighter than the lower right.
  EXPECT_GT(Channel(At(kSize / 3, kSize / 3), 0), Channel(At(kSize * 2 / 3, kSize * 2 / 3), 0));
}

TEST_F(SphereRasterizerTest, TheSurfaceTurnsWithTheRotation) {
  struct Case {
    const char* what;
    engine::Quat rotation;
    // The shift of the one channel that should be bright at the centre: 16 for the red back, 8 for
    // the green cap, 0 for the blue front.
    uint32_t centreChannelShift;
  };
  const Case cases[] = {
      {"half a turn about y brings the back round", glm::angleAxis(engine::kPi, Vec3(0, 1, 0)), 16},
      {"a quarter turn about y brings +x to the front", glm::angleAxis(engine::kPi / 2, Vec3(0, 1, 0)), 8},
      {"a turn about the view axis keeps the front", glm::angleAxis(1.0f, Vec3(0, 0, 1)), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sphere.Draw(map, c.rotation, kSize, out);
    const uint32_t centre = At(kSize / 2, kSize / 2);
    // The expected channel must pass 100 and the other two stay below 60, a gap wide enough that
    // shading cannot blur which face is in front.
    for (int shift : {0, 8, 16})
      if (shift == int(c.centreChannelShift)) EXPECT_GT(Channel(centre, shift), 100u);
      else EXPECT_LT(Channel(centre, shift), 60u);
  }
}

TEST_F(SphereRasterizerTest, DrawnIntoAFrameItCoversOnlyItsDiscAndIsClippedAtTheEdges) {
  // A tilted turn brings several colours into view, so a mistake in the rotation or in a clipped
  // offset changes pixels.
  const engine::Quat turn = glm::angleAxis(0.7f, glm::normalize(Vec3(1, 2, 0)));
  sphere.Draw(map, turn, kSize, out);  // the sprite, for reference
  constexpr int kW = 64, kH = 48;
  constexpr uint32_t kGround = 0xFF102030u;
  struct Case {
    const char* what;
    int left, top;
  };
  // Each edge is crossed on its own. At left -25, sprite columns 25 to 39 land in frame columns 0
  // to 14; at left 40 only the first 24 columns fit; at 70 nothing does.
  const Case cases[] = {{"inside", 10, 4}, {"off the left", -25, 4}, {"off the top", 10, -30},
                        {"off the right", 40, 4}, {"off the bottom", 10, 30}, {"outside", 70, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Guard columns around the frame catch writes past its rows.
    std::vector<uint32_t> frame(size_t(kH) * (kW + 8), kGround);
    // The buffer starts 4 pixels into each row and its stride is 72 for a width of 64, which
    // leaves 4 guard pixels on either side of every row.
    const engine::PixelBuffer target{frame.data() + 4, kW, kH, kW + 8};
    sphere.DrawInto(map, turn, kSize, target, c.left, c.top);
    for (int y = 0; y < kH; ++y)
      for (int x = -4; x < kW + 4; ++x) {
        // Here x runs from -4 to 67, so the guard columns are read as well; the + 4 moves x = -4
        // to the start of the row.
        const uint32_t got = frame[size_t(y * (kW + 8) + x + 4)];
        const int sx = x - c.left, sy = y - c.top;
        // This covers the sprite's whole square within the frame, not just the disc. The
        // transparent corners are told apart by their alpha below.
        const bool onBall = x >= 0 && x < kW && sx >= 0 && sy >= 0 && sx < kSize && sy < kSize;
        const uint32_t sprite = onBall ? At(sx, sy) : 0u;
        // Guard pixels, the ground around the ball and the sprite's transparent corners must all
        // keep the ground colour exactly.
        if (!onBall || (sprite >> 24) == 0) {
          ASSERT_EQ(got, kGround) << x << "," << y;
        } else if ((sprite >> 24) == 255) {
          // Where the sprite is opaque, drawing into the frame must give the very same value, with
          // no blending.
          ASSERT_EQ(got, sprite) << x << "," << y;
        } else {
          // The outline: between the sprite's colour and the ground.
          for (int shift : {0, 8, 16})
            ASSERT_LE(Channel(got, shift), std::max(Channel(sprite, shift), Channel(kGround, shift)) + 1) << x << "," << y;
          // Blending a half-covered edge over opaque ground must leave the frame opaque. The + 1
          // above allows for rounding.
          ASSERT_EQ(got >> 24, 255u);
        }
      }
  }
}

TEST(SdlGraphics, DiscsDrawnStraightIntoTheFrameSkipTheirHoleAndKeepOutOfTextures) {
  auto g = engine::SdlGraphics::CreateOffscreen(80, 40);
  ASSERT_TRUE(g);
  g->Clear(engine::Color::Black());
  const engine::Color glow(1.0f, 0.5f, 0.0f, 0.8f);
  // The two discs are identical but 40 pixels apart, so pixel (x, y) of the first corresponds to
  // (x + 40, y) of the second.
  g->FillSoftCircle({20.0f, 20.0f}, 16.0f, glow);
  g->FillSoftCircleAround({60.0f, 20.0f}, 16.0f, glow, {60.0f, 20.0f}, 6.0f);
  // The same disc either way, but for the hole, which is left as it was.
  for (int y = 4; y < 36; ++y)
    for (int x = 4; x < 36; ++x) {
      // Distances are taken from pixel centres, hence the 0.5, and compared squared: 36 is the
      // hole's radius of 6 squared.
      const float dx = float(x) + 0.5f - 20.0f, dy = float(y) + 0.5f - 20.0f;
      if (dx * dx + dy * dy < 36.0f) EXPECT_EQ(g->PixelAt(x + 40, y), 0xFF000000u) << x << "," << y;
      else EXPECT_EQ(g->PixelAt(x + 40, y), g->PixelAt(x, y)) << x << "," << y;
    }
  // Shows that the glow was really drawn; two black areas would also have matched each other.
  EXPECT_GT(Channel(g->PixelAt(20, 20), 16), 150u);

  // A full ring is a band: lit on it, untouched inside and outside it.
  g->Clear(engine::Color::Black());
  // The width is taken inwards from the radius, so the band runs from 11 to 15. The samples 13 out
  // are lit, while those at the centre, 9 and 18 out stay black.
  g->FillRing({40.0f, 20.0f}, 15.0f, 4.0f, engine::Color::Green());
  EXPECT_EQ(g->PixelAt(40, 20), 0xFF000000u);
  EXPECT_EQ(g->PixelAt(40, 38), 0xFF000000u);
  EXPECT_EQ(g->PixelAt(40 + 13, 20), 0xFF00FF00u);
  EXPECT_EQ(g->PixelAt(40, 20 - 13), 0xFF00FF00u);
  EXPECT_EQ(g->PixelAt(40 - 9, 20), 0xFF000000u);

  // While a texture is the target, discs go into it, not into the frame.
  SDL_Texture* texture = SDL_CreateTexture(g->renderer(), SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, 20, 20);
  ASSERT_TRUE(texture);
  g->Clear(engine::Color::Black());
  SDL_SetRenderTarget(g->renderer(), texture);
  g->Clear(engine::Color::Black());
  g->FillCircle({10.0f, 10.0f}, 8.0f, engine::Color::Red());
  // The target must be the frame again before the copy further down, which would otherwise not
  // land in it.
  SDL_SetRenderTarget(g->renderer(), nullptr);
  // Read before the texture is copied, so any red here could only have come from the circle
  // itself.
  EXPECT_EQ(g->PixelAt(10, 10), 0xFF000000u) << "drawn into the frame instead of the texture";
  // Without blending the copy simply replaces the frame's pixels, so the red read back is exactly
  // what the texture holds.
  SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_NONE);
  const SDL_Rect where{0, 0, 20, 20};
  SDL_RenderCopy(g->renderer(), texture, nullptr, &where);
  EXPECT_EQ(g->PixelAt(10, 10), 0xFFFF0000u);
  SDL_DestroyTexture(texture);
}

TEST(SdlGraphics, ShapesBlendedStraightIntoTheFrameMatchSdlsOwnDrawing) {
  // The same shapes over the same ground, once straight into the frame and once through
  // SDL's renderer (a clip over the whole frame sends them there): every pixel must agree.
  using engine::Color;
  using engine::Vec2;
  // Holds the drawing as a function so that the very same calls run on both targets.
  struct Case {
    const char* what;
    std::function<void(engine::SdlGraphics&)> draw;
  };
  const Case cases[] = {
      {"rect, fractional corner and size", [](auto& g) { g.FillRect({3.7f, 2.2f, 20.6f, 9.9f}, {0.9f, 0.4f, 0.1f, 0.45f}); }},
      {"rect past the top-left", [](auto& g) { g.FillRect({-4.5f, -3.2f, 15.0f, 12.0f}, {0.2f, 0.8f, 1.0f, 0.3f}); }},
      {"rect past the bottom-right", [](auto& g) { g.FillRect({50.3f, 30.8f, 40.0f, 40.0f}, {1.0f, 1.0f, 1.0f, 0.8f}); }},
      {"rect thinner than a pixel", [](auto& g) { g.FillRect({10.2f, 5.5f, 0.3f, 0.6f}, {0.0f, 0.0f, 0.0f, 0.6f}); }},
      {"rect over the whole frame, faint", [](auto& g) { g.FillRect({0.0f, 0.0f, 64.0f, 40.0f}, {1.0f, 0.95f, 0.8f, 0.05f}); }},
      {"rect, opaque", [](auto& g) { g.FillRect({7.0f, 7.0f, 13.0f, 5.0f}, {0.3f, 0.6f, 0.9f, 1.0f}); }},
      {"rect, invisible", [](auto& g) { g.FillRect({7.0f, 7.0f, 13.0f, 5.0f}, {0.3f, 0.6f, 0.9f, 0.0f}); }},
      {"a pill's outline, both windings",
       [](auto& g) {
         // 24 points of an ellipse, with the right half moved 3 to the right and the left half 3
         // to the left, which leaves straight edges at top and bottom. It spans x from 4.3 to 60.3
         // and so stays inside the frame.
         std::vector<Vec2> pill;
         for (int i = 0; i < 24; ++i) {
           const float a = float(i) / 24.0f * 6.2831853f;
           pill.push_back({32.3f + 25.0f * std::cos(a) + (std::cos(a) > 0 ? 3.0f : -3.0f), 20.6f + 12.5f * std::sin(a)});
         }
         g.FillPolygon(pill, {0.4f, 0.3f, 0.9f, 0.7f});
         // Reversing the points turns the winding round; the faint second fill must cover the same
         // pixels as the first.
         std::reverse(pill.begin(), pill.end());
         g.FillPolygon(pill, {1.0f, 1.0f, 1.0f, 0.25f});
       }},
      {"triangles with flat and clipped edges",
       [](auto& g) {
         // The flat top edge at y 3.5 runs exactly through pixel centres, where the choice of
         // which row belongs to the shape is easiest to get wrong.
         const Vec2 flat[3] = {{2.5f, 3.5f}, {40.2f, 3.5f}, {20.0f, 30.9f}};
         // Its corners lie beyond the left, right and bottom edges of the 64 x 40 frame, so the
         // fill has to clip on three sides.
         const Vec2 clipped[3] = {{-10.0f, 35.0f}, {70.0f, 20.0f}, {30.0f, 55.0f}};
         g.FillPolygon(flat, {0.1f, 0.9f, 0.2f, 0.5f});
         g.FillPolygon(clipped, {0.9f, 0.1f, 0.6f, 1.0f});
       }},
      {"lines, slanting and upright",
       [](auto& g) {
         g.DrawLine({5.0f, 5.0f}, {58.0f, 33.0f}, 3.5f, {1.0f, 0.8f, 0.2f, 0.9f});
         // A width of 4 around y 30.5 puts the edges at 28.5 and 32.5, again on pixel centres.
         g.DrawLine({10.0f, 30.5f}, {50.0f, 30.5f}, 4.0f, {0.2f, 0.2f, 0.2f, 0.6f});
       }},
  };
  auto direct = engine::SdlGraphics::CreateOffscreen(64, 40);
  auto viaSdl = engine::SdlGraphics::CreateOffscreen(64, 40);
  ASSERT_TRUE(direct && viaSdl);
  const SDL_Rect whole{0, 0, 64, 40};
  SDL_RenderSetClipRect(viaSdl->renderer(), &whole);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The ground is painted afresh for each case and target, so a difference belongs to the case
    // named in the trace and not to an earlier one.
    for (engine::SdlGraphics* g : {direct.get(), viaSdl.get()}) {
      // A ground of every shade, so each rounding shows.
      g->Clear(Color::Black());
      // Red rises from 0 to 1 across the 64 columns while blue falls from 1 to 0; column 21 has a
      // third of red and two thirds of blue.
      for (int x = 0; x < 64; ++x) g->FillRect({float(x), 0.0f, 1.0f, 40.0f}, Color(float(x) / 63.0f, 0.5f, 1.0f - float(x) / 63.0f));
      c.draw(*g);
    }
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 64; ++x) ASSERT_EQ(direct->PixelAt(x, y), viaSdl->PixelAt(x, y)) << x << "," << y;
  }
}

TEST(FrameRateCounter, CountsFramesPerSecondAndTheSlowestFrame) {
  engine::FrameRateCounter counter;
  // The first frame shows a figure at once; later ones are averaged over half a second.
  counter.Tick(1.0 / 60.0);
  EXPECT_NEAR(counter.fps(), 60.0, 0.5);
  counter.Tick(0.1);
  // With the slow frame this adds up to 0.1 + 26/60, about 0.53 s, so the half-second average is
  // renewed. 27 frames in that time are about 50 per second, and the slowest remains the one of
  // 100 ms.
  for (int i = 0; i < 26; ++i) counter.Tick(1.0 / 60.0);
  EXPECT_NEAR(counter.worstMilliseconds(), 100.0, 0.01);
  EXPECT_NEAR(counter.fps(), 50.0, 3.0);
  // A time that is not a number, or is negative, must not get into the average, where it would
  // spoil the figures after it.
  counter.Tick(std::nan(""));
  counter.Tick(-1.0);
  EXPECT_TRUE(std::isfinite(counter.fps()));
  EXPECT_FALSE(counter.visible);
  counter.Toggle();
  EXPECT_TRUE(counter.visible);
}

TEST(SdlGraphics, OffscreenTargetDrawsWithoutADisplay) {
  auto g = engine::SdlGraphics::CreateOffscreen(64, 32);
  ASSERT_TRUE(g);
  EXPECT_TRUE(g->offscreen());
  g->Clear(engine::Color::Black());
  g->FillCircle({16.0f, 16.0f}, 10.0f, engine::Color::Red());
  g->FillRing({48.0f, 16.0f}, 12.0f, 3.0f, engine::Color::Green(), 0.5f);
  EXPECT_EQ(g->PixelAt(16, 16), 0xFFFF0000u);
  EXPECT_EQ(g->PixelAt(2, 2), 0xFF000000u);
  // Half a ring clockwise from the top covers the right side only.
  EXPECT_GT(Channel(g->PixelAt(58, 16), 8), 200u);
  // This pixel's centre is 9.5 from the ring's centre, inside its band of 9 to 12, so only the
  // limit to half a turn keeps it black.
  EXPECT_EQ(g->PixelAt(38, 16), 0xFF000000u);
  testsupport::TempDir dir;
  EXPECT_TRUE(g->SavePng(dir / "shot.png"));
  EXPECT_GT(std::filesystem::file_size(dir / "shot.png"), 0u);
  // A file where the folder should be: logged, not thrown.
  std::ofstream(dir / "file") << "x";
  EXPECT_FALSE(g->SavePng(dir / "file" / "shot.png"));
  // A target without any width is refused with an empty result, which the caller has to check
  // before drawing.
  EXPECT_FALSE(engine::SdlGraphics::CreateOffscreen(0, 10));
}

}  // namespace
