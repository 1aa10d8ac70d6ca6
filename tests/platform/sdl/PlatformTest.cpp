#include <gtest/gtest.h>

#include <vector>

#include "engine/scene/Engine.h"
#include "engine/platform/Graphics.h"
#include "engine/platform/Platform.h"
#include "platform/headless/HeadlessPlatform.h"
#include "platform/sdl/SdlPlatform.h"
#include "tests/support/EngineFixture.h"

namespace {

using engine::Color;

constexpr uint32_t kBlack = 0xFF000000u, kRed = 0xFFFF0000u, kGreen = 0xFF00FF00u, kBlue = 0xFF0000FFu;

// The drawing interface as the game uses it, on the backend's offscreen target: textures drawn
// into and back, clip rects, coloured triangles and streamed pixels.
TEST(Graphics, TargetsClipsTrianglesAndTexturesWorkThroughTheInterface) {
  engine::Offscreen target = engine::CreateOffscreen(40, 20);
  ASSERT_TRUE(target);
  engine::Graphics& g = *target.graphics;
  EXPECT_EQ(g.width(), 40);
  EXPECT_TRUE(target.fonts->ok());
  g.Clear(Color::Black());

  std::unique_ptr<engine::Texture> board = g.CreateTexture(10, 10, engine::TextureUse::Target);
  ASSERT_TRUE(board);
  EXPECT_EQ(g.SetTarget(board.get()), nullptr);
  g.Clear(Color::Red());
  EXPECT_EQ(g.SetTarget(nullptr), board.get());
  g.SetBlending(*board, false);
  EXPECT_EQ(g.PixelAt(5, 5), kBlack) << "drawn into the frame instead of the texture";
  g.DrawTexturePart(*board, {0, 0, 5, 5}, {20.0f, 0.0f, 10.0f, 10.0f});

  g.SetClip({0, 10, 10, 10});
  g.FillRect({0.0f, 0.0f, 40.0f, 20.0f}, Color::Green());
  g.ClearClip();
  const engine::Rgba8 blue = engine::ToRgba8(Color::Blue());
  const engine::Vertex triangle[3] = {{{30.0f, 10.0f}, blue, {}}, {{40.0f, 10.0f}, blue, {}}, {{40.0f, 20.0f}, blue, {}}};
  g.FillTriangles(triangle);

  std::unique_ptr<engine::Texture> sprite = g.CreateTexture(2, 1, engine::TextureUse::Streaming);
  ASSERT_TRUE(sprite);
  const std::vector<uint32_t> pixels{kGreen, kRed};
  ASSERT_TRUE(g.UpdateTexture(*sprite, pixels));
  g.DrawTexture(*sprite, {10.0f, 0.0f, 2.0f, 1.0f});

  const struct {
    int x, y;
    uint32_t argb;
    const char* what;
  } kCases[] = {
      {25, 5, kRed, "the texture's part"},  {5, 5, kBlack, "outside the clip"},
      {5, 15, kGreen, "inside the clip"},   {38, 12, kBlue, "the triangle"},
      {31, 18, kBlack, "beside the triangle"}, {10, 0, kGreen, "the sprite's first texel"},
      {11, 0, kRed, "the sprite's second"},
  };
  for (const auto& c : kCases) EXPECT_EQ(g.PixelAt(c.x, c.y), c.argb) << c.what;

  std::vector<uint32_t> frame;
  int w = 0, h = 0;
  ASSERT_TRUE(g.ReadPixels(frame, w, h));
  EXPECT_EQ(frame[size_t(15 * w + 5)], kGreen);
  g.DrawTextureFull(*board);
  EXPECT_EQ(g.PixelAt(39, 19), kRed);
  EXPECT_FALSE(engine::CreateOffscreen(0, 10));
}

// Each backend keeps to its side: the SDL one always opens a window (a windowless run is the
// headless backend's), and the headless one draws, when asked to, on the offscreen target the
// program hands it, at the engine's screen size.
using Backends = testsupport::EngineFixture;
TEST_F(Backends, TheSdlBackendNeedsAWindowAndTheHeadlessOneDrawsOnTheGivenOffscreen) {
  engine::Engine& e = *engine;
  engine::PlatformOptions windowless;
  windowless.window = false;
  engine::SdlPlatform sdl;
  EXPECT_FALSE(sdl.Open(e, windowless));
  engine::HeadlessPlatform headless(engine::CreateOffscreen);
  ASSERT_TRUE(headless.Open(e, windowless));
  EXPECT_EQ(headless.graphics().width(), e.screenWidth);
  EXPECT_EQ(headless.graphics().height(), e.screenHeight);
  EXPECT_GT(headless.fonts().Size("Orbvane", 20).x, 0.0f);
}

}  // namespace
