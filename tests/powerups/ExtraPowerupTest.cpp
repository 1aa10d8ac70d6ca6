#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/Powerups.h"
#include "engine/scene/Engine.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/Text.h"
#include "engine/scene/Transform.h"
#include "tools/AutoPlayer.h"
#include "game/GameController.h"
#include "game/GameSaveManager.h"
#include "pickups/CollectableController.h"
#include "pickups/CollectablePool.h"
#include "ui/UIController.h"
#include "tests/support/TestGame.h"

// This binary builds the game's folders again with one more entry in kPowerups (and nothing
// else: no scene keys, no art, no code of its own), so these tests show what a new power-up
// needs.
static_assert(kPowerupCount == 3, "built with the extra test power-up");

using testsupport::TestGame;
using testsupport::TestGameOptions;

namespace {

constexpr PowerupType kExtra = PowerupType(2);

TestGameOptions WithExtra(nlohmann::json game = nlohmann::json::object()) {
  TestGameOptions o;
  o.scriptedRandom = true;
  o.sceneOverrides = {{"game", std::move(game)}};
  return o;
}

std::string SavedText(const TestGame& g) {
  std::ifstream in(g.dataDir() / GameSaveManager::saveFileName);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

TEST(ExtraPowerup, ItsEntryGivesAStartingStockAHudButtonWithCounterAndAUseThatSpendsACharge) {
  TestGame g(WithExtra({{"startingExtraCount", 2}}));
  GameController& gc = g.game();
  g.Seconds(0.5);
  ASSERT_EQ(gc.PowerupCount(kExtra), 2);
  const engine::Text* counter = UIController::instance->powerups.CountTxt(kExtra);
  ASSERT_NE(counter, nullptr);
  EXPECT_EQ(counter->gameObject().name, "ExtraCountTxt");
  EXPECT_EQ(counter->text, "2");
  for (const std::string expected : {"1", "0", "0"}) {
    ASSERT_TRUE(g.TapWidget("ExtraButton"));
    g.Frames(1);
    EXPECT_EQ(counter->text, expected);
  }
  EXPECT_EQ(gc.PowerupCount(kExtra), 0) << "a tap with no charge spends nothing";
  EXPECT_EQ(gc.dynamiteCount(), 0);
  EXPECT_EQ(gc.magnetCount(), 0);
}

TEST(ExtraPowerup, APickupCreditsItWhenItsShareOfTheDrawsComesUp) {
  TestGame g(WithExtra({{"dynamiteFrequency", 0}, {"magnetFrequency", 0}, {"extraFrequency", 100}}));
  GameController& gc = g.game();
  g.Seconds(0.5);
  g.script().PushFloat(-2.0f);
  g.script().PushFloat(3.0f);
  gc.PlaceCollectable(0);
  std::vector<CollectableController*> live;
  gc.powerupPool->ActiveCollectables(live);
  ASSERT_EQ(live.size(), 1u);
  live[0]->OnPicked();
  g.Seconds(1.1);
  EXPECT_EQ(gc.PowerupCount(kExtra), 1);
  EXPECT_EQ(gc.dynamiteCount() + gc.magnetCount(), 0);
  EXPECT_EQ(gc.stats.collectedBombs + gc.stats.collectedMagnets, 0) << "it has no statistics of its own";
  EXPECT_EQ(UIController::instance->powerups.CountTxt(kExtra)->text, "1");
}

TEST(ExtraPowerup, ItsStockIsSavedUnderItsFieldAfterTheOthersAndComesBack) {
  TestGame g(WithExtra());
  GameController& gc = g.game();
  g.Seconds(0.5);
  gc.currentScore = 40;
  gc.SetDynamiteCount(1);
  gc.SetMagnetCount(2);
  gc.SetPowerupCount(kExtra, 3);
  g.Pause(true);
  const std::string text = SavedText(g);
  const size_t magnet = text.find("\"magnetCount\": 2,");
  const size_t extra = text.find("\"extraCount\": 3,");
  ASSERT_NE(magnet, std::string::npos) << text;
  ASSERT_NE(extra, std::string::npos) << text;
  EXPECT_LT(magnet, extra);
  EXPECT_LT(extra, text.find("\"alreadyContinuedWithAd\""));
  g.Pause(false);
  g.Relaunch();
  EXPECT_EQ(g.game().PowerupCount(kExtra), 3);
  EXPECT_EQ(g.game().magnetCount(), 2);
  // A session saved before the power-up existed restores it empty.
  g.Relaunch([](const std::filesystem::path& dir) {
    std::ofstream(dir / GameSaveManager::saveFileName) << R"({"currentScore": 5, "dynamiteCount": 1})";
  });
  EXPECT_EQ(g.game().PowerupCount(kExtra), 0);
  EXPECT_EQ(g.game().dynamiteCount(), 1);
}

TEST(ExtraPowerup, TheBotPlaysAGameThroughWithItInTheTable) {
  TestGameOptions o;
  o.shippedTuning = true;
  o.seed = 5;
  TestGame g(o);
  auto& bot = g.engine().CreateObject("Bot").AddComponent<AutoPlayer>();
  bot.gamesToPlay = 1;
  EXPECT_TRUE(g.RunUntil([&] { return bot.gamesFinished() == 1; }, 3600.0));
  EXPECT_GT(bot.shotsReleased(), 0);
}
