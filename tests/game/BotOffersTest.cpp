#include <gtest/gtest.h>

#include "tools/AutoPlayer.h"
#include "game/GameController.h"
#include "tests/support/AdTestUtil.h"

// With offers accepted, the bot's games go through every rewarded offer to its reward.
TEST(BotOffers, TheBotTakesContinuesHeadStartsAndLevelUps) {
  testsupport::TestGameOptions o = adtest::AdGame({{"ads.botAcceptsOffers", "true"}});
  o.shippedTuning = true;
  testsupport::TestGame g(o);
  auto& bot = g.engine().CreateObject("Bot").AddComponent<AutoPlayer>();
  ASSERT_TRUE(bot.acceptOffers);
  bot.gamesToPlay = 3;
  for (int i = 0; i < 60 * 1500 && bot.gamesFinished() < 3; ++i) g.Frames(1);
  ASSERT_EQ(bot.gamesFinished(), 3);
  int continues = 0, headStarts = 0, levelUps = 0;
  for (const auto& r : adtest::Records("AdFinished")) {
    if (r.value("IsRewarded", 0) != 1) continue;
    const std::string type = r.value("AdType", std::string());
    continues += type == "Continue";
    headStarts += type == "Headstart";
    levelUps += type == "BallLevelUp";
  }
  EXPECT_GE(continues, 1);
  EXPECT_GE(headStarts, 1);
  EXPECT_GE(levelUps, 1);
}
