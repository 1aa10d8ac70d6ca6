#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "board/BallController.h"
#include "board/BallPool.h"
#include "engine/scene/Camera.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/scene/Engine.h"
#include "engine/platform/Graphics.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "engine/scene/Transform.h"
#include "platform/sdl/SdlGraphics.h"
#include "platform/sdl/SdlText.h"
#include "game/GameController.h"
#include "ui/UIController.h"
#include "render/GameRenderer.h"
#include "app/GameWindow.h"
#include "render/Looks.h"
#include "render/themes/ThemeArt.h"
#include "tests/support/TestGame.h"

namespace {

using engine::Color;
using engine::Vec2;
using engine::Vec3;

float Distance(Color a, Color b) {
  return std::max({std::fabs(a.r - b.r), std::fabs(a.g - b.g), std::fabs(a.b - b.b)});
}

// A new game in one theme, drawn by the game's renderer on SDL's software renderer with no
// display, checked at places the scene file puts things.
class Screenshot : public ::testing::TestWithParam<int> {
protected:
  void SetUp() override {
    testsupport::TestGameOptions o;
    o.theme = GetParam();
    game = std::make_unique<testsupport::TestGame>(o);
    // The queue's balls grow into their places over the game's first moments.
    game->Seconds(1.0);
    graphics = engine::SdlGraphics::CreateOffscreen(game->engine().screenWidth, game->engine().screenHeight);
    ASSERT_TRUE(graphics);
    text = std::make_unique<engine::SdlText>(*graphics);
    looks = Looks::FromScene(testsupport::TestGame::BaseScene());
    renderer = std::make_unique<GameRenderer>(*graphics, *text, looks);
    renderer->Render(game->engine());
  }
  ThemeType theme() const { return ThemeType(GetParam()); }
  Vec2 Screen(Vec3 world) const {
    const Vec3 p = engine::Camera::main->WorldToScreenPoint(world);
    return {p.x, float(graphics->height()) - p.y};
  }
  Color At(Vec3 world) const {
    const Vec2 p = Screen(world);
    return engine::SdlGraphics::Unpack(graphics->PixelAt(int(p.x), int(p.y)));
  }
  // The board's own colour at a height: its gradient runs from the top wall to the bottom one.
  Color BoardAt(float worldY) const {
    const ThemeLook& look = looks.Theme(theme());
    const GameController& gc = game->game();
    const float top = gc.boardMax.y + looks.ballRadius, bottom = gc.boardMin.y - looks.ballRadius;
    return Color::Lerp(look.boardTop, look.boardBottom, (top - worldY) / (top - bottom));
  }

