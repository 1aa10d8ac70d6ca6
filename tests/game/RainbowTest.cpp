#include <algorithm>

#include <gtest/gtest.h>

#include "board/BallController.h"
#include "board/BallPool.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/physics/Rigidbody2D.h"
#include "engine/ui/Text.h"
#include "engine/scene/Transform.h"
#include "game/GameController.h"
#include "ui/UIController.h"
#include "tests/support/TestGame.h"

using testsupport::TestGame;

namespace {

BallController* RainbowOnBoard(GameController& gc) {
  for (BallController* b : gc.activeBalls)
    if (b->isRainbow) return b;
  return nullptr;
}

}  // namespace

TEST(Rainbow, OnlyAFullMeterBuysTheRainbowBall) {
  struct Case {
    float health;
    bool eligible;
  };
  for (const Case& c : {Case{99.9f, false}, Case{100.0f, true}}) {
    TestGame g;
    GameController& gc = g.game();
    g.Seconds(0.5);
    gc.currentHealth = c.health;
    EXPECT_EQ(gc.isEligibleForRainbow(), c.eligible) << c.health;
    ASSERT_TRUE(g.TapWidget("HealthBar"));
    EXPECT_EQ(gc.stats.usedRainbows, c.eligible ? 1 : 0) << c.health;
    EXPECT_FLOAT_EQ(gc.currentHealth, c.eligible ? 0.0f : c.health);
  }
}

TEST(Rainbow, TheBallAppearsASecondAfterTheTapAndIsReleasedThreeQuartersOfASecondLater) {
  TestGame g;
  GameController& gc = g.game();
  g.Seconds(0.5);
  gc.currentHealth = 100.0f;
  gc.PlaceRainbow();
  EXPECT_EQ(gc.stats.usedRainbows, 1);
  EXPECT_FLOAT_EQ(gc.currentHealth, 0.0f);
  g.Seconds(0.95);
  EXPECT_EQ(RainbowOnBoard(gc), nullptr);
  g.Seconds(0.1);
  BallController* rainbow = RainbowOnBoard(gc);
  ASSERT_NE(rainbow, nullptr) << "an active ball from the moment it appears";
  EXPECT_EQ(rainbow->ballType, gc.ballPool->rainbowBallType);
  EXPECT_NE(rainbow->rb->bodyType(), engine::RigidbodyType2D::Dynamic) << "ghosted until released";
  const engine::Vec3 p = rainbow->transform().position();
  EXPECT_TRUE(p.x >= -4.85f && p.x <= 4.85f && p.y >= -4.0f && p.y <= 5.6f);
  g.Seconds(0.6);
  EXPECT_NE(rainbow->rb->bodyType(), engine::RigidbodyType2D::Dynamic);
  g.Seconds(0.2);
  EXPECT_EQ(rainbow->rb->bodyType(), engine::RigidbodyType2D::Dynamic);
}

TEST(Rainbow, TheAnnouncementShowsForFourSecondsAndTheStripeSweepsInFive) {
  // Without a scene value the stripe sweeps down the board; the shipped scene sends it up
  // over the meter instead, never through the part of the board the player aims at.
  struct Case {
    const char* name;
    nlohmann::json game;
    float from, to;
  } cases[] = {
      {"default", nlohmann::json::object(), 500.0f, -800.0f},
      {"up to the meter", {{"rainbowStripeFrom", 500}, {"rainbowStripeTo", 1100}}, 500.0f, 1100.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TestGameOptions o;
    o.sceneOverrides = {{"game", c.game}};
    TestGame g(o);
    GameController& gc = g.game();
    g.Seconds(0.5);
    engine::Text& text = *gc.rainbowAnnouncerTxt;
    engine::GameObject& band = gc.rainbowPattern->gameObject();
    gc.RainbowAnnounce();
    EXPECT_FLOAT_EQ(band.transform().localPosition().y, c.from);
    g.Seconds(0.12);
    EXPECT_FLOAT_EQ(text.alpha(), 1.0f);
    float lowest = c.from, highest = c.from;
    for (int i = 0; i < 77; ++i) {
      g.Seconds(0.05);
      lowest = std::min(lowest, band.transform().localPosition().y);
      highest = std::max(highest, band.transform().localPosition().y);
    }
    EXPECT_FLOAT_EQ(text.alpha(), 1.0f);
    g.Seconds(1.1);
    EXPECT_FLOAT_EQ(text.alpha(), 0.0f);
    EXPECT_FLOAT_EQ(band.transform().localPosition().y, c.to);
    EXPECT_GE(lowest, std::min(c.from, c.to) - 0.01f) << "the sweep stays between its ends";
    EXPECT_LE(highest, std::max(c.from, c.to) + 0.01f);
  }
}

TEST(HealthBar, AFullBarLightsTheRainbowAndAnythingLessDimsIt) {
  TestGame g;
  g.Seconds(0.5);
  UIController& ui = *UIController::instance;
  ui.SetHealthBarPercentage(1.0f);
  g.Seconds(0.3);
  EXPECT_FLOAT_EQ(ui.bar.rainbowGroup->alpha, 1.0f);
  EXPECT_FLOAT_EQ(ui.bar.radialShine->alpha, 1.0f);
  EXPECT_FLOAT_EQ(g.game().rainbowAnnouncerTxt->alpha(), 1.0f) << "announced";
  EXPECT_GT(ui.bar.rainbowIcon->transform().localScale().x, 1.0f) << "the icon pulses";
  g.Seconds(0.3);
  EXPECT_NEAR(ui.bar.innerBar->fillAmount(), 1.0f, 1e-4f);
  EXPECT_NEAR(ui.bar.rainbowIcon->transform().localScale().x, 1.0f, 1e-4f);

  ui.SetHealthBarPercentage(0.999f);
  EXPECT_FLOAT_EQ(ui.bar.rainbowIcon->transform().localScale().x, 1.0f);
  g.Seconds(0.6);
  EXPECT_FLOAT_EQ(ui.bar.rainbowGroup->alpha, 0.25f);
  EXPECT_FLOAT_EQ(ui.bar.radialShine->alpha, 0.0f);
  EXPECT_NEAR(ui.bar.innerBar->fillAmount(), 0.999f, 1e-4f);
}
