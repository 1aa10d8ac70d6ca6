#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

#include "engine/platform/Graphics.h"
#include "platform/sdl/SdlAtlas.h"
#include "platform/sdl/SdlGraphics.h"
#include "platform/sdl/SdlText.h"
#include "game/GameController.h"
#include "core/GameTypes.h"
#include "render/GameRenderer.h"
#include "render/Looks.h"
#include "tests/support/Scenarios.h"
#include "tests/support/TestGame.h"
#include "tools/AutoPlayer.h"

namespace {

using engine::Color;

// SDL's software renderer over a surface of ours, standing in for a window's GPU renderer;
// a logical size larger than the surface shows it shrunk, as a small window does.
struct RendererOnly {
  RendererOnly(int width, int height, int logicalWidth = 0, int logicalHeight = 0) {
    surface = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Renderer* renderer = surface ? SDL_CreateSoftwareRenderer(surface) : nullptr;
    if (renderer && logicalWidth > 0) SDL_RenderSetLogicalSize(renderer, logicalWidth, logicalHeight);
    if (renderer)
      graphics = engine::SdlGraphics::CreateForRenderer(renderer, logicalWidth > 0 ? logicalWidth : width,
                                                        logicalHeight > 0 ? logicalHeight : height);
  }
  ~RendererOnly() {
    graphics.reset();
    SDL_FreeSurface(surface);
  }
  SDL_Surface* surface = nullptr;
  std::unique_ptr<engine::SdlGraphics> graphics;
};

// A renderer with nothing to show, for the shared texture alone.
struct SoftwareRenderer {
  SoftwareRenderer()
      : surface(SDL_CreateRGBSurfaceWithFormat(0, 8, 8, 32, SDL_PIXELFORMAT_ARGB8888)),
        renderer(SDL_CreateSoftwareRenderer(surface)) {}
  ~SoftwareRenderer() {
    SDL_DestroyRenderer(renderer);
    SDL_FreeSurface(surface);
  }
  SDL_Surface* surface;
  SDL_Renderer* renderer;
};

bool Overlap(const SDL_Rect& a, const SDL_Rect& b) {
  return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

// Cells never overlap (borders included), a released cell serves the next sprite of its
// size, sprites too large or past the texture's end are refused, and refusals leave the
// texture usable.
TEST(SharedTexture, CellsAreDisjointReusedBySizeAndRefusedWhenTooLargeOrFull) {
  SoftwareRenderer sw;
  engine::SdlAtlas atlas(sw.renderer);
  ASSERT_TRUE(atlas.ok());
  std::vector<SDL_Rect> cells;
  for (const auto& [w, h] : {std::pair{96, 96}, {30, 12}, {31, 12}, {1, 1}, {256, 40}, {96, 96}}) {
    const std::optional<SDL_Rect> r = atlas.Allocate(w, h);
    ASSERT_TRUE(r) << w << "x" << h;
    EXPECT_EQ(r->w, w);
    EXPECT_EQ(r->h, h);
    const SDL_Rect padded{r->x - 1, r->y - 1, r->w + 2, r->h + 2};
    for (const SDL_Rect& c : cells) EXPECT_FALSE(Overlap(c, padded)) << w << "x" << h;
    cells.push_back(padded);
  }
  const SDL_Rect second{cells[1].x + 1, cells[1].y + 1, 30, 12};
  atlas.Release(second);
  const std::optional<SDL_Rect> reused = atlas.Allocate(29, 11);
  ASSERT_TRUE(reused);
  EXPECT_EQ(reused->x, second.x);
  EXPECT_EQ(reused->y, second.y);

  EXPECT_FALSE(atlas.Allocate(257, 10)) << "too wide";
  EXPECT_FALSE(atlas.Allocate(10, 0)) << "empty";
  int placed = 0;
  while (atlas.Allocate(250, 250) && placed < 1000) ++placed;
  EXPECT_GT(placed, 40);
  EXPECT_LT(placed, 1000) << "a full texture refuses";
  atlas.Release(*reused);
  EXPECT_TRUE(atlas.Allocate(29, 11)) << "a released cell serves again when the texture is full";
  EXPECT_GT(atlas.white().x, 0.0f);
}

// Sprites come and go in every size (texts, balls at new sizes): as long as what is alive
// fits easily, released cells make room and the texture never runs full.
TEST(SharedTexture, AChurnOfSpritesOfEverySizeNeverRunsTheTextureFull) {
  SoftwareRenderer sw;
  engine::SdlAtlas atlas(sw.renderer);
  ASSERT_TRUE(atlas.ok());
  std::vector<SDL_Rect> alive;
  uint32_t seed = 12345;
  auto next = [&](int n) {
    seed = seed * 1103515245u + 12345u;
    return int((seed >> 8) % uint32_t(n));
  };
  int refused = 0;
  for (int step = 0; step < 20000; ++step) {
    if (alive.size() > 300 || (!alive.empty() && next(3) == 0)) {
      const size_t i = size_t(next(int(alive.size())));
      atlas.Release(alive[i]);
      alive[i] = alive.back();
      alive.pop_back();
    }
    const int w = 4 + next(next(4) == 0 ? 200 : 90), h = 8 + next(next(4) == 0 ? 120 : 50);
    if (const std::optional<SDL_Rect> r = atlas.Allocate(w, h)) alive.push_back(*r);
    else ++refused;
  }
  EXPECT_EQ(refused, 0);
  EXPECT_LT(atlas.usedTexels(), int64_t(engine::SdlAtlas::kSize) * engine::SdlAtlas::kSize / 2);
}

// Textures in the shared texture behave as textures of their own through the interface:
// streamed pixels, parts, turned copies, triangles with their texture, and one moved out to
// be drawn unblended.
TEST(SharedTexture, SpritesInTheSharedTextureDrawAsTexturesOfTheirOwn) {
  RendererOnly target(64, 32);
  ASSERT_TRUE(target.graphics);
  engine::SdlGraphics& g = *target.graphics;
  g.Clear(Color::Black());
  constexpr uint32_t kRed = 0xFFFF0000u, kGreen = 0xFF00FF00u, kBlue = 0xFF0000FFu, kHalf = 0x80FFFFFFu;
  std::unique_ptr<engine::Texture> sprite = g.CreateTexture(4, 4, engine::TextureUse::Streaming);
  ASSERT_TRUE(sprite);
  EXPECT_GT(g.sharedTexels(), 0) << "a small texture lives in the shared one";
  std::vector<uint32_t> pixels(16, kRed);
  for (int i = 8; i < 16; ++i) pixels[size_t(i)] = kGreen;  // bottom half green
  ASSERT_TRUE(g.UpdateTexture(*sprite, pixels));
  g.DrawTexture(*sprite, {0.0f, 0.0f, 4.0f, 4.0f});
  g.DrawTexturePart(*sprite, {0, 2, 4, 2}, {8.0f, 0.0f, 4.0f, 2.0f});
  g.DrawTexture(*sprite, {16.0f, 0.0f, 4.0f, 4.0f}, Color::White(), 180.0f);
  const engine::Vertex tri[6] = {{{24.0f, 0.0f}, {255, 255, 255, 255}, {0.0f, 0.0f}},
                                 {{32.0f, 0.0f}, {255, 255, 255, 255}, {1.0f, 0.0f}},
                                 {{24.0f, 8.0f}, {255, 255, 255, 255}, {0.0f, 1.0f}},
                                 {{32.0f, 0.0f}, {255, 255, 255, 255}, {1.0f, 0.0f}},
                                 {{32.0f, 8.0f}, {255, 255, 255, 255}, {1.0f, 1.0f}},
                                 {{24.0f, 8.0f}, {255, 255, 255, 255}, {0.0f, 1.0f}}};
  g.FillTriangles(tri, sprite.get());
  g.FillRect({40.0f, 0.0f, 4.0f, 4.0f}, Color::Blue());
  std::unique_ptr<engine::Texture> glass = g.CreateTexture(2, 2, std::vector<uint32_t>(4, kHalf));
  ASSERT_TRUE(glass);
  g.SetBlending(*glass, false);
  g.DrawTexture(*glass, {48.0f, 0.0f, 2.0f, 2.0f});

  std::vector<uint32_t> frame;
  int w = 0, h = 0;
  ASSERT_TRUE(g.ReadPixels(frame, w, h));
  ASSERT_EQ(w, 64);
  auto at = [&](int x, int y) { return frame[size_t(y * w + x)]; };
  const struct {
    int x, y;
    uint32_t argb;
    const char* what;
  } kCases[] = {
      {1, 0, kRed, "the sprite's top"},
      {1, 3, kGreen, "the sprite's bottom"},
      {6, 1, 0xFF000000u, "nothing of a neighbour beside it"},
      {9, 0, kGreen, "its lower part alone"},
      {17, 0, kGreen, "turned over"},
      {17, 3, kRed, "turned over, the other end"},
      {26, 1, kRed, "as a triangle's texture"},
      {29, 6, kGreen, "as a triangle's texture, lower down"},
      {41, 1, kBlue, "an untextured rect"},
      {48, 0, kHalf, "moved out and copied unblended"},
  };
  for (const auto& c : kCases) EXPECT_EQ(at(c.x, c.y), c.argb) << c.what;
}

// The whole game drawn through the renderer alone (every small piece in the shared texture)
// looks as the offscreen frame does, in every theme: the same balls, numbers, effects and
// panels in the same places. Their pixels differ only where filtering and rounding do.
TEST(SharedTexture, TheCrowdedBoardDrawnThroughTheRendererMatchesTheOffscreenFrame) {
  for (int theme = 0; theme < kThemeCount; ++theme) {
    testsupport::TestGameOptions o;
    o.theme = theme;
    o.sceneOverrides = scenarios::RoomFor(60, 15);
    testsupport::TestGame game(o);
    game.Seconds(1.0);
    scenarios::CrowdedBoard(game.game(), 60, 15);
    game.Seconds(0.3);
    const int w = game.engine().screenWidth, h = game.engine().screenHeight;
    std::vector<uint32_t> frames[2];
    for (int kind = 0; kind < 2; ++kind) {
      RendererOnly windowLike(w, h);
      std::unique_ptr<engine::SdlGraphics> offscreen = engine::SdlGraphics::CreateOffscreen(w, h);
      engine::SdlGraphics& g = kind == 0 ? *offscreen : *windowLike.graphics;
      engine::SdlText text(g);
      GameRenderer renderer(g, text, Looks::FromScene(testsupport::TestGame::BaseScene()));
      // Twice: the second frame reuses what the first put in the shared texture.
      for (int i = 0; i < 2; ++i) {
        renderer.Render(game.engine());
        g.Present();
      }
      int fw = 0, fh = 0;
      ASSERT_TRUE(g.ReadPixels(frames[kind], fw, fh));
      if (kind == 1) {
        EXPECT_GT(g.sharedTexels(), 60 * 40 * 40) << "the balls sprites share the texture";
      }
    }
    int far = 0;
    for (size_t i = 0; i < frames[0].size(); ++i) {
      const uint32_t a = frames[0][i], b = frames[1][i];
      int d = 0;
      for (int shift : {0, 8, 16}) d = std::max(d, std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)));
      if (d > 64) ++far;
    }
    EXPECT_LT(double(far) / double(frames[0].size()), 0.01) << "theme " << theme << ": " << far << " pixels far apart";
  }
}