  std::unique_ptr<testsupport::TestGame> game;
  std::unique_ptr<engine::SdlGraphics> graphics;
  std::unique_ptr<engine::SdlText> text;
  Looks looks;
  std::unique_ptr<GameRenderer> renderer;
};

TEST_P(Screenshot, NewGameShowsTheBoardTheThreeBallsAndTheBallCounter) {
  const GameController& gc = game->game();
  ASSERT_EQ(int(gc.ballPool->theme), GetParam());
  // Around the board: the theme's background; inside the walls: the theme's board.
  const float h = float(graphics->height());
  const Vec2 outside = Screen({-4.0f, -10.5f, 0.0f});
  const ThemeLook& look = looks.Theme(theme());
  const Color background = Color::Lerp(look.backgroundTop, look.backgroundBottom, outside.y / h);
  EXPECT_LT(Distance(At({-4.0f, -10.5f, 0.0f}), background), 0.06f);
  for (const Vec3 p : {Vec3(-2.5f, 3.5f, 0), Vec3(2.2f, -1.3f, 0), Vec3(-3.4f, -4.6f, 0)})
    EXPECT_LT(Distance(At(p), BoardAt(p.y)), 0.3f) << "board at " << p.x << "," << p.y;

  // The launcher ball and the two waiting ones, where the scene's launcher places them.
  ASSERT_EQ(gc.shootableBalls.size(), 3u);
  for (const BallController* b : gc.shootableBalls) {
    const Vec3 p = b->transform().position();
    const Color ground = p.y < gc.boardMin.y - looks.ballRadius ? background : BoardAt(p.y);
    // Off-centre, so the numbers drawn on some themes' balls don't decide the test.
    const Vec3 probe = p + Vec3(-0.18f, 0.12f, 0.0f) * b->transform().lossyScale().x;
    EXPECT_GT(Distance(At(probe), ground), 0.12f) << "no ball drawn at " << p.x << "," << p.y;
  }

  // The ball counter: bright glyphs in a box around its place.
  const engine::Text& counter = *gc.ballCountTxt;
  EXPECT_EQ(counter.text, "x3");
  const Vec2 c = Screen(counter.transform().position());
  int lit = 0;
  for (int y = int(c.y) - 30; y <= int(c.y) + 30; ++y)
    for (int x = int(c.x) - 60; x <= int(c.x) + 60; ++x)
      if (Distance(engine::SdlGraphics::Unpack(graphics->PixelAt(x, y)), Color::White()) < 0.1f) ++lit;
  EXPECT_GT(lit, 80);
}

TEST_P(Screenshot, BallsLookDifferentPerTypeAndSpritesAreReusedWhenNothingMoves) {
  engine::Engine& e = game->engine();
  const int redrawn = renderer->spritesRedrawn();
  EXPECT_GE(redrawn, 3);
  renderer->Render(e);
  EXPECT_EQ(renderer->spritesRedrawn(), 0) << "balls at rest reuse their sprites";
  // Fifteen types, fifteen different pictures: no two types share a colour at the centre.
  for (int a = 0; a < 15; ++a)
    for (int b = a + 1; b < 15; ++b) {
      const Color ca = renderer->art().ColorOf(theme(), a), cb = renderer->art().ColorOf(theme(), b);
      const bool sameColour = Distance(ca, cb) < 0.02f;
      // Billiards repeats colours on purpose: the stripe and the number tell them apart.
      if (theme() != ThemeType::Billiards) EXPECT_FALSE(sameColour) << a << " and " << b;
      else EXPECT_EQ(sameColour, b == a + 8) << a << " and " << b;
      // Fruit carry no stripes: their colours keep well apart, not merely different.
      if (theme() == ThemeType::Fruits) {
        EXPECT_GE(Distance(ca, cb), 0.15f) << a << " and " << b;
      }
    }
}

TEST_P(Screenshot, EveryBallsNumberStaysReadableHoweverTheBallHasRolled) {
  // Flat balls do not roll: their number is part of their face.
  if (ThemeOf(theme()).flatBalls) return;
  // Where the theme draws the number upright (world y points up, the screen's down).
  const Vec2 at(ArtOf(theme()).markAt.x, -ArtOf(theme()).markAt.y);
  BallController& ball = *game->game().shootableBalls.front();
  const float r = looks.ballRadius * ball.transform().lossyScale().x;
  const engine::Quat turns[] = {engine::Quat(1, 0, 0, 0), glm::angleAxis(engine::kPi / 2, Vec3(1, 0, 0)),
                                glm::angleAxis(engine::kPi, Vec3(0, 1, 0)),
                                glm::angleAxis(2.2f, glm::normalize(Vec3(1, 1, 0))),
                                glm::angleAxis(engine::kPi / 2, Vec3(0, -1, 0))};
  for (const engine::Quat& turn : turns) {
    ball.transform().SetRotation(turn);
    renderer->Render(game->engine());
    // Ink and its ground side by side: some pixels of the mark's box dark, some light.
    const Vec3 centre = ball.transform().position() + Vec3(at * r, 0.0f);
    int dark = 0, light = 0;
    float top = 1.0f, bottom = -1.0f;  // the light pixels' extent, in ball radii
    for (float dy = -0.3f; dy <= 0.3f; dy += 0.02f)
      for (float dx = -0.22f; dx <= 0.22f; dx += 0.02f) {
        const Color c = At(centre + Vec3(dx, dy, 0.0f) * r);
        const float luma = 0.2126f * c.r + 0.7152f * c.g + 0.0722f * c.b;
        if (luma < 0.3f) ++dark;
        if (luma > 0.75f) {
          ++light;
          top = std::min(top, dy);
          bottom = std::max(bottom, dy);
        }
      }
    EXPECT_GT(dark, 8) << "turned by " << glm::angle(turn);
    EXPECT_GT(light, 8) << "turned by " << glm::angle(turn);
    // Big enough to read on a phone: the light digits (or their spot) stand 0.4 ball radii tall.
    EXPECT_GE(bottom - top, 0.4f) << "turned by " << glm::angle(turn);
  }
}

TEST_P(Screenshot, AFadingScoreTextFadesTowardsTheBoardNotTowardsBlack) {
  GameController& gc = game->game();
  const Vec3 at(2.0f, 1.0f, 0.0f);
  gc.HealthAnnounce(at, "+64");
  // Half way through its fade-out.
  game->Seconds(0.75);
  const float alpha = engine::CanvasGroup::EffectiveAlpha(gc.announceTxt->gameObject());
  ASSERT_NEAR(alpha, 0.5f, 0.05f);
  renderer->Render(game->engine());
  auto lum = [](Color c) { return 0.2126f * c.r + 0.7152f * c.g + 0.0722f * c.b; };
  // Over the board a text takes the theme's ink.
  const Color text = looks.Theme(theme()).text;
  const Vec2 c = Screen(gc.announceTxt->transform().position());
  const Color ground = BoardAt(gc.announceTxt->transform().position().y);
  // The face at half strength stands out from the board by about half the full difference.
  float farthest = 0.0f;
  for (int y = int(c.y) - 25; y <= int(c.y) + 25; ++y)
    for (int x = int(c.x) - 70; x <= int(c.x) + 70; ++x) {
      const float l = lum(engine::SdlGraphics::Unpack(graphics->PixelAt(x, y)));
      if ((lum(text) - lum(ground)) * (l - lum(ground)) > 0.0f) farthest = std::max(farthest, std::fabs(l - lum(ground)));
    }
  EXPECT_GE(farthest, 0.4f * std::fabs(lum(text) - lum(ground))) << "the face faded twice as fast as its alpha";
}

INSTANTIATE_TEST_SUITE_P(Themes, Screenshot, ::testing::Values(0, 1, 2, 3),
                         [](const auto& p) { return std::string(ThemeName(ThemeType(p.param))); });

TEST(GameWindowHeadless, WritesTheScreenshotOfTheAskedFrameOrElseTheLast) {
  testsupport::TempDir dir;
  testsupport::TestGame game;
  {
    GameWindow window;
    GameWindowOptions o;
    o.window = false;
    o.screenshot = dir / "frame3.png";
    o.screenshotFrame = 3;
    ASSERT_TRUE(window.Open(game.engine(), testsupport::TestGame::BaseScene(), o));
    for (int i = 0; i < 4; ++i) {
      EXPECT_FALSE(window.PumpEvents());
      game.Frames(1);
      window.EndFrame(1.0 / 60.0);
      EXPECT_EQ(window.screenshotWritten(), game.engine().time().frameCount() >= 3);
    }
    EXPECT_TRUE(window.Close());
  }
  EXPECT_TRUE(std::filesystem::exists(dir / "frame3.png"));
  {
    engine::Log::Capture log;
    GameWindow window;
    GameWindowOptions o;
    o.window = false;
    o.screenshot = dir / "late.png";
    o.screenshotFrame = 1000;
    ASSERT_TRUE(window.Open(game.engine(), testsupport::TestGame::BaseScene(), o));
    game.Frames(2);
    EXPECT_TRUE(window.Close());
    EXPECT_EQ(log.Count("before frame 1000; the last frame is written"), 1u);
  }
  EXPECT_TRUE(std::filesystem::exists(dir / "late.png"));
}

TEST(RadialShine, AFullBarShowsATurningRayBurstAroundTheRainbowIcon) {
  testsupport::TestGame game;
  game.Seconds(0.5);
  UIController& ui = *UIController::instance;
  ui.SetHealthBarPercentage(1.0f);
  game.Seconds(0.3);
  ASSERT_FLOAT_EQ(ui.bar.radialShine->alpha, 1.0f);
  engine::Engine& e = game.engine();
  auto graphics = engine::SdlGraphics::CreateOffscreen(e.screenWidth, e.screenHeight);
  ASSERT_TRUE(graphics);
  engine::SdlText text(*graphics);
  GameRenderer renderer(*graphics, text, Looks::FromScene(testsupport::TestGame::BaseScene()));
  engine::Transform& shine = ui.bar.radialShine->transform();
  // The pulse is a tween; hold the size so the ring probed below lies inside the rays.
  shine.SetLocalScale(Vec3(1.0f));
  shine.SetLocalRotation(engine::Quat(1, 0, 0, 0));
  auto frame = [&] {
    renderer.Render(e);
    std::vector<uint32_t> px;
    int w = 0, h = 0;
    graphics->ReadPixels(px, w, h);
    return px;
  };
  ui.bar.radialShine->alpha = 0.0f;
  const std::vector<uint32_t> dark = frame();
  ui.bar.radialShine->alpha = 1.0f;
  const std::vector<uint32_t> lit = frame();
  shine.SetLocalRotation(glm::angleAxis(15.0f * engine::kDeg2Rad, Vec3(0, 0, 1)));
  const std::vector<uint32_t> turned = frame();

  // A ring around the icon, outside its own picture: how many of its pixels each change moves.
  const float scale = engine::Canvas::ScaleFactorOf(e);
  const engine::Rect group = engine::RectTransform::WorldRectOf(ui.bar.rainbowGroup->gameObject());
  const Vec2 c(group.x + group.width * 0.5f, group.y + group.height * 0.5f);
  const float inner = group.width * 0.75f, outer = group.width * 1.05f;
  int ring = 0, shown = 0, moved = 0;
  const auto differ = [](uint32_t a, uint32_t b) {
    return Distance(engine::SdlGraphics::Unpack(a), engine::SdlGraphics::Unpack(b)) > 0.03f;
  };
  for (int y = 0; y < graphics->height(); ++y)
    for (int x = 0; x < graphics->width(); ++x) {
      const Vec2 canvasPoint(float(x) / scale, (float(graphics->height()) - float(y)) / scale);
      const float d = glm::length(canvasPoint - c);
      if (d < inner || d > outer) continue;
      const size_t i = size_t(y * graphics->width() + x);
      ++ring;
      shown += differ(dark[i], lit[i]);
      moved += differ(lit[i], turned[i]);
    }
  ASSERT_GT(ring, 1000);
  EXPECT_GT(shown, ring / 4) << "the rays light the ring around the icon";
  EXPECT_GT(moved, ring / 8) << "half a ray's turn moves them";
}

// A blast's sparks are scattered the same way each time: the same state draws the same
// picture in every run, wherever its objects happen to lie in memory.
TEST(Blast, TheSameBlastDrawsTheSamePictureInEveryRun) {
  auto blast = [] {
    testsupport::TestGame game;
    game.Seconds(0.5);
    game.game().SetDynamiteCount(1);
    UIController::instance->powerups.OnClicked(PowerupType::Dynamite);
    game.Seconds(1.6);
    engine::Engine& e = game.engine();
    engine::Offscreen target = engine::CreateOffscreen(e.screenWidth, e.screenHeight);
    GameRenderer renderer(*target.graphics, *target.fonts, Looks::FromScene(testsupport::TestGame::BaseScene()));
    renderer.Render(e);
    std::vector<uint32_t> px;
    int w = 0, h = 0;
    target.graphics->ReadPixels(px, w, h);
    return px;
  };
  const std::vector<uint32_t> first = blast();
  // Memory held across the second run, so its objects land at other addresses.
  std::vector<std::unique_ptr<char[]>> spacer;
  for (size_t i = 0; i < 512; ++i) spacer.push_back(std::make_unique<char[]>(64 + i * 8));
  const std::vector<uint32_t> second = blast();
  ASSERT_EQ(first.size(), second.size());
  size_t differing = 0;
  for (size_t i = 0; i < first.size(); ++i) differing += first[i] != second[i];
  EXPECT_EQ(differing, 0u);
}

}  // namespace
