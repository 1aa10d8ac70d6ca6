#include <gtest/gtest.h>

#include "core/GameTypes.h"
#include "engine/scene/Engine.h"
#include "engine/scene/GameObject.h"
#include "engine/storage/Preferences.h"
#include "pickups/BallGridController.h"
#include "ui/InputController.h"
#include "tests/support/GameTestUtil.h"

using engine::Vec2;
using gametest::CountEvent;
using gametest::Pos;
using gametest::Types;
using testsupport::TestGame;
using testsupport::TestGameOptions;

TEST(Theme, ASwitchKeepsTheGameAndShowsTheNewBoard) {
  TestGame g;
  GameController& gc = g.game();
  g.Seconds(0.5);
  g.PlaceBoardBall(5, {-2.0f, 3.0f});
  g.PlaceBoardBall(2, {1.5f, -1.0f});
  g.PlaceBoardBall(9, {3.0f, 4.0f});
  gc.AddShootableBall(3);
  gc.currentScore = 777;
  gc.currentHealth = 55.0f;
  gc.SetDynamiteCount(3);
  gc.SetMagnetCount(2);
  g.Frames(1);
  std::vector<Vec2> places;
  for (BallController* b : gc.activeBalls) places.push_back(Pos(b));
  const auto board = Types(gc.activeBalls);
  const auto queue = Types(gc.shootableBalls);

  gc.ToggleTheme();
  EXPECT_EQ(gc.activeTheme(), ThemeType::Fruits);
  EXPECT_EQ(Types(gc.activeBalls), board);
  EXPECT_EQ(Types(gc.shootableBalls), queue);
  for (size_t i = 0; i < places.size(); ++i) EXPECT_NEAR(glm::distance(Pos(gc.activeBalls[i]), places[i]), 0.0f, 1e-4f);
  for (BallController* b : gc.activeBalls)
    EXPECT_EQ(b->gameObject().name, (*gc.ballPool->activePrefabs)[size_t(b->ballType)]->name);
  EXPECT_EQ(gc.activeBalls[0]->gameObject().name, "Orange");
  EXPECT_EQ(gc.currentScore, 777);
  EXPECT_FLOAT_EQ(gc.currentHealth, 55.0f);
  EXPECT_EQ(gc.dynamiteCount(), 3);
  EXPECT_EQ(gc.magnetCount(), 2);
  EXPECT_TRUE(g.input().inputsAllowed);
  const auto& boards = gc.ballPool->themeBoards;
  for (size_t t = 0; t < boards.size(); ++t) EXPECT_EQ(boards[t]->activeSelf(), t == 1) << t;
  EXPECT_EQ(CountEvent(g, "ThemeChanged"), 1u);

  // The display grid shows types 0-14 of the new theme, one per slot (the old balls are
  // swept at the end of the frame).
  g.Frames(1);
  const auto& slots = gc.ballGrid->slots;
  ASSERT_EQ(slots.size(), 15u);
  for (size_t i = 0; i < slots.size(); ++i) {
    ASSERT_EQ(slots[i]->children().size(), 1u);
    EXPECT_EQ(slots[i]->children()[0]->name, (*gc.ballPool->activePrefabs)[i]->name);
  }
  EXPECT_EQ(gc.activeBalls.size(), 3u);
}

TEST(Theme, TheButtonCyclesAndTheLastThemeGoesBackToTheFirst) {
  TestGameOptions o;
  o.theme = kThemeCount - 1;
  TestGame g(o);
  g.game().ToggleTheme();
  EXPECT_EQ(g.game().activeTheme(), ThemeType::Abstract);
  g.game().ToggleTheme();
  EXPECT_EQ(g.game().activeTheme(), ThemeType::Fruits);
}

TEST(FirstLaunch, TheDefaultThemeGroupPicksTheThemeAfterFiveSecondsAndLaterRunsStartAtOnce) {
  TestGameOptions o;
  o.theme = -1;
  // The player's A/B number 0.6 puts them in group 3 of 4.
  o.beforeBuild = [](engine::Engine& e) { e.prefs().SetFloat("abr_defaultTheme", 0.6f); };
  TestGame g(o);
  GameController& gc = g.game();
  EXPECT_TRUE(g.log().Contains("First launch."));
  EXPECT_EQ(gc.state, GameState::PreGame);
  EXPECT_TRUE(gc.shootableBalls.empty());
  g.Seconds(4.9);
  EXPECT_EQ(gc.state, GameState::PreGame);
  g.Seconds(0.2);
  EXPECT_EQ(gc.state, GameState::Game);
  EXPECT_EQ(gc.activeTheme(), ThemeType::Billiards);
  EXPECT_TRUE(gc.isThemeSetByDefault());
  EXPECT_TRUE(g.log().Contains("theme set by default"));
  EXPECT_EQ(gc.shootableBalls.size(), 3u);
  EXPECT_EQ(gc.shootableBalls[0]->gameObject().name, "Ball1");

  g.log().Clear();
  g.Relaunch();
  EXPECT_FALSE(g.log().Contains("First launch."));
  EXPECT_EQ(g.game().state, GameState::Game);
  EXPECT_EQ(g.game().activeTheme(), ThemeType::Billiards);
}

TEST(FirstLaunch, AGroupOutsideTheTestFallsBackToAbstract) {
  TestGameOptions o;
  o.theme = -1;
  // A/B number 0 is outside every group: group 0.
  o.beforeBuild = [](engine::Engine& e) { e.prefs().SetFloat("abr_defaultTheme", 0.0f); };
  TestGame g(o);
  g.Seconds(5.1);
  EXPECT_EQ(g.game().activeTheme(), ThemeType::Abstract);
  EXPECT_TRUE(g.log().Contains("\"defaultTheme\" group 0 names no theme; using Abstract"));
  EXPECT_EQ(g.game().state, GameState::Game);
}

TEST(FirstLaunch, AStoredThemeWithoutABoardIsReplacedByAbstract) {
  TestGameOptions o;
  o.theme = 9;
  TestGame g(o);
  EXPECT_EQ(g.game().activeTheme(), ThemeType::Abstract);
  EXPECT_TRUE(g.log().Contains("Stored theme 9 has no board; using Abstract"));
  EXPECT_EQ(g.game().shootableBalls.size(), 3u);
}

TEST(Campaign, APendingCampaignThemeIsAppliedByTheNextNewGame) {
  TestGameOptions o;
  o.beforeBuild = [](engine::Engine& e) { e.prefs().SetInt("campaignTheme", 2); };
  TestGame g(o);
  GameController& gc = g.game();
  EXPECT_EQ(gc.activeTheme(), ThemeType::Billiards);
  EXPECT_EQ(gc.campaignTheme(), ThemeType::None);
  EXPECT_EQ(gc.isThemeAppliedByCampaign(), 1);
  EXPECT_TRUE(g.log().Contains("campaign theme set later"));
  EXPECT_EQ(Types(gc.shootableBalls), (std::vector<int>{0, 0, 0}));
  EXPECT_EQ(gc.shootableBalls[0]->gameObject().name, "Ball1");
}
