#include <gtest/gtest.h>

#include "core/GameTypes.h"
#include "engine/base/Log.h"
#include "render/Looks.h"
#include "tests/support/TestGame.h"

namespace {

TEST(Looks, TheSceneFileSetsTheLooksAndBadValuesKeepTheirDefaults) {
  engine::Log::Capture log;
  const nlohmann::json scene = nlohmann::json::parse(R"({
    "ball": {"radius": 0.6},
    "looks": {"shadowAlpha": "dark", "aimDotSpacing": 0.3,
              "themes": {"Hockey": {"boardTop": "#102030", "wall": "yellow", "balls": ["#FF0000", 7]}}}})");
  const Looks looks = Looks::FromScene(scene);
  const Looks defaults = Looks::Defaults();
  EXPECT_FLOAT_EQ(looks.ballRadius, 0.6f);
  EXPECT_FLOAT_EQ(looks.aimDotSpacing, 0.3f);
  EXPECT_FLOAT_EQ(looks.shadowAlpha, defaults.shadowAlpha);
  const ThemeLook& hockey = looks.Theme(ThemeType::Hockey);
  EXPECT_EQ(hockey.boardTop, *engine::Color::FromHex("#102030"));
  EXPECT_EQ(hockey.wall, defaults.Theme(ThemeType::Hockey).wall);
  EXPECT_EQ(hockey.balls[0], engine::Color::Red());
  EXPECT_EQ(hockey.balls[1], defaults.Theme(ThemeType::Hockey).balls[1]);
  EXPECT_EQ(log.Count("Scene: looks.shadowAlpha should be a number"), 1u);
  EXPECT_EQ(log.Count("Scene: looks.themes.Hockey.wall should be a colour"), 1u);
  EXPECT_EQ(log.Count("Scene: looks.themes.Hockey.balls[1] is not a colour"), 1u);
  // A theme outside the table draws as the first.
  EXPECT_EQ(&looks.Theme(ThemeType::None), &looks.Theme(ThemeType::Abstract));
}

TEST(Looks, TheShippedSceneHasLooksForEveryTheme) {
  engine::Log::Capture log;
  const Looks looks = Looks::FromScene(testsupport::TestGame::BaseScene());
  EXPECT_EQ(log.Count("Scene: looks"), 0u);
  for (int t = 0; t < kThemeCount; ++t) {
    const ThemeLook& look = looks.Theme(ThemeType(t));
    EXPECT_NE(look.boardTop, look.backgroundTop) << ThemeName(ThemeType(t));
  }
}

// The themes' colours are the scene's alone: a theme it leaves out draws as the first one (as
// its balls and board do), and with no colours at all every theme draws in a plain look whose
// fifteen types still differ.
TEST(Looks, AThemeTheSceneDoesNotColourDrawsAsTheFirstOrPlain) {
  engine::Log::Capture log;
  const nlohmann::json scene = nlohmann::json::parse(R"({"looks": {"themes": {"Abstract": {"wall": "#102030"}}}})");
  const Looks looks = Looks::FromScene(scene);
  for (int t = 1; t < kThemeCount; ++t) EXPECT_EQ(looks.Theme(ThemeType(t)).wall, *engine::Color::FromHex("#102030"));
  EXPECT_EQ(log.Count("Scene: looks.themes has no Fruits; it draws as the first theme"), 1u);

  const Looks plain = Looks::FromScene(nlohmann::json::object());
  EXPECT_EQ(log.Count("Scene: looks"), size_t(kThemeCount - 1)) << "a scene without looks is no fault";
  const ThemeLook& look = plain.Theme(ThemeType::Hockey);
  EXPECT_NE(look.boardTop, look.backgroundTop);
  for (size_t a = 0; a < 15; ++a)
    for (size_t b = a + 1; b < 15; ++b) EXPECT_NE(look.balls[a], look.balls[b]) << a << " and " << b;
}

}  // namespace
