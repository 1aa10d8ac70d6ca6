// The offscreen frame is drawn in bands of rows by several threads: whatever the split, every
// pixel must come out as drawing it in one piece does.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/raster/SphereRasterizer.h"
#include "platform/sdl/SdlGraphics.h"
#include "platform/sdl/SdlText.h"
#include "core/GameTypes.h"
#include "render/GameRenderer.h"
#include "render/Looks.h"
#include "tests/support/TestGame.h"

namespace {

using engine::Color;
using engine::Vec2;
using engine::Vec3;

struct Split {
  int threads, bands;
};
// One band on the caller; odd counts over an odd height; a band per row.
constexpr Split kSplits[] = {{1, 1}, {3, 3}, {3, 7}, {4, 16}, {2, 1000}};

// Where two frames first differ, or -1.
long FirstDifference(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
  if (a.size() != b.size()) return 0;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i]) return long(i);
  return -1;
}

// Every kind of drawing the frame queues, overlapping across band edges and the frame's edges,
// with SDL's own drawing (a scaled copy, a gradient, a clipped fill) in between.
std::vector<uint32_t> BusyFrame(Split split) {
  constexpr int kW = 331, kH = 517;
  auto g = engine::SdlGraphics::CreateOffscreen(kW, kH);
  EXPECT_TRUE(g);
  if (!g) return {};
  g->SetBands(split.threads, split.bands);
  EXPECT_EQ(g->bandThreads(), split.threads);
  engine::SdlText text(*g);
  // A board painted into a target texture, copied over the whole frame without blending.
  auto board = g->CreateTexture(kW, kH, engine::TextureUse::Target);
  EXPECT_TRUE(board);
  engine::Texture* previous = g->SetTarget(board.get());
  g->FillVerticalGradient({0, 0, float(kW), float(kH)}, Color(0.2f, 0.3f, 0.5f), Color(0.6f, 0.2f, 0.1f));
  g->FillRect({20.5f, 30.25f, 200.0f, 300.0f}, Color(0.1f, 0.8f, 0.3f, 0.6f));
  g->SetTarget(previous);
  g->SetBlending(*board, false);
  g->DrawTextureFull(*board);

  // A sprite with soft edges, copied whole at fractional places and scaled once.
  std::vector<uint32_t> sprite(size_t(37) * 29);
  for (int y = 0; y < 29; ++y)
    for (int x = 0; x < 37; ++x) sprite[size_t(y * 37 + x)] = (uint32_t((x * 7 + y * 5) & 0xFF) << 24) | 0x00C08040u | uint32_t(x * 3);
  auto tile = g->CreateTexture(37, 29, sprite);
  EXPECT_TRUE(tile);

  const engine::CubeMap map = engine::CubeMap::Paint(32, [](const Vec3& d) {
    return 0xFF000000u | (uint32_t(d.x * 100 + 128) << 16) | (uint32_t(d.y * 100 + 128) << 8) | uint32_t(d.z * 100 + 128);
  });
  engine::SphereRasterizer sphere;
  for (int i = 0; i < 40; ++i) {
    const float fx = float((i * 53) % 360) - 15.0f, fy = float((i * 97) % 560) - 20.0f;
    const float r = 6.0f + float(i % 9) * 4.0f;
    g->FillSoftCircleAround({fx + 5, fy + 6}, r * 1.15f, Color(0, 0, 0, 0.35f), {fx, fy}, r * 0.8f);
    g->FillCircle({fx, fy}, r, Color(0.9f, 0.5f, 0.2f, 0.7f));
    g->FillSoftCircle({fx - 4, fy + 3}, r * 0.5f, Color(0.3f, 0.9f, 1.0f, 0.5f));
    g->FillRing({fx, fy}, r + 6, 3, Color(1.0f, 1.0f, 0.3f, 0.8f));
    g->DrawLine({fx - 30, fy - 20}, {fx + 40, fy + 35}, 3.0f, Color(0.8f, 0.1f, 0.9f, 0.55f));
    g->FillPolygon(std::vector<Vec2>{{fx, fy - 25}, {fx + 22, fy + 9}, {fx + 3, fy + 30}, {fx - 19, fy + 4}},
                   Color(0.1f, 0.2f, 0.9f, 0.4f));
    g->FillRect({fx - 10.5f, fy + 12.75f, 33.3f, 7.6f}, Color(1, 1, 1, 0.3f));
    if (engine::FrameQueue* frame = g->DirectFrame()) {
      const int size = 20 + (i % 5) * 12;
      const engine::Quat turn = glm::angleAxis(0.3f * float(i), glm::normalize(Vec3(1, 2, 0.5f)));
      sphere.DrawInto(map, turn, size, *frame, int(fx) - size / 2, int(fy) - size / 2);
    }
    g->DrawTexture(*tile, {fx + 0.6f, fy - 14.4f, 37.0f, 29.0f});
    text.DrawCentered(i % 2 ? "Band 42" : "+1024", {fx, fy + 20}, 18 + i % 3 * 6, Color(1, 1, 1, 0.9f),
                      engine::FontStyle::Bold, i % 3 == 0 ? 2 : 0);
    if (i % 10 == 5) {
      g->DrawTexture(*tile, {fx, fy, 60.0f, 40.0f}, Color(1, 0.5f, 0.5f, 0.8f));
      g->SetClip({int(fx), int(fy), 50, 50});
      g->FillRect({fx - 20, fy - 20, 100, 100}, Color(0, 0, 1, 0.5f));
      g->ClearClip();
    }
  }
  g->FillRect({0, 0, float(kW), float(kH)}, Color(1, 1, 1, 0.1f));
  std::vector<uint32_t> pixels;
  int w = 0, h = 0;
  EXPECT_TRUE(g->ReadPixels(pixels, w, h));
  return pixels;
}