// A long session on a small window: the bot plays whole games in every theme while the board,
// the scores and the texts change; what the shared texture holds stays bounded (released
// sprites make room for new ones) and it never runs full.
TEST(SharedTexture, ALongSessionKeepsTheSharedTextureBoundedAndNeverFull) {
  testsupport::TestGameOptions o;
  o.seed = 7;
  o.shippedTuning = true;
  testsupport::TestGame game(o);
  auto& bot = game.engine().CreateObject("Bot").AddComponent<AutoPlayer>();
  bot.gamesToPlay = 1;
  RendererOnly window(270, 480, game.engine().screenWidth, game.engine().screenHeight);
  ASSERT_TRUE(window.graphics);
  engine::SdlGraphics& g = *window.graphics;
  EXPECT_FLOAT_EQ(g.pixelScale(), 0.25f);
  engine::SdlText text(g);
  GameRenderer renderer(g, text, Looks::FromScene(testsupport::TestGame::BaseScene()));
  int64_t most = 0;
  int frames = 0;
  for (; frames < 60 * 60 * 20 && !game.engine().quitRequested(); ++frames) {
    if (frames % 1800 == 900) game.game().ToggleTheme();
    game.Frames(1);
    renderer.Render(game.engine());
    g.Present();
    text.EndFrame();
    most = std::max(most, g.sharedTexels());
  }
  EXPECT_TRUE(game.engine().quitRequested()) << "the bot finished its games";
  EXPECT_GT(frames, 3000);
  EXPECT_LT(most, int64_t(engine::SdlAtlas::kSize) * engine::SdlAtlas::kSize / 4);
  EXPECT_FALSE(game.log().Contains("shared sprite texture is full"));
}

}  // namespace
