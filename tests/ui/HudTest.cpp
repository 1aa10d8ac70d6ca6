/*
 * Checks the HUD inside a running headless game: the tests change values or tap widgets by name,
 * run frames until the animations are done, and compare the UI state, in places also the recorded
 * telemetry. The UI and audio objects are reached through static instance pointers, so a TestGame
 * has to be built before they are used.
 */
#include <gtest/gtest.h>

#include <string>

#include "analytics/Analytics.h"
#include "core/GameTypes.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/Text.h"
#include "engine/scene/Transform.h"
#include "game/GameController.h"
#include "audio/AudioManager.h"
#include "ui/UIController.h"
#include "tests/support/GameTestUtil.h"
#include "tests/support/TestGame.h"

using gametest::CountEvent;
using testsupport::TestGame;
using testsupport::TestGameOptions;

TEST(Hud, ScoresAndCountersShowTheirNumbers) {
  TestGame g;
  UIController& ui = *UIController::instance;
  ui.SetCurrentScore(1234);
  ui.SetBestScore(98765);
  g.game().SetMagnetCount(7);
  // An empty list would pass this loop unnoticed; the size check at the end rules that out for the
  // current score.
  for (const engine::Text* t : ui.currentScoreTxts) EXPECT_EQ(t->text, "1234");
  for (const engine::Text* t : ui.bestScoreTxts) EXPECT_EQ(t->text, "98765");
  EXPECT_EQ(ui.powerups.CountTxt(PowerupType::Magnet)->text, "7");
  EXPECT_GE(ui.currentScoreTxts.size(), 2u) << "the HUD and the game-over panel";
}

TEST(Hud, TheThemeButtonCyclesFromTheLastThemeBackToTheFirstAndReportsIt) {
  TestGameOptions o;
  // Starts on the last theme, so a single press has to wrap around.
  o.theme = int(kThemes.back().type);
  TestGame g(o);
  g.Seconds(0.5);
  ASSERT_TRUE(g.TapWidget("SettingsButton"));
  g.Seconds(0.3);
  ASSERT_TRUE(g.TapWidget("ThemeButton"));
  EXPECT_EQ(g.game().activeTheme(), ThemeType::Abstract);
  EXPECT_EQ(CountEvent(g, "ThemeChanged"), 1u);
  std::string record;
  // Runs through the whole log, so the latest matching record is kept.
  for (const std::string& r : Marrowby::Analytics::Analytics::eventLog)
    if (r.find("\"ThemeChanged\"") != std::string::npos) record = r;
  const auto j = nlohmann::json::parse(record, nullptr, false);
  ASSERT_TRUE(j.is_object()) << record;
  // The parameter may sit at the top of the record or in a member of its own.
  const nlohmann::json* theme = nullptr;
  if (j.contains("Theme")) theme = &j["Theme"];
  for (const auto& [key, value] : j.items())
    if (value.is_object() && value.contains("Theme")) theme = &value["Theme"];
  ASSERT_NE(theme, nullptr) << record;
  EXPECT_EQ(*theme, 0) << record;
}

TEST(Hud, TheSettingsDrawerSlidesOutAndBackAndAClickMidSlideReversesIt) {
  TestGame g;
  g.Seconds(0.5);
  UIController& ui = *UIController::instance;
  engine::GameObject& drawer = *ui.settings.subButtons;
  // Reads the position anew on each call, so the checks follow the slide.
  auto x = [&] { return drawer.transform().localPosition().x; };
  ASSERT_FALSE(drawer.activeSelf());
  ASSERT_TRUE(g.TapWidget("SettingsButton"));
  // No frame has run since the tap: the drawer must be active at once, before it moves.
  EXPECT_TRUE(drawer.activeSelf());
  EXPECT_TRUE(ui.settings.open);
  g.Seconds(0.3);
  EXPECT_FLOAT_EQ(x(), 75.0f);
  ASSERT_TRUE(g.TapWidget("SettingsButton"));
  // Stops inside the slide, between the open position 75 and the closed one -250.
  g.Seconds(0.1);
  const float midway = x();
  EXPECT_LT(midway, 75.0f);
  EXPECT_GT(midway, -250.0f);
  ASSERT_TRUE(g.TapWidget("SettingsButton"));
  g.Seconds(0.05);
  EXPECT_GT(x(), midway) << "reversed from where it was";
  g.Seconds(0.3);
  EXPECT_FLOAT_EQ(x(), 75.0f);
  EXPECT_TRUE(drawer.activeSelf()) << "the cancelled close never hid it";
  ASSERT_TRUE(g.TapWidget("SettingsButton"));
  g.Seconds(0.3);
  EXPECT_FLOAT_EQ(x(), -250.0f);
  EXPECT_FALSE(drawer.activeSelf());
  EXPECT_EQ(CountEvent(g, "SettingsClicked"), 4u);
}

TEST(Hud, TheSoundButtonTakesAnythingButFullVolumeAsOff) {
  struct Case {
    float stored;
    float after;
    bool onShown;
  };
  // Stored 1.0 mutes to 0; 0.0 and 0.5 both go to 1, so a half volume is not treated as on.
  for (const Case& c : {Case{1.0f, 0.0f, false}, Case{0.0f, 1.0f, true}, Case{0.5f, 1.0f, true}}) {
    TestGame g;
    g.Seconds(0.5);
    UIController& ui = *UIController::instance;
    AudioManager::instance->SetGeneralVolume(c.stored);
    ASSERT_TRUE(g.TapWidget("SettingsButton"));
    g.Seconds(0.3);
    // The second tap is tried only if the first finds no button, so the test does not depend on
    // which one shows after the volume was set directly.
    ASSERT_TRUE(g.TapWidget(c.stored == 1.0f ? "SoundOnBtn" : "SoundOffBtn") ||
                g.TapWidget(c.stored == 1.0f ? "SoundOffBtn" : "SoundOnBtn"));
    EXPECT_FLOAT_EQ(AudioManager::instance->generalVolume(), c.after) << c.stored;
    EXPECT_EQ(ui.settings.soundOnBtn->activeSelf(), c.onShown) << c.stored;
    EXPECT_EQ(ui.settings.soundOffBtn->activeSelf(), !c.onShown) << c.stored;
  }
}

TEST(Hud, TheFirstLoadingPanelCoversTheFirstLaunch) {
  TestGameOptions o;
  o.theme = int(ThemeType::None);
  TestGame g(o);
  // One frame has already run in the constructor, and the panel must still be up after it.
  EXPECT_TRUE(UIController::instance->firstLoadingPanel->activeSelf());
  g.Seconds(5.1);
  EXPECT_FALSE(UIController::instance->firstLoadingPanel->activeSelf());
}