TEST(Bands, EveryPixelOfABusyFrameIsTheSameHoweverTheFrameIsSplit) {
  const std::vector<uint32_t> whole = BusyFrame(kSplits[0]);
  ASSERT_FALSE(whole.empty());
  for (const Split& s : kSplits) {
    SCOPED_TRACE(testing::Message() << s.threads << " threads, " << s.bands << " bands");
    EXPECT_EQ(FirstDifference(BusyFrame(s), whole), -1);
  }
}

// The game's own crowded frame: trails, shadows, spheres, texts, the HUD.
std::vector<uint32_t> GameFrame(int theme, Split split) {
  testsupport::TestGameOptions o;
  o.theme = theme;
  testsupport::TestGame game(o);
  game.Seconds(1.0);
  auto g = engine::SdlGraphics::CreateOffscreen(game.engine().screenWidth, game.engine().screenHeight);
  EXPECT_TRUE(g);
  if (!g) return {};
  g->SetBands(split.threads, split.bands);
  engine::SdlText text(*g);
  GameRenderer renderer(*g, text, Looks::FromScene(testsupport::TestGame::BaseScene()));
  for (int i = 0; i < 3; ++i) {
    game.Seconds(0.1);
    renderer.Render(game.engine());
    g->Present();
  }
  std::vector<uint32_t> pixels;
  int w = 0, h = 0;
  EXPECT_TRUE(g->ReadPixels(pixels, w, h));
  return pixels;
}

TEST(Bands, TheGamesFrameIsTheSameInOneBandAndInMany) {
  for (int theme = 0; theme < kThemeCount; ++theme) {
    SCOPED_TRACE(theme);
    const std::vector<uint32_t> whole = GameFrame(theme, {1, 1});
    ASSERT_FALSE(whole.empty());
    EXPECT_EQ(FirstDifference(GameFrame(theme, {4, 29}), whole), -1);
  }
}

}  // namespace
