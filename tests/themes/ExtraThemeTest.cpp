#include <gtest/gtest.h>

#include <string>

#include "board/BallPool.h"
#include "core/GameTypes.h"
#include "engine/scene/Engine.h"
#include "engine/scene/GameObject.h"
#include "tools/AutoPlayer.h"
#include "game/GameController.h"
#include "services/AttributionHandler.h"
#include "tests/support/TestGame.h"

// This binary builds the game's folders again with one more entry in kThemes (and nothing
// else: no scene entry, no art), so these tests show what a new theme needs.
static_assert(kThemes.back().name == "Extra", "built with the extra test theme");

namespace {

constexpr ThemeType kExtra = kThemes.back().type;


}  // namespace

TEST(ExtraTheme, ATableEntryAloneGivesAThemeABotPlaysThroughOnTheFirstThemesArt) {
  testsupport::TestGameOptions o;
  o.theme = int(kExtra);
  o.shippedTuning = true;
  o.seed = 5;
  testsupport::TestGame g(o);
  GameController& gc = g.game();
  EXPECT_EQ(ThemeName(gc.activeTheme()), "Extra");
  EXPECT_TRUE(g.log().Contains("fewer than " + std::to_string(kThemeCount) + " themes; the missing ones use the first"));
  // Placeholder art: the pool plays the first theme's templates on the first theme's board.
  ASSERT_FALSE(gc.ballPool->activePrefabs->empty());
  EXPECT_EQ((*gc.ballPool->activePrefabs)[0]->name, gc.ballPool->themePrefabs[0][0]->name);
  EXPECT_TRUE(gc.ballPool->themeBoards[0]->activeSelf());

  auto& bot = g.engine().CreateObject("Bot").AddComponent<AutoPlayer>();
  bot.gamesToPlay = 1;
  EXPECT_TRUE(g.RunUntil([&] { return bot.gamesFinished() == 1; }, 3600.0));
  EXPECT_GT(bot.shotsReleased(), 0);
  EXPECT_EQ(gc.activeTheme(), kExtra);
}

TEST(ExtraTheme, TheThemeButtonAndADeepLinkReachIt) {
  testsupport::TestGameOptions o;
  o.theme = int(kExtra) - 1;
  testsupport::TestGame g(o);
  g.game().ToggleTheme();
  EXPECT_EQ(g.game().activeTheme(), kExtra);
  g.game().ToggleTheme();
  EXPECT_EQ(g.game().activeTheme(), ThemeType::Abstract);

  testsupport::TestGameOptions first;
  first.theme = int(ThemeType::None);
  testsupport::TestGame fresh(first);
  AttributionHandler::OpenDeepLink(fresh.engine(), "orbvane://play?theme=" + std::to_string(int(kExtra)));
  fresh.Frames(1);
  EXPECT_EQ(fresh.game().activeTheme(), kExtra);
}
