#include <gtest/gtest.h>

#include <string>

#include "ads/AdManager.h"
#include "engine/platform/Screen.h"
#include "engine/scene/Camera.h"
#include "engine/scene/Engine.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "game/GameController.h"
#include "tests/support/AdTestUtil.h"
#include "tests/support/TestGame.h"
#include "ui/InputController.h"
#include "ui/UIController.h"

namespace {

using engine::Vec2;
using engine::Vec3;
using testsupport::TestGame;

// A widget's rect on the screen, in pixels with the origin at the bottom-left.
engine::Rect ScreenRect(TestGame& g, const char* path) {
  const engine::GameObject* o = g.engine().Find(path);
  EXPECT_NE(o, nullptr) << path;
  if (!o) return {};
  const engine::Rect r = o->GetComponent<engine::RectTransform>()->WorldRect();
  const float s = engine::Canvas::ScaleFactorOf(g.engine());
  return {r.x * s, r.y * s, r.width * s, r.height * s};
}

Vec2 ScreenOfWorld(Vec3 world) { return Vec2(engine::Camera::main->WorldToScreenPoint(world)); }

testsupport::TestGameOptions OnScreen(int height, testsupport::TestGameOptions o = {}) {
  o.beforeBuild = [height, before = o.beforeBuild](engine::Engine& e) {
    if (before) before(e);
    e.screenHeight = height;
  };
  return o;
}

// Where the layout puts what the player looks for, measured from the edge it belongs to.
struct Layout {
  float pauseFromTop, barFromTop, settingsFromBottom, boardTopFromTop, boardLeft, boardRight;
  float buttonsOverQueue, launcherFromBottom;
  // How far from the launcher a pull reaches full power.
  float fullPull;
};

Layout Measure(TestGame& g) {
  const float h = float(g.engine().screenHeight);
  GameController& gc = g.game();
  const Vec2 boardTopLeft = ScreenOfWorld(Vec3(gc.boardMin.x, gc.boardMax.y, 0.0f));
  const Vec2 boardRight = ScreenOfWorld(Vec3(gc.boardMax.x, gc.boardMax.y, 0.0f));
  const Vec2 queue = ScreenOfWorld(gc.nextBallLocations[0]->position());
  return {h - ScreenRect(g, "Canvas/PauseButton").max().y,
          h - ScreenRect(g, "Canvas/HealthBar").max().y,
          ScreenRect(g, "Canvas/SettingsGroup").y,
          h - boardTopLeft.y,
          boardTopLeft.x,
          boardRight.x,
          ScreenRect(g, "Canvas/DynamiteButton").center().y - queue.y,
          ScreenOfWorld(gc.spawnLocation->position()).y,
          g.input().maxAllowedPower / g.input().sensivity};
}

}  // namespace

TEST(ScreenShape, TheLogicalScreenGrowsWithATallPortraitWindowUpToItsLimitAndNoFurther) {
  struct Case {
    int windowWidth, windowHeight;
    float tallest;
    int height;
  };
  for (const Case& c : {Case{540, 960, 2.3889f, 1920}, Case{390, 844, 2.3889f, 2337}, Case{1080, 2340, 2.3889f, 2340},
                        // Taller than the limit: as tall as allowed, letterboxed the rest.
                        Case{300, 1000, 2.3889f, 2580},
                        // Wider than 9:16, sideways, or the rule off: the shape stays.
                        Case{768, 1024, 2.3889f, 1920}, Case{844, 390, 2.3889f, 1920}, Case{390, 844, 0.0f, 1920},
                        Case{0, 844, 2.3889f, 1920}}) {
    SCOPED_TRACE(std::to_string(c.windowWidth) + "x" + std::to_string(c.windowHeight));
    EXPECT_EQ(engine::FitScreenHeight(1080, 1920, c.windowWidth, c.windowHeight, c.tallest), c.height);
  }
}

TEST(ScreenShape, OnATallPhoneTheHudTakesTheRealEdgesAndTheBoardFitsTheWidthUnderTheTopBar) {
  TestGame phone916(OnScreen(1920));
  const Layout reference = Measure(phone916);
  TestGame tall(OnScreen(2340));
  const Layout l = Measure(tall);
  const engine::Vec2 canvas = engine::Canvas::SizeOf(tall.engine());
  EXPECT_FLOAT_EQ(canvas.x, 1080.0f) << "the HUD keeps its width and size";
  EXPECT_FLOAT_EQ(canvas.y, 2340.0f);
  // The top bar at the real top edge and the settings button in the real bottom corner, as
  // far from them as on a 9:16 screen.
  EXPECT_NEAR(l.pauseFromTop, reference.pauseFromTop, 0.5f);
  EXPECT_NEAR(l.barFromTop, reference.barFromTop, 0.5f);
  EXPECT_NEAR(l.settingsFromBottom, reference.settingsFromBottom, 0.5f);
  // The board spans the width as before, right under the bar; the power-up buttons stay
  // beside the waiting balls, and the extra height opens under the launcher.
  EXPECT_NEAR(l.boardLeft, reference.boardLeft, 0.5f);
  EXPECT_NEAR(l.boardRight, reference.boardRight, 0.5f);
  EXPECT_GT(l.boardLeft, 0.0f);
  EXPECT_LT(l.boardRight, 1080.0f);
  EXPECT_NEAR(l.boardTopFromTop, reference.boardTopFromTop, 0.5f);
  EXPECT_NEAR(l.buttonsOverQueue, reference.buttonsOverQueue, 0.5f);
  EXPECT_NEAR(l.launcherFromBottom, reference.launcherFromBottom + 420.0f, 0.5f);
  EXPECT_NEAR(l.fullPull, reference.fullPull, 0.5f) << "the same thumb's pull on any phone shape";
}

TEST(ScreenShape, ABannerOnATallPhoneLiftsTheSettingsClearOfIt) {
  for (const int height : {1920, 2340}) {
    SCOPED_TRACE(height);
    TestGame g(OnScreen(height, adtest::AdGame({{"ads.rewardedId", ""}})));
    g.Seconds(1.5);  // the banner is up
    const float banner = AdManager::instance->GetBannerSize().y;
    ASSERT_GT(banner, 0.0f);
    EXPECT_GE(ScreenRect(g, "Canvas/SettingsGroup").y, banner);
  }
}

TEST(ScreenShape, ASidewaysWindowHoldsTheGameAndPausesItUntilUpright) {
  TestGame g;
  engine::Engine& e = g.engine();
  g.Seconds(0.5);
  const double before = e.time().timeAsDouble();
  e.SetSideways(true);
  EXPECT_TRUE(e.paused()) << "the game saves as when the app goes to the background";
  g.Frames(30);
  EXPECT_DOUBLE_EQ(e.time().timeAsDouble(), before) << "no game time passes behind the upright screen";
  e.SetSideways(false);
  EXPECT_FALSE(e.paused());
  g.Frames(30);
  EXPECT_GT(e.time().timeAsDouble(), before);

  // A pause that was already on (focus lost) is not ended by turning upright.
  e.Pause(true);
  e.SetSideways(true);
  e.SetSideways(false);
  EXPECT_TRUE(e.paused());
}
